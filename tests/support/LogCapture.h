/*
 * Installs a log sink on construction that appends each logged text to a mutex-guarded list,
 * ignoring the sink's first argument, and clears the sink on destruction; Lines, Has and Count
 * read that list under the same mutex while other threads may still log.
 */
#pragma once
// Collects the log's lines for its lifetime (any thread may log meanwhile).
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "core/serial/Log.h"

class LogCapture {
public:
    LogCapture()
    {
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> g(mutex_);
            lines_.push_back(text);
        });
    }
    ~LogCapture() { SetLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy, so the caller can go through it without holding the lock.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return lines_;
    }
    // A line holding `part` was logged.
    bool Has(const std::string& part)
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (const std::string& line : lines_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return lines_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};
