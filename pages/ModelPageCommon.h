#pragma once
// What the two model pages share: the parameter pages they host, the file
// dialogs and the import and export of parameter files, and the hand-over of
// a command script to the controller.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "pages/ParameterFile.h"

#include "Application/mfc/core/TabCtrlEx.h"

class CUIBaseClassDialog;
class IController;

// The parameter pages a model page can host.
enum class ParameterPageKind { BaseInfo, Channel, Personality, Power, CallSign, Network };

// A new page object of that kind (no window yet).
std::unique_ptr<CUIBaseClassDialog> MakeParameterPage(ParameterPageKind kind);

// The file dialogs of the parameter files: the chosen path, or nothing when
// the operator cancelled. save: a save dialog proposing defaultName (with the
// extension "cfg", asking before it replaces a file); otherwise an open
// dialog. Tests replace the chooser.
using ParameterFileChooser = std::function<std::optional<QString>(bool save, const QString& defaultName)>;
void SetParameterFileChooser(ParameterFileChooser chooser);  // empty: the standard dialogs

// Status lines of the parameter files that no other window shows.
const char* StatusKeyExportFailed();
const char* StatusKeyImportFailed();

// Export and import as both model pages run them, with their status lines on
// line 0 of `page`. The full variant first asks every page to store its
// controls in the record (event 18 with 2); an import ends by asking every
// page to refill its controls (event 18 with 1).
void RunParameterExport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant);
void RunParameterImport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant);

// Hands a script to the controller on a unit of work without owner, whose
// results reach every registered window under `code`. Answers what Execute
// answered (0: refused, and the unit is freed).
int SubmitScript(IController* controller, const std::string& script, int code);

// Registers the model pages with the main window (the 4720K page for its
// edition, the byte-frame page for every other).
void RegisterModelPages();
