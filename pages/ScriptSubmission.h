#pragma once
// The hand-over of a model page's command script to the controller.
#include <functional>
#include <optional>
#include <string>

#include "Application/mfc/core/stand-in/WinTypes.h"

class CUIBaseClassDialog;
class IController;

// Hands a script to the controller on a unit of work without owner, whose
// results reach every registered window under `code`. Answers what Execute
// answered (0: refused, and the unit is freed). The unit posts
// (kScriptUnitEnded, ticket) to `window` when it has gone.
int SubmitScript(IController* controller, const std::string& script, int code, HWND window, unsigned ticket);

// Shows the writing status line, then builds the write script and hands it
// to the controller on a unit that reports its end to the page's window under
// `ticket`. A script that cannot be built (nothing: `logText` is logged and
// nothing is written) or a refused hand-over shows the failure and answers
// false: no unit runs.
bool SubmitWriteScript(CUIBaseClassDialog& page, IController* controller,
                       const std::function<std::optional<std::string>()>& buildScript, const char* logText,
                       unsigned ticket);
