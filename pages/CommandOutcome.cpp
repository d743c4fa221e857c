#include "pages/CommandOutcome.h"

#include <QWidget>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "Application/mfc/core/UiHelpers.h"
#include "core/affair/IThreadAffair.h"
#include "core/controller/CallBackViewer.h"
#include "pages/ModelScripts.h"
#include "store/message/IMessage.h"

namespace {

using linestate::kFailed;
using linestate::kSucceeded;

}  // namespace

const char* StatusKeyLinkLost() { return "00000006.0003.0001"; }
const char* StatusKeyCommandCut() { return "00000006.0003.0002"; }

const char* LinkOutcomeKey(std::intptr_t value)
{
    if (value == SignedValue(kFinishLinkLost)) return StatusKeyLinkLost();
    if (value == SignedValue(kFinishCut)) return StatusKeyCommandCut();
    return nullptr;
}

void ShowReadOutcome(CUIBaseClassDialog& page, std::intptr_t value)
{
    if (value == 1) page.ShowInfo(StatusKeyReadSucceeded(), modelscripts::kReadFinished, kSucceeded);
    else if (value == 0) page.ShowInfo(StatusKeyReadFailed(), modelscripts::kReadFinished, kFailed);
    else if (const char* key = LinkOutcomeKey(value)) page.ShowInfo(key, modelscripts::kReadFinished, kFailed);
}

void ShowWriteOutcome(CUIBaseClassDialog& page, std::intptr_t value)
{
    if (value == 1) page.ShowInfo(StatusKeyWriteSucceeded(), modelscripts::kWriteFinished, kSucceeded);
    else if (value == 0) page.ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed);
    else if (const char* key = LinkOutcomeKey(value)) page.ShowInfo(key, modelscripts::kWriteFinished, kFailed);
}
