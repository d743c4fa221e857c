#pragma once
// The 4720K terminal end to end: the controller, the data model, the serial
// link and the text recogniser against the simulated terminal on a
// pseudo-terminal. Each command runs as the 4720K page runs it: the link is
// opened first through the connect request, the script goes to the controller
// with a unit of work that has no owner, the results reach every registered
// viewer, and the command closes the link at its end.
//
// A test whose verdict depends on where a line lands against the program's
// wait behind the last answer taps the line (TapTheLine) and lays where the
// line landed beside the wait the program logged (PlacementOf).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/affair/CCommitAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "core/controller/ProccessController.h"
#include "core/serial/Link.h"
#include "core/serial/Log.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "engine/device/text4720k/LineTap.h"
#include "engine/serial/link/QuietWaitLog.h"
#include "support/RadioTimeOuts.h"
#include "support/TimeScale.h"
#include "tools/simradio/lib/SimRadio.h"
#include "tools/simradio/lib/TextRadio.h"

namespace textterminal {

using Lines = std::vector<std::string>;
const std::string kItem("\x04\x04", 2);
const std::string kValue("\x17\x17", 2);
constexpr std::uint32_t kGenerousMs = 60000;
// A try whose line the machine placed otherwise than the test needs (beyond
// the program's wait, say) proves nothing and is made again, up to this many
// tries in all. Placed so in every one, the program is at fault: no machine
// is that late every time.
constexpr int kPlacementTries = 20;

// Records what reaches the windows: section frames as "type:text" (or
// "type:null", or "type:reason N" for a section that brought none for reason
// N), the final reports as "type=value".
class EventRecorder : public CallBackViewer {
public:
    int OnBroadcast(BroadcastType type, BroadcastValue value) override
    {
        static const std::set<BroadcastType> frames{5, 6, 8, 10, 11, 12, 13};
        static const std::set<BroadcastType> finals{4, 9, 30, 31};
        std::lock_guard<std::mutex> lock(mutex_);
        if (frames.count(type) && value != 0 && IsSectionReason(value)) {
            events_.push_back(std::to_string(type) + ":reason " + std::to_string(value));
        } else if (frames.count(type)) {
            const protocol* frame = reinterpret_cast<const protocol*>(value);
            events_.push_back(std::to_string(type) + ":" +
                              (frame ? std::string(reinterpret_cast<const char*>(frame->getData()),
                                                   static_cast<std::size_t>(frame->getLength()))
                                     : std::string("null")));
            if (frame) copies_[type] = events_.back().substr(events_.back().find(':') + 1);
        } else if (finals.count(type)) {
            events_.push_back(std::to_string(type) + "=" + std::to_string(SignedValue(value)));
        } else if (type == 1) {
            linkResults_.push_back(SignedValue(value));
            changed_.notify_all();
        }
        return 0;
    }
    // Waits (generously) for the next link result and answers it; 0 when none came.
    std::intptr_t NextLinkResult()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(60), [this] { return linkTaken_ < linkResults_.size(); }))
            return 0;
        return linkResults_[linkTaken_++];
    }
    Lines Take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Lines out;
        out.swap(events_);
        return out;
    }
    // The text of the last frame delivered under `type`.
    std::string Copy(BroadcastType type)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return copies_[type];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Lines events_;
    std::map<BroadcastType, std::string> copies_;
    std::vector<std::intptr_t> linkResults_;
    std::size_t linkTaken_ = 0;
};

// Reports as a unit of work without owner does: to every registered viewer.
class OwnerlessUnit : public IThreadAffair {
public:
    OwnerlessUnit(IController* service, BroadcastType code) : service_(service), code_(code) {}
    bool Deliver(BroadcastValue value, BroadcastType type) override
    {
        service_->SendBroadcast(type, value);
        return true;
    }
    bool Finish(BroadcastValue value) override { return Deliver(value, code_); }

private:
    IController* service_;
    BroadcastType code_;
};

inline std::string Script(const std::vector<std::string>& items)
{
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : kItem) + item;
    return s;
}

// The write of these values, with the section codes of the 4720K page.
inline std::string TerminalWriteScript(const std::string& serial, const std::string& hardware,
                                       const std::vector<std::string>& frequencies, int current, int protocol,
                                       int uart, int link)
{
    std::string channels = "OnSetChannelList" + kValue + std::to_string(frequencies.size()) + kValue;
    for (const std::string& f : frequencies) channels += f + kValue;
    return Script({"OnWriteAll_QV_KT4720K", "OnSetBaseInfo" + kValue + serial + kValue + hardware, "13", channels,
                   "11", "OnSetCurrentChannel" + kValue + std::to_string(current), "12",
                   "OnSetPersonality" + kValue + std::to_string(protocol) + kValue + std::to_string(uart) + kValue +
                       std::to_string(link),
                   "10"});
}

class TextTerminalSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.push_back(text);
        });
        auto family = std::make_unique<TextRadioFamily>();
        terminal_ = family.get();
        radio_ = std::make_unique<SimRadio>(std::move(family));
        // No answer can miss its time-out, however slow the machine.
        radiotimeouts::NeverRunOut(*radio_);
        ASSERT_TRUE(radio_->Start());
        model_ = std::make_unique<DataModel>(&slot_);
        model_->SetEdition(9);
        controller_ = std::make_unique<ProccessController>(model_.get());
        slot_ = controller_.get();
        controller_->RegisterBroadcast(&events_, 0xFFFFFFFF);
    }

    void TearDown() override
    {
        if (radio_) radio_->SetArrivalHook({});
        if (model_) model_->SetEdition(-1);  // no shutdown exchange unless a test asks for it
        model_.reset();
        if (controller_) {
            // The connect's unit of work carries the data-process worker until
            // the controller stops it.
            controller_->BeginShutdown();
            EXPECT_TRUE(WaitForUnitsOfWork(kGenerousMs));
            controller_->UnRegisterBroadcast(&events_, 0xFFFFFFFF);
        }
        controller_.reset();
        tap_.reset();
        radio_.reset();
        SetLogSink({});
        SetTimeoutScale(1.0);
    }

    // Opens the link as the 4720K page does: the connect request with the
    // terminal's port and baud rate on an ownerless unit of work, then the
    // link result 1 (opened).
    void OpenLink()
    {
        const std::string port = tap_ ? tap_->Path() : radio_->Path();
        const std::string script = Script({"OnDeviceConnected", port, std::to_string(linkBaud_)});
        ASSERT_EQ(model_->ExecuteCommand(new CCommitAffair<_DeviceUnit>(nullptr, 1), script.c_str(), 0,
                                         "OnDeviceConnected"),
                  0);
        ASSERT_EQ(events_.NextLinkResult(), 1);
        ASSERT_EQ(controller_->IsConnected(), 1);
    }

    // Opens the link, then runs the script through the controller with a
    // unit of work that reports like an ownerless one (to every viewer). The
    // script runs on this thread, so the command, its closing of the link
    // included, has ended when Execute returns.
    Lines Run(const std::string& script, int code)
    {
        OpenLink();
        std::string copy = script;
        char* text = copy.data();
        OwnerlessUnit unit(controller_.get(), code);
        controller_->Execute(&text, &unit, true);
        EXPECT_EQ(controller_->IsConnected(), 0) << "every command closes the link at its end";
        return events_.Take();
    }

    Lines Received() const
    {
        Lines lines;
        for (const RadioExchange& e : radio_->Received()) lines.emplace_back(e.request.begin(), e.request.end());
        return lines;
    }

    // Decodes the read's three frames (events 5, 6 and 8) into a record with
    // the edition's option lists, as the pages do; what each decoding answered.
    std::vector<int> DecodeRead(DeviceData& record)
    {
        record.Capabilities.ProtocolTypeAllowed = {{u"TRANSPARENT", u"", 0x10001}, {u"PACKET", u"", 0x20002}};
        record.Capabilities.UartRateDefinitions = {{u"9600", u"", 0x10000}, {u"115200", u"", 0x50000}};
        record.Capabilities.LinkRateDefinitions = {{u"9600", u"", 0x30000}, {u"19200", u"", 0x40000}};
        std::vector<int> answers;
        for (BroadcastType type : {5u, 6u, 8u}) {
            const std::string text = events_.Copy(type);
            protocol copy(reinterpret_cast<const unsigned char*>(text.data()), 0, static_cast<int>(text.size()),
                          nullptr);
            answers.push_back(model_->ParseReply(&copy, &record, 2));
        }
        return answers;
    }

    // The read's three frames decoded hold the simulated terminal's own
    // values (its defaults).
    void ExpectTerminalsOwnValues()
    {
        DeviceData record;
        DecodeRead(record);
        const DeviceParameters& p = record.Parameters;
        EXPECT_EQ(p.Firmware, "V1.05");
        EXPECT_EQ(p.SubFirmware, "S2.10");
        EXPECT_EQ(p.ProductSerialNumber, "SN000001");
        EXPECT_EQ(p.Hardware, "H1.0");
        EXPECT_EQ(p.CurrentChannel, 0);
        ASSERT_EQ(p.ChannelList.size(), 3u);
        EXPECT_EQ(p.ChannelList[2].TxFrequency, 432000000u);
        EXPECT_EQ(p.ProtocolType, 1);
        EXPECT_EQ(p.UartRate, 5);
        EXPECT_EQ(p.LinkRate, 3);
    }

    // The terminal with its defaults in configuration mode, no faults, no
    // events left over.
    void ResetTerminal()
    {
        radio_->ClearFaults();
        TextRadioState state;
        state.configMode = true;
        terminal_->SetState(state);
        events_.Take();
    }

    // The line paced both ways at `baud`, the link opened at that rate; 0:
    // the bytes at once, the link at 115200.
    void SetPace(unsigned baud)
    {
        radio_->SetPacingBaud(baud);
        linkBaud_ = baud ? baud : 115200;
    }

    // Adds a fault for requests counted from now (the radio counts from its start).
    void AddFaultFromNow(FaultRule fault)
    {
        const int before = static_cast<int>(radio_->Received().size());
        fault.first += before;
        if (fault.last != INT_MAX) fault.last += before;
        radio_->AddFault(fault);
    }

    bool Logged(const std::string& text) { return LoggedSince(text, 0); }
    // Logged from log line `from` on.
    bool LoggedSince(const std::string& text, std::size_t from)
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        return std::find(log_.begin() + static_cast<std::ptrdiff_t>(std::min(from, log_.size())), log_.end(),
                         text) != log_.end();
    }
    std::size_t LogSize()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        return log_.size();
    }
    void ForgetLog()
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
    }

    // Says why a try is made again, so that a run shows how often the
    // machine placed a line otherwise than the test needs.
    static void NoteTryAgain(const std::string& why) { std::printf("[  AGAIN   ] %s\n", why.c_str()); }

    // The program reaches the terminal through a tap that notes where each
    // of the terminal's bytes landed in the program's port.
    void TapTheLine()
    {
        tap_ = std::make_unique<LineTap>();
        ASSERT_TRUE(tap_->Start(radio_->Path()));
    }

    // Where a line of the terminal's landed against the first wait behind
    // the last answer that the program logged.
    struct Placement {
        // Its first byte was in the program's port before that wait ended:
        // the wait saw it, whatever the wait was.
        bool within = false;
        std::string where;   // both, for a message
    };
    // The first `text` the terminal sent from its byte `from` on (waiting
    // for it to land whole), against the first wait logged from log line
    // `logFrom` on. A line that never came is beyond every wait.
    Placement PlacementOf(const std::string& text, std::size_t from, std::size_t logFrom)
    {
        Placement p;
        const std::string line = text.substr(0, text.find_first_of("\r\n"));
        std::optional<QuietWaitLine> wait;
        {
            std::lock_guard<std::mutex> lock(logMutex_);
            for (std::size_t i = logFrom; i < log_.size() && !wait; ++i) wait = ParseQuietWait(log_[i]);
        }
        const std::optional<std::size_t> at = tap_->WaitFor(text, from, std::chrono::seconds(10));
        const std::optional<LineTap::Landing> landing = at ? tap_->LandingOf(*at) : std::nullopt;
        if (!landing) {
            p.where = "\"" + line + "\" never came";
            return p;
        }
        if (!wait) {
            p.within = true;
            p.where = "no wait behind the last answer was logged";
            return p;
        }
        p.within = landing->after <= wait->end;
        const auto us = [&](LineTap::Clock::time_point t) {
            return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(t - wait->end).count());
        };
        p.where = "the first byte of \"" + line + "\" landed " + us(landing->before) + " to " + us(landing->after) +
                  " us after the end of the wait behind the last answer (quiet " +
                  std::to_string(wait->quiet.count()) + " us + a character " +
                  std::to_string(wait->character.count()) + " us + the port's lateness " +
                  std::to_string(wait->lateness.count()) + " us, from " + std::to_string(wait->from.count()) +
                  " us behind the answer)";
        return p;
    }

    // Whether try number `tries` is made again: the machine placed its line
    // otherwise than the test needs (`where`), and tries are left. Placed so
    // in the last try too, the program is at fault.
    static bool MadeAgain(bool placedAsNeeded, const std::string& where, int tries)
    {
        if (placedAsNeeded) return false;
        if (tries < kPlacementTries) {
            NoteTryAgain(where);
            return true;
        }
        ADD_FAILURE() << "placed otherwise than the test needs in all " << tries << " tries, the last: " << where;
        return false;
    }

    static std::string ReadScript() { return Script({"OnReadAll_QV_KT4720K", "5", "6", "8"}); }
    static std::string EnterScript() { return Script({"OnEnterConfigMode_QV_KT4720K", "30"}); }
    static std::string QuitScript() { return Script({"OnQuitConfigMode_QV_KT4720K", "31"}); }
    static std::string WriteScript(const std::string& serial, const std::string& hardware,
                                   const std::vector<std::string>& frequencies, int current, int protocol,
                                   int uart, int link)
    {
        return TerminalWriteScript(serial, hardware, frequencies, current, protocol, uart, link);
    }

    unsigned linkBaud_ = 115200;   // the rate the link opens at
    IController* slot_ = nullptr;
    std::unique_ptr<SimRadio> radio_;
    std::unique_ptr<LineTap> tap_;
    TextRadioFamily* terminal_ = nullptr;
    std::unique_ptr<DataModel> model_;
    std::unique_ptr<ProccessController> controller_;
    EventRecorder events_;
    std::mutex logMutex_;
    Lines log_;
};

} // namespace textterminal
