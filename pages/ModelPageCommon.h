#pragma once
// What the two model pages share: the parameter pages they host, the file
// dialogs and the import and export of parameter files, and the hand-over of
// a command script to the controller.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "pages/ParameterFile.h"

#include "Application/mfc/core/TabCtrlEx.h"

class CUIBaseClassDialog;
class IController;

// The parameter pages a model page can host.
enum class ParameterPageKind { BaseInfo, Channel, Personality, Power, CallSign, Network };

// A new page object of that kind (no window yet).
std::unique_ptr<CUIBaseClassDialog> MakeParameterPage(ParameterPageKind kind);

// The parameter pages a model page hosts and the tab control that shows them.
// The model page owns one and decides which pages it holds; the host builds
// them, puts them in the tabs, titles them and takes them down again.
class ModelPageHost {
public:
    ModelPageHost();
    ~ModelPageHost();
    ModelPageHost(const ModelPageHost&) = delete;
    ModelPageHost& operator=(const ModelPageHost&) = delete;

    // Adds a page of that kind (none when this build has no such page),
    // titled by the language text of titleKey. Tabs keep the order of adding.
    void Add(ParameterPageKind kind, const char* titleKey);

    // The hosted page of a kind (null when there is none).
    CUIBaseClassDialog* Page(ParameterPageKind kind) const;
    CTabCtrlEx* TabControl() const { return tab_.get(); }

    // Builds every page's window in the tab control and gives it a tab, and
    // shows the first. A page that cannot be built is logged with `logText`
    // and left without a tab.
    void CreateTabs(const char* logText);
    // Titles every built page with translate(its title key) and refreshes
    // the tabs.
    void ApplyTitles(const std::function<QString(const char*)>& translate);
    // Asks every built page to close, in tab order.
    void SendCloseToPages();
    // The number of pages with a window.
    int OpenPageCount() const;

    // Removes the tabs and closes every built page's window; the owner then
    // takes its own window down before ReleasePages frees the page objects.
    void ClosePages();
    void ReleasePages();

private:
    struct HostedPage {
        ParameterPageKind kind;
        std::unique_ptr<CUIBaseClassDialog> page;
        const char* titleKey;
    };

    std::unique_ptr<CTabCtrlEx> tab_;
    std::vector<HostedPage> pages_;
};

// The file dialogs of the parameter files: the chosen path, or nothing when
// the operator cancelled. save: a save dialog proposing defaultName (with the
// extension "cfg", asking before it replaces a file); otherwise an open
// dialog. Tests replace the chooser.
using ParameterFileChooser = std::function<std::optional<QString>(bool save, const QString& defaultName)>;
void SetParameterFileChooser(ParameterFileChooser chooser);  // empty: the standard dialogs

// Status lines of the parameter files that no other window shows.
const char* StatusKeyExportFailed();
const char* StatusKeyImportFailed();
// Status lines of a read or write that ended because the link was lost (the
// line hung up) or was closed under it (a disconnect, a restart).
const char* StatusKeyLinkLost();
const char* StatusKeyCommandCut();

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

// The end of a read or a write as its event reports it, on the page's read or
// write status line: 1 succeeded, 0 failed, kFinishCut cut short by a closed
// link, kFinishLinkLost the link was lost; any other value shows nothing.
void ShowReadOutcome(CUIBaseClassDialog& page, std::intptr_t value);
void ShowWriteOutcome(CUIBaseClassDialog& page, std::intptr_t value);

// Shows the writing status line, then builds the write script and hands it
// to the controller. A script that cannot be built (nothing: `logText` is
// logged and nothing is written) or a refused hand-over shows the failure.
void SubmitWriteScript(CUIBaseClassDialog& page, IController* controller,
                       const std::function<std::optional<std::string>()>& buildScript, const char* logText);

// Registers the model pages with the main window (the 4720K page for its
// edition, the byte-frame page for every other).
void RegisterModelPages();
