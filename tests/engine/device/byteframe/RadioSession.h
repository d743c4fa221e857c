#pragma once
// The program's real road to a byte-frame radio, set up as the windows use it:
// a data model and a controller, a simulated radio on a pseudo-terminal, and a
// viewer that records every event. Connect, read, write and calibrate go
// through IController::Execute with units of work, exactly as the pages run
// them. Shared by the end-to-end tests and the benchmark (no test framework
// in here).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/affair/CCommitAffair.h"
#include "core/affair/IThreadAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "core/controller/CallBackViewer.h"
#include "core/controller/ProccessController.h"
#include "core/serial/Protocol.h"
#include "device/model/DataModel.h"
#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/SimRadio.h"

namespace radiosession {

// One event as a viewer saw it: a number, or a copy of the frame it carried
// (empty with `null` set when it carried none, and `reason` then why).
struct Event {
    BroadcastType type = 0;
    std::intptr_t number = 0;
    Bytes frame;
    bool null = false;
    BroadcastValue reason = 0;
};

// Events whose value is a number; all others carry a frame.
inline bool IsNumberEvent(BroadcastType type) { return type == 1 || type == 4 || type == 9 || type == 25; }

class EventRecorder : public CallBackViewer {
public:
    int OnBroadcast(BroadcastType type, BroadcastValue value) override
    {
        Event e;
        e.type = type;
        if (IsNumberEvent(type)) {
            e.number = SignedValue(value);
        } else if (IsSectionReason(value)) {
            e.null = true;
            e.reason = value;
        } else {
            const auto* frame = reinterpret_cast<const protocol*>(value);
            e.frame.assign(frame->getData(), frame->getData() + frame->getLength());
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
        return 0;
    }

    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }

    // Waits for the first event of `type` at or after position `from` whose
    // number is not one of `skip`; answers its position, or -1 on time-out.
    long WaitFor(BroadcastType type, std::size_t from, std::chrono::milliseconds timeout,
                 std::vector<std::intptr_t> skip = {}) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        long found = -1;
        changed_.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < events_.size(); ++i) {
                if (events_[i].type != type) continue;
                bool skipped = false;
                for (std::intptr_t s : skip) skipped = skipped || events_[i].number == s;
                if (!skipped) {
                    found = static_cast<long>(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::vector<Event> Since(std::size_t from) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (from >= events_.size()) return {};
        return std::vector<Event>(events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end());
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

class RadioSession {
public:
    static constexpr std::chrono::milliseconds kDeadline{30000};

    // A byte-frame radio by default; another family with the data model's
    // edition that speaks it (9 for the 4720K terminal).
    explicit RadioSession(std::unique_ptr<IRadioFamily> family = std::make_unique<ByteFrameFamily>(),
                          int edition = -1)
        : radio_(std::move(family)), model_(&slot_)
    {
        model_.SetEdition(edition);
        controller_ = std::make_unique<ProccessController>(&model_);
        slot_ = controller_.get();
        controller_->RegisterBroadcast(&events_, 0xFFFFFFFFu);
    }

    ~RadioSession()
    {
        if (controller_->IsConnected()) Disconnect();
        // A unit of work may still be on its way out of the controller after
        // its last event; the controller goes only when none runs.
        WaitForUnitsOfWork(static_cast<std::uint32_t>(kDeadline.count()));
        controller_->UnRegisterBroadcast(&events_, 0xFFFFFFFFu);
        slot_ = nullptr;
        controller_.reset();
        radio_.Stop();
    }
    RadioSession(const RadioSession&) = delete;
    RadioSession& operator=(const RadioSession&) = delete;

    bool StartRadio() { return radio_.Start(); }
    SimRadio& Radio() { return radio_; }
    ByteFrameFamily& Family() { return *radio_.FamilyAs<ByteFrameFamily>(); }
    DataModel& Model() { return model_; }
    ProccessController& Controller() { return *controller_; }
    EventRecorder& Events() { return events_; }

    // "OnDeviceConnected" as the connect dialog runs it: synchronously, with a
    // unit of work of code 1. Answers the link event's value (1 connected, -1
    // failed, 0 closed), or -2 when the command refused the items or no event
    // came.
    std::intptr_t Toggle(const std::string& port, const std::string& baud)
    {
        const std::size_t from = events_.Count();
        std::string script = "OnDeviceConnected\x04\x04" + port + "\x04\x04" + baud;
        char* text = script.data();
        auto* unit = new CCommitAffair<_DeviceUnit>(nullptr, 1);
        if (controller_->Execute(&text, unit, true) == 0) {
            delete unit;   // never committed
            return -2;
        }
        // A disconnect reports 2 (started) before 0.
        const long at = events_.WaitFor(1, from, kDeadline, {2});
        return at < 0 ? -2 : events_.Since(static_cast<std::size_t>(at)).front().number;
    }
    std::intptr_t Connect(unsigned baud) { return Toggle(radio_.Path(), std::to_string(baud)); }
    std::intptr_t Disconnect() { return Toggle(radio_.Path(), "115200"); }

    // Runs a command script on a unit of work with `code` as a page does and
    // waits for its finish event; answers the finish value, or -2 when none came.
    std::intptr_t Run(const std::string& script, int code)
    {
        const std::size_t from = events_.Count();
        std::vector<char> copy(script.begin(), script.end());
        copy.push_back('\0');
        char* text = copy.data();
        auto* unit = new CCommitAffair<char>(nullptr, code);
        if (controller_->Execute(&text, unit, false) == 0) {
            delete unit;
            return -2;
        }
        const long at = events_.WaitFor(static_cast<BroadcastType>(code), from, kDeadline);
        return at < 0 ? -2 : events_.Since(static_cast<std::size_t>(at)).front().number;
    }

private:
    SimRadio radio_;
    IController* slot_ = nullptr;
    DataModel model_;
    std::unique_ptr<ProccessController> controller_;
    EventRecorder events_;
};

// Script texts.
inline std::string Items(std::initializer_list<std::string> items)
{
    std::string s;
    bool first = true;
    for (const std::string& item : items) {
        if (!first) s += "\x04\x04";
        s += item;
        first = false;
    }
    return s;
}

inline std::string Section(std::initializer_list<std::string> values)
{
    std::string s;
    bool first = true;
    for (const std::string& v : values) {
        if (!first) s += "\x17\x17";
        s += v;
        first = false;
    }
    return s;
}

} // namespace radiosession
