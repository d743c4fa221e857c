#pragma once
// Export and import of parameter files as both model pages run them: the
// file dialog, the file, and their status lines.
#include <string>

#include "pages/ParameterFile.h"

class CUIBaseClassDialog;
class IController;

// Export and import with their status lines on line 0 of `page`; a refused
// file's line names the line and what is wrong with it. The full
// variant first asks every page to store its controls in the record (event
// 18 with 2); an import ends by asking every page to refill its controls
// (event 18 with 1). An export the system refused says why (no permission
// in the folder, no such folder, a read-only file system, or the system's
// text). Whatever the work throws ends there: it is logged and the file line
// ends as failed.
void RunParameterExport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant);
void RunParameterImport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant);

// The status line of an export to `path` that the system refused with
// `error` (an errno value): the folder and why, or the file and the
// system's text.
std::string ExportRefusedLine(const std::string& path, int error);
