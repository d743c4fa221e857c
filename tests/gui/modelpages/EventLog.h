#pragma once
// The events the controller delivers, received as a window receives them: how
// often each type went out, and a way to let every event posted so far reach
// the windows before a test looks at what they made of it. What a model page
// asked of its parameter pages, and what they answered, shows here.
#include <algorithm>
#include <mutex>
#include <vector>

#include "Application/mfc/core/stand-in/Window.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/IController.h"
#include "gui/mfc/WindowTestSupport.h"

class EventLog : public CallBackViewer {
public:
    explicit EventLog(IController& controller) : controller_(controller)
    {
        controller_.RegisterBroadcast(this, kEveryEvent);
    }
    ~EventLog() override { controller_.UnRegisterBroadcast(this, kEveryEvent); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    int OnBroadcast(BroadcastType type, BroadcastValue) override
    {
        std::lock_guard<std::mutex> g(mutex_);
        types_.push_back(type);
        return 0;
    }

    // How many events of this type have come since the log was made.
    int Count(BroadcastType type) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        return static_cast<int>(std::count(types_.begin(), types_.end(), type));
    }

    // One worker delivers the posted events in order, each to every window
    // before the next: once a marker posted now has come, every event posted
    // before it has reached the windows, and the windows then handle what they
    // posted to themselves on receiving it. False when the marker did not come.
    // A link that closes drops the events still queued, the marker with them:
    // settle while no link is closing.
    bool Settle(int deadlineMs)
    {
        const int marked = Count(kMarker) + 1;
        controller_.PostBroadcast(new CBRCAST(kMarker, 0));
        if (!WaitFor([&] { return Count(kMarker) >= marked; }, deadlineMs)) return false;
        ProcessPostedMessages();
        return true;
    }

private:
    static constexpr unsigned kEveryEvent = 0xFFFFFFFFu;
    // An event no window acts on.
    static constexpr BroadcastType kMarker = 0x7E570000u;

    IController& controller_;
    mutable std::mutex mutex_;
    std::vector<BroadcastType> types_;
};
