/*
 * Turns the value a command's end event reports into a translated line on a page's status area.
 * ShowReadOutcome and ShowWriteOutcome map 1, 0 and the no-handshake value to their own keys and
 * hand every other value to LinkOutcomeKey, which the pages also call for their own events.
 * ShowUnconfirmedWriteStep picks from two parallel four-key tables, and ShowUnreadPages folds the
 * host's unread page titles into one argument of a single line.
 */
#include "pages/CommandOutcome.h"

#include <vector>

#include <QStringList>
#include <QWidget>

#include "Application/mfc/core/KeyArguments.h"
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "Application/mfc/core/UiHelpers.h"
#include "core/affair/IThreadAffair.h"
#include "core/controller/CallBackViewer.h"
#include "pages/ModelPageHost.h"
#include "pages/ModelScripts.h"
#include "store/message/IMessage.h"

namespace {

using linestate::kFailed;
using linestate::kSucceeded;

const char* const kReadNoHandshake = "00000006.0010.0003";
const char* const kWriteNoHandshake = "00000006.0010.0004";
// "%1" the pages' titles, joined two at a time by kTitleJoin ("%1, %2").
const char* const kUnreadPages = "00000006.0010.0001";
const char* const kTitleJoin = "00000006.0010.0002";

// Every section written, the save (or the exit) not confirmed: no reply, an
// answer that could not be used, the link lost, the link closed.
const char* const kSaveUnconfirmed[] = {"00000006.0012.0001", "00000006.0012.0002", "00000006.0012.0003",
                                        "00000006.0012.0004"};
const char* const kExitUnconfirmed[] = {"00000006.0012.0005", "00000006.0012.0006", "00000006.0012.0007",
                                        "00000006.0012.0008"};

}  // namespace

const char* StatusKeyLinkLost() { return "00000006.0003.0001"; }
const char* StatusKeyCommandCut() { return "00000006.0003.0002"; }

// Only the two link endings have a key; every other value gives null, so callers test the pointer
// and show nothing for it.
const char* LinkOutcomeKey(std::intptr_t value)
{
    if (value == SignedValue(kFinishLinkLost)) return StatusKeyLinkLost();
    if (value == SignedValue(kFinishCut)) return StatusKeyCommandCut();
    return nullptr;
}

void ShowReadOutcome(CUIBaseClassDialog& page, std::intptr_t value)
{
    // Checks run in order: 1, then 0, then no handshake, then the link endings; a value matching
    // none (say 5) passes every branch and leaves the read line as it was.
    if (value == 1) page.ShowInfo(StatusKeyReadSucceeded(), modelscripts::kReadFinished, kSucceeded);
    else if (value == 0) page.ShowInfo(StatusKeyReadFailed(), modelscripts::kReadFinished, kFailed);
    else if (value == SignedValue(kFinishNoHandshake))
        page.ShowInfo(kReadNoHandshake, modelscripts::kReadFinished, kFailed);
    else if (const char* key = LinkOutcomeKey(value)) page.ShowInfo(key, modelscripts::kReadFinished, kFailed);
}

void ShowWriteOutcome(CUIBaseClassDialog& page, std::intptr_t value)
{
    if (value == 1) page.ShowInfo(StatusKeyWriteSucceeded(), modelscripts::kWriteFinished, kSucceeded);
    else if (value == 0) page.ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed);
    else if (value == SignedValue(kFinishNoHandshake))
        page.ShowInfo(kWriteNoHandshake, modelscripts::kWriteFinished, kFailed);
    else if (const char* key = LinkOutcomeKey(value)) page.ShowInfo(key, modelscripts::kWriteFinished, kFailed);
}

void ShowUnconfirmedWriteStep(CUIBaseClassDialog& page, bool exitStep, int line, std::intptr_t reason)
{
    // Both tables list their four keys in the same cause order, so one index picks the matching
    // line for a save or an exit step.
    const char* const* keys = exitStep ? kExitUnconfirmed : kSaveUnconfirmed;
    std::size_t cause = 0;   // no reply, also for a reason this step cannot have
    if (reason == SignedValue(kSectionAnswerUnusable)) cause = 1;
    else if (reason == SignedValue(kFinishLinkLost)) cause = 2;
    else if (reason == SignedValue(kFinishCut)) cause = 3;
    // cause is always 0 to 3, inside both four-key tables; for example kFinishCut on an exit step
    // gives index 3, the exit table's last key.
    page.ShowInfo(keys[cause], line, kFailed);
}

void ShowUnreadPages(CUIBaseClassDialog& page, const ModelPageHost& host,
                     const std::function<QString(const char*)>& translate)
{
    const std::vector<const char*> keys = host.UnreadTitleKeys();
    // No unread pages means no second line at all.
    if (keys.empty()) return;
    QString titles = translate(keys.front());
    // Titles fold from the left: for pages A, B and C the first pass joins "A, B" and the second
    // joins that with C, so the join key is translated once per added title.
    for (std::size_t i = 1; i < keys.size(); ++i)
        titles = FillArguments(translate(kTitleJoin), {titles, translate(keys[i])});
    // The temporary string from KeyWithArguments lives until the end of this full expression, so
    // its c_str() stays valid through the ShowInfo call.
    page.ShowInfo(KeyWithArguments(kUnreadPages, {titles.toStdString()}).c_str(), modelscripts::kReadFinished, kFailed);
}
