#include "pages/ParameterPage.h"

#include "pages/PageSupport.h"

void CUIParameterPage::RouteToSelf(BroadcastType type, BroadcastValue value, std::span<const EventRoute> routes)
{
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
            if (auto copy = CopyReplyFrame(value)) PostToSelf(type, std::move(copy));
            else PostToSelf(type, 0);
            break;
        case EventCopy::RecordText:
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
        if (lParam == 1) OnCollectRequest();
        return 0;
    case kReloadPagesEvent:
        ReloadPage(lParam == 2);
        return 0;
    default:
        return CUIBaseClassDialog::OnUserMessage(wParam, lParam);
    }
}

const TextTokenizer* CUIParameterPage::ReadReplyOrReport(LPARAM lParam, BroadcastType event, const char* missingKey)
{
    const auto* copy = reinterpret_cast<const TextTokenizer*>(lParam);
    if (!copy) ShowInfo(missingKey, static_cast<int>(event), 2);
    return copy;
}

void CUIParameterPage::ReportRefusedWrite(LPARAM lParam, int kind, BroadcastType event, const char* refusedKey)
{
    const auto* copy = reinterpret_cast<const TextTokenizer*>(lParam);
    if (copy && ParseReplyCopy(copy, nullptr, kind) == 0) ShowInfo(refusedKey, static_cast<int>(event), 2);
}
