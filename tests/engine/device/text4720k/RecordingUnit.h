#pragma once
// A unit of work that records what a device command reports: each event as
// "type:frame text" ("type:null" for a null frame, "type:reason N" for
// a section that brought none for reason N) or "type=value" for the
// final report. Thread-safe, so end-to-end tests may wait on it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/affair/IThreadAffair.h"
#include "core/serial/Protocol.h"

class RecordingUnit : public IThreadAffair {
public:
    explicit RecordingUnit(BroadcastType code) : code_(code) {}

    bool Deliver(BroadcastValue value, BroadcastType type) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const protocol* frame = reinterpret_cast<const protocol*>(value);
        if (!frame) events_.push_back(std::to_string(type) + ":null");
        else if (value <= kSectionAnswerOverLimit) events_.push_back(std::to_string(type) + ":reason " + std::to_string(value));
        else
            events_.push_back(std::to_string(type) + ":" +
                              std::string(reinterpret_cast<const char*>(frame->getData()),
                                          static_cast<std::size_t>(frame->getLength())));
        changed_.notify_all();
        return true;
    }
    bool Finish(BroadcastValue value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::to_string(code_) + "=" + std::to_string(SignedValue(value)));
        finished_ = true;
        changed_.notify_all();
        return true;
    }

    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Waits (generously) for the final report.
    bool WaitFinished(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return finished_; });
    }

private:
    BroadcastType code_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    bool finished_ = false;
};
