#pragma once
// Helpers for the event-bus, unit-of-work and controller tests: a gate that
// threads wait on, a viewer that records what it receives, and a controller
// fake whose events go through a real viewer registry.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/affair/IThreadAffair.h"
#include "core/controller/IController.h"
#include "core/controller/ViewerRegistry.h"
#include "core/serial/DeviceUnit.h"

namespace bustest {

// Generous deadline for anything a test waits for.
inline constexpr std::chrono::seconds kDeadline{20};

// A one-shot signal.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> g(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    // True when the gate opened before the deadline.
    bool Wait(std::chrono::milliseconds limit = kDeadline)
    {
        std::unique_lock<std::mutex> g(mutex_);
        return cv_.wait_for(g, limit, [this] { return open_; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

struct Event {
    BroadcastType type;
    BroadcastValue value;
    std::thread::id thread;
    bool operator==(const Event& o) const { return type == o.type && value == o.value; }
};

// Runs `call` on a thread of its own and waits until it has returned. A call
// that does not return before `limit` hangs: that is reported, and since the
// hung thread still uses the test's objects the test process ends there.
inline void ExpectEnds(const std::function<void()>& call, std::chrono::milliseconds limit = kDeadline)
{
    auto done = std::make_shared<Gate>();
    std::thread runner([call, done] {
        call();
        done->Open();
    });
    if (done->Wait(limit)) {
        runner.join();
        return;
    }
    runner.detach();
    ADD_FAILURE() << "the call hangs";
    std::fflush(nullptr);
    std::_Exit(1);
}

// Records every event; an optional action runs inside OnBroadcast.
class RecordingViewer : public CallBackViewer {
public:
    std::function<void(BroadcastType, BroadcastValue)> action;

    int OnBroadcast(BroadcastType type, BroadcastValue value) override
    {
        if (action) action(type, value);
        std::lock_guard<std::mutex> g(mutex_);
        events_.push_back({type, value, std::this_thread::get_id()});
        cv_.notify_all();
        return 0;
    }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return events_;
    }
    std::vector<BroadcastType> Types()
    {
        std::lock_guard<std::mutex> g(mutex_);
        std::vector<BroadcastType> out;
        for (const Event& e : events_) out.push_back(e.type);
        return out;
    }
    // Waits until at least n events arrived; true when they did.
    bool WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> g(mutex_);
        return cv_.wait_for(g, kDeadline, [&] { return events_.size() >= n; });
    }
    // Waits until at least n events of `type` arrived; true when they did.
    bool WaitForCount(BroadcastType type, std::size_t n)
    {
        std::unique_lock<std::mutex> g(mutex_);
        return cv_.wait_for(g, kDeadline, [&] { return CountLocked(type) >= n; });
    }
    // Waits until an event of `type` arrived; its value.
    bool WaitForType(BroadcastType type, BroadcastValue* value = nullptr)
    {
        std::unique_lock<std::mutex> g(mutex_);
        bool found = cv_.wait_for(g, kDeadline, [&] { return CountLocked(type) > 0; });
        if (found && value) {
            for (const Event& e : events_)
                if (e.type == type) *value = e.value;
        }
        return found;
    }

private:
    std::size_t CountLocked(BroadcastType type) const
    {
        std::size_t n = 0;
        for (const Event& e : events_) n += e.type == type;
        return n;
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

// Has the viewer hold the event worker inside its receiver at every event of
// `type`: it opens `inside` and waits until `release` opens.
inline void HoldAt(RecordingViewer& viewer, BroadcastType type, Gate& inside, Gate& release)
{
    viewer.action = [type, &inside, &release](BroadcastType t, BroadcastValue) {
        if (t == type) {
            inside.Open();
            release.Wait();
        }
    };
}

// Registers a viewer for its lifetime. Declared after the viewer, it
// unregisters it before the viewer is destroyed, which also waits for any
// other thread still inside the viewer.
class Registration {
public:
    Registration(IController& controller, CallBackViewer& viewer, unsigned mask = 0xFFFFFFFF)
        : controller_(controller), viewer_(viewer), mask_(mask)
    {
        controller_.RegisterBroadcast(&viewer_, mask_);
    }
    ~Registration() { controller_.UnRegisterBroadcast(&viewer_, mask_); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    IController& controller_;
    CallBackViewer& viewer_;
    unsigned mask_;
};

// A controller whose requests are test functions and whose events go to a
// real viewer registry.
class FakeController : public IController {
public:
    std::function<int(char* script, IThreadAffair* unit)> onExecute;
    std::function<int(_DeviceUnit* settings, IThreadAffair* unit)> onToggle;
    ViewerRegistry viewers;

    int Execute(char** script, IThreadAffair* unit, bool synchronous) override
    {
        if (!synchronous && unit) {
            std::size_t n = std::strlen(*script);
            char* copy = new char[n + 1];
            std::memcpy(copy, *script, n + 1);
            if (unit->Commit(copy, this)) return 1;
            delete[] copy;
            return 0;
        }
        return onExecute ? onExecute(*script, unit) : 0;
    }
    int ToggleConnection(_DeviceUnit** unit, IThreadAffair* unitOfWork, bool synchronous) override
    {
        if (!synchronous && unitOfWork) return unitOfWork->Commit(*unit, this) ? 1 : 0;
        return onToggle ? onToggle(*unit, unitOfWork) : 0;
    }
    protocol* Send(protocol*, IThreadAffair*) override { return nullptr; }
    void PostBroadcast(CBRCAST*) override {}
    void SendBroadcast(BroadcastType type, BroadcastValue value) override { viewers.Send(type, value); }
    bool Lock(int, int) override { return false; }
    bool Unlock(int) override { return false; }
    bool ClientControl(int, int) override { return false; }
    int IsConnected() override { return 0; }
    void GetDeviceUnit(_DeviceUnit*) override {}
    void RegisterBroadcast(CallBackViewer* viewer, unsigned mask) override { viewers.Register(viewer, mask); }
    void UnRegisterBroadcast(CallBackViewer* viewer, unsigned mask) override { viewers.Unregister(viewer, mask); }
    int Connect(_DeviceUnit*, IThreadAffair*) override { return 0; }
    int Disconnect(_DeviceUnit*, IThreadAffair*) override { return 0; }
};

} // namespace bustest
