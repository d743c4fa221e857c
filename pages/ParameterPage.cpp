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
