/*
 * Carries broadcast events from the sender's thread to the page's UI thread, and turns the
 * messages that arrive there into the work and the status lines every parameter page shares.
 * RouteToSelf looks up the event's route and posts either the bare value or a copy (a record code,
 * a reply frame, a record text) to the page. On the UI thread, OnUserMessage dispatches the
 * language change, the collection pass and reload. CopiedReply tells a copied reply from a reason
 * value, and ReadReplyOrReport and ReportWrite build on it, with ShowSharedReason covering the
 * reasons that reads and writes show alike.
 */
#include "pages/ParameterPage.h"

#include "Application/mfc/core/KeyArguments.h"
#include "core/affair/IThreadAffair.h"
#include "store/message/IMessage.h"

#include "pages/PageSupport.h"

void CUIParameterPage::RouteToSelf(BroadcastType type, BroadcastValue value, std::span<const EventRoute> routes)
{
    // Only the first route whose type matches is used, because the return after the switch ends
    // the search; a duplicate route for the same type is never reached.
    for (const EventRoute& route : routes) {
        if (route.type != type) continue;
        switch (route.copy) {
        case EventCopy::Value:
            PostToSelf(type, static_cast<LPARAM>(value));
            break;
        case EventCopy::RecordCode:
            PostToSelf(type, EventRecordCode(value));
            break;
        case EventCopy::ReplyFrame:
            // A value that is a reason why no reply came goes on as it is.
            if (auto copy = CopyReplyFrame(value)) PostToSelf(type, std::move(copy));
            else PostToSelf(type, static_cast<LPARAM>(value));
            break;
        case EventCopy::RecordText:
            // A record without text posts 0, so the handler has to check lParam before it reads
            // the string.
            if (auto text = CopyEventRecordText(value)) PostToSelf(type, std::move(text));
            else PostToSelf(type, 0);
            break;
        }
        return;
    }
}

LRESULT CUIParameterPage::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case kApplyLanguage:
        ApplyLanguage();
        return 0;
    case kCollectRequestEvent:
        // Only code 1 starts the collection pass; any other record code is dropped without an
        // answer.
        if (lParam == 1) OnCollectRequest();
        return 0;
    case kReloadPagesEvent:
        // Only lParam 2 stores the controls into the record; every other value refills the
        // controls from the record.
        ReloadPage(lParam == 2);
        return 0;
    default:
        return CUIBaseClassDialog::OnUserMessage(wParam, lParam);
    }
}

const TextTokenizer* CUIParameterPage::CopiedReply(LPARAM lParam)
{
    const auto value = static_cast<BroadcastValue>(lParam);
    // A reason value and a pointer to a copy share lParam, so this relies on IsSectionReason never
    // accepting a pointer value.
    return IsSectionReason(value) ? nullptr : reinterpret_cast<const TextTokenizer*>(lParam);
}

bool CUIParameterPage::ShowSharedReason(BroadcastValue reason, int line, const char* unusable, const char* inDoubt)
{
    // True means the reason is dealt with and the caller stops; a cut or a lost link counts as
    // dealt with even though nothing is shown.
    switch (reason) {
    case kFinishCut:
    case kFinishLinkLost:
        return true;   // the command's own end names it
    case kSectionAnswerUnusable:
        ShowInfo(unusable, line, 2);
        return true;
    case kSectionAnswerInDoubt:
        ShowInfo(inDoubt ? inDoubt : unusable, line, 2);
        return true;
    default:
        return false;
    }
}

const TextTokenizer* CUIParameterPage::ReadReplyOrReport(LPARAM lParam, BroadcastType event,
                                                         const SectionReadLines& lines)
{
    // The line number shown is the event's own number, so each section reports on its own line.
    if (const TextTokenizer* copy = CopiedReply(lParam)) return copy;
    const int line = static_cast<int>(event);
    const auto reason = static_cast<BroadcastValue>(lParam);
    if (ShowSharedReason(reason, line, lines.unusable, lines.inDoubt)) return nullptr;
    if (reason == kSectionAnswerOverLimit) {
        // The limit goes into the key only when both the key and a positive limit exist; with
        // limit 16, for example, the argument becomes "16". Otherwise the unusable line is shown.
        if (lines.overLimit && lines.limit > 0) ShowInfo(KeyWithArguments(lines.overLimit, {std::to_string(lines.limit)}).c_str(), line, 2);
        else ShowInfo(lines.unusable, line, 2);
    } else if (lines.noReply) {
        ShowInfo(lines.noReply, line, 2);
    }
    return nullptr;
}

void CUIParameterPage::ReportWrite(LPARAM lParam, int kind, BroadcastType event, const SectionWriteLines& lines)
{
    const int line = static_cast<int>(event);
    if (const TextTokenizer* copy = CopiedReply(lParam)) {
        // A reply that decodes to 0 counts as not taken; any other result is a confirmation and
        // shows nothing.
        if (ParseReplyCopy(copy, nullptr, kind) == 0) ShowInfo(lines.notConfirmed, line, 2);
        return;
    }
    const auto reason = static_cast<BroadcastValue>(lParam);
    if (ShowSharedReason(reason, line, lines.unusable, lines.inDoubt)) return;
    // Without a refused line of its own, a refusal shows the not-confirmed line.
    if (reason == kSectionRefused && lines.refused) ShowInfo(lines.refused, line, 2);
    else ShowInfo(lines.notConfirmed, line, 2);
}
