#pragma once
// A byte-frame radio test's fixture: the simulated radio and the program's
// side of the link (RadioSession), the log kept, the device record's
// capabilities put back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/serial/Log.h"
#include "core/serial/Protocol.h"
#include "device/record/DeviceData.h"
#include "engine/device/byteframe/RadioSession.h"
#include "support/TempHome.h"
#include "support/TimeScale.h"

namespace radiosession {

class ByteFrameRadio : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_.clear();
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back(text);
        });
        saved_ = g_DeviceData.Capabilities;
        session_ = std::make_unique<RadioSession>();
        ASSERT_TRUE(session_->StartRadio());
    }
    void TearDown() override
    {
        if (session_) session_->Radio().SetArrivalHook({});
        session_.reset();
        g_DeviceData.Capabilities = saved_;
        SetLogSink({});
        SetTimeoutScale(1.0);
    }

    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        return std::find(log_.begin(), log_.end(), text) != log_.end();
    }

    std::vector<std::string> LogLines(std::size_t from = 0)
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        if (from >= log_.size()) return {};
        return std::vector<std::string>(log_.begin() + static_cast<std::ptrdiff_t>(from), log_.end());
    }

    // Log lines that report a failed step of an exchange.
    std::vector<std::string> StepLog()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        std::vector<std::string> steps;
        for (const std::string& line : log_)
            if (line.rfind("On", 0) == 0 && line.find("()::") != std::string::npos) steps.push_back(line);
        return steps;
    }

    // Decodes every delivered frame into a fresh record, as the pages do.
    DeviceData Decode(const std::vector<Event>& events)
    {
        DeviceData record;
        for (const Event& e : events) {
            if (IsNumberEvent(e.type) || e.null) continue;
            protocol frame(e.frame.data(), 0, static_cast<int>(e.frame.size()), nullptr);
            EXPECT_EQ(session_->Model().ParseReply(&frame, &record, 1), 1) << "event " << e.type;
        }
        return record;
    }

    TempHome home_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
    ModelCapabilities saved_;
    std::unique_ptr<RadioSession> session_;
};

} // namespace radiosession
