/*
 * Hands a model page's command script to the controller. The script is copied into a writable
 * NUL-terminated buffer and paired with a heap OperationUnit that carries the page's window and
 * the operation ticket. The unit is deleted here only when Execute answers 0. SubmitWriteScript
 * shows the writing line before the script is built and the same failure line for a script that
 * cannot be built or a hand-over that is refused.
 */
#include "pages/ScriptSubmission.h"

#include <vector>

#include <QWidget>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "Application/mfc/core/UiHelpers.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "pages/ModelScripts.h"
#include "pages/OperationUnit.h"
#include "store/message/IMessage.h"

namespace {

using linestate::kInProgress;
using linestate::kFailed;

}  // namespace

int SubmitScript(IController* controller, const std::string& script, int code, HWND window, unsigned ticket)
{
    if (!controller) return 0;
    // Execute takes a char**, so the text needs its own writable copy with a NUL after the last
    // byte.
    std::vector<char> text(script.begin(), script.end());
    text.push_back('\0');
    char* items = text.data();
    auto* unit = new OperationUnit<char>(code, window, kScriptUnitEnded, ticket);
    const int answer = controller->Execute(&items, unit, false);
    // A refused script never reached the unit's thread: it is still ours.
    if (answer == 0) delete unit;
    return answer;
}

bool SubmitWriteScript(CUIBaseClassDialog& page, IController* controller,
                       const std::function<std::optional<std::string>()>& buildScript, const char* logText,
                       unsigned ticket)
{
    page.ShowInfo(StatusKeyWriting(), modelscripts::kWriteFinished, kInProgress);
    const std::optional<std::string> script = buildScript();
    if (!script) {
        Log("Pelorn", logText);
        page.ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed);
        return false;
    }
    // Both failures end on the same line, so the operator cannot tell a build failure from a
    // refusal there; only the log names the first.
    if (SubmitScript(controller, *script, modelscripts::kWriteFinished, page.GetSafeHwnd(), ticket) == 0) {
        page.ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed);
        return false;
    }
    return true;
}
