/*
 * Runs the serial link against a simulated radio and checks its replies, the frames it reports by
 * itself, and its log. LinkFixture gathers every log line into a vector under a mutex and gives
 * the link one-byte head and tail attributes. Open starts the simulator and opens a factory-made
 * link on the simulator's path. Transact submits one request and hands back the owned reply, or
 * null. Handler keeps each frame the link passes to it, with its signal code, so a test can wait
 * for a count. Tests add simulator faults before Open, then compare replies, handler frames and
 * logged text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/serial/Link.h"
#include "core/serial/Log.h"
#include "device/link/FrameLogMask.h"
#include "device/recognise/UserProtocolManagerService.h"
#include "support/TempHome.h"
#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/ByteFrames.h"
#include "tools/simradio/lib/SimRadio.h"

using namespace simframe;

namespace {

// Bounds every wait for handler frames and simulator events, so a broken link fails a test instead
// of hanging it.
constexpr auto kDeadline = std::chrono::seconds(20);
// A time-out no test may ever reach: a submit that returns proves it ended
// for another reason.
constexpr std::uint32_t kForever = 600000;
// A time-out no answer misses, however slow the machine.
constexpr std::uint32_t kAnswered = 60000;
// A time-out that runs out while the radio holds its answer back.
constexpr std::uint32_t kShort = 150;
// A time-out that runs out with the radio's answer in hand: the program's
// own, which leaves the answer the time to arrive (a test cannot see it come).
constexpr std::uint32_t kReplyTime = 3000;

// The link's handler: keeps the frames the link reports by itself.
class Handler : public CallBackConnector {
public:
    // Both callbacks feed one list, so tests tell frames apart by the kept signal code rather than
    // by which callback ran.
    void OnReceive(protocol* frame) override { Keep(frame); }
    void OnReceiveOther(protocol* frame) override { Keep(frame); }
    // Gives false if fewer than n frames have arrived within kDeadline. The predicate also covers
    // frames kept before the wait began and spurious wakeups.
    bool WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> g(mutex_);
        return changed_.wait_for(g, kDeadline, [&] { return frames_.size() >= n; });
    }
    // Gives back a copy taken under the lock, so a caller can iterate while the link's thread
    // keeps adding frames.
    std::vector<std::pair<Bytes, unsigned>> Frames()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return frames_;
    }

private:
    // Copies the bytes and signal code first, then deletes the frame, so nothing of the frame is
    // read after it is gone.
    void Keep(protocol* frame)
    {
        std::lock_guard<std::mutex> g(mutex_);
        frames_.emplace_back(Bytes(frame->getData(), frame->getData() + frame->getLength()), frame->GetSignalCode());
        delete frame;
        // Notifies while still holding the lock, so WaitFor's predicate sees the new size when it
        // wakes.
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<Bytes, unsigned>> frames_;
};

// Each char becomes one code unit by value, so only ASCII paths come through unchanged.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Copies exactly getLength bytes from getData, so frames compare as plain byte vectors.
Bytes Of(const protocol* p) { return Bytes(p->getData(), p->getData() + p->getLength()); }

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this. TearDown clears it, so later log lines no longer reach this
        // fixture's vector.
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> g(logMutex_);
            log_.push_back(text);
        });
        // These link-wide attributes frame data on a single 0x02 head byte and a 0x03 tail byte.
        // Each Transact passes its own attributes for the reply instead.
        linkAttributes_.SetHead("\x02", 1);
        linkAttributes_.SetTail("\x03", 1);
        // Installed before any frame is logged; the cut-frame test relies on it to find the
        // password masked.
        InstallFrameLogMask();
    }
    void TearDown() override
    {
        // The link is closed while the simulator still exists, and only if Open got far enough to
        // create it.
        if (link_) CloseRemoteServicefromFactory(link_);
        sim_.Stop();
        SetLogSink({});
    }

    // Opens the link to the simulated radio at the baud rate.
    bool Open(unsigned baud = 115200)
    {
        // The simulator must run first, because the unit needs its path.
        if (!sim_.Start()) return false;
        link_ = GetRemoteServicefromFactory(1);
        if (!AsRemoteLinkService(link_)) return false;
        _DeviceUnit unit = UnitFor(sim_.Path(), baud);
        // Open returns nonzero on success. The reopen test expects exactly 1.
        return Link()->Open(&unit) != 0;
    }
    // The unit points at the fixture's handler, attributes and factory, so these stay valid only
    // as long as the fixture does.
    _DeviceUnit UnitFor(const std::string& path, unsigned baud)
    {
        _DeviceUnit unit;
        unit.kind = 1;
        unit.baudRate = baud;
        unit.SetPortName(Wide(path).c_str());
        unit.handler = &handler_;
        unit.attributes = &linkAttributes_;
        unit.factory = &factory_;
        return unit;
    }
    IRemoteLinkService* Link() { return AsRemoteLinkService(link_); }

    // Sends a request whose reply begins with `expected` and answers the reply.
    std::unique_ptr<protocol> Transact(const Bytes& request, const Bytes& expected, std::uint32_t timeoutMs = kAnswered)
    {
        // Head and tail are both set from the first four bytes of expected, so expected must hold
        // at least four bytes.
        _serialagreementcluster a;
        a.Reset(0);
        a.timeoutMs = timeoutMs;
        a.SetHead(reinterpret_cast<const char*>(expected.data()), 4);
        a.SetTail(reinterpret_cast<const char*>(expected.data()), 4);
        // The request frame and its attributes are locals that live through Submit. The returned
        // frame, or null, is owned by the unique_ptr.
        protocol frame(request.data(), 0, static_cast<int>(request.size()), &a);
        return std::unique_ptr<protocol>(Link()->Submit(&frame));
    }
    // A substring match against every captured line, taken under the lock because the link logs
    // from its own thread.
    bool Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> g(logMutex_);
        for (const std::string& l : log_) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // Declared first, so it is built before and destroyed after every other member.
    TempHome home_;
    SimRadio sim_{std::make_unique<ByteFrameFamily>()};
    Handler handler_;
    _serialagreementcluster linkAttributes_;
    PlacementnewConstructor<UserProtocolManagerService, ProtocolManagerService> factory_{CreateUserProtocolManagerService};
    // Stays null until Open creates the link; TearDown tests it before closing.
    COBJECT link_ = nullptr;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// Read replies and write acknowledgements begin with kReadHead and kAckHead, as passed to
// Transact's expected. kHandshake1 is sent whole as a request.
const Bytes kReadHead{0x02, 'R', 0x01, 'z'};
const Bytes kAckHead{0x02, 'A', 'a', 0x5E};
const Bytes kHandshake1{0x02, 'M', 'a', 0x00, 0x01, 0x51, 0x03};

// The two names share one setup; they only group tests by whether the simulator paces its bytes.
class SerialLinkConcurrency : public LinkFixture {};
class SerialLinkRealTime : public LinkFixture {};

} // namespace

TEST_F(SerialLinkConcurrency, ExchangesRealFramesWithTheSimulatedRadio)
{
    ASSERT_TRUE(Open());
    auto ack = Transact(kHandshake1, Bytes{0x02, 'A', 'a', 'M'});
    ASSERT_TRUE(ack);
    EXPECT_EQ(Of(ack.get()), Seal('A', Bytes{'a', 'M', 'a'}));
    EXPECT_EQ(ack->getFrameState(), protocol::kComplete);

    auto reply = Transact(ReadRequest("kg"), kReadHead);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Of(reply.get()), ReadReply(Item('k', "SIMRADIO") + Item('g', Bytes{0})));

    // A write of the current channel, then a read that returns it.
    const Bytes write = Seal('W', Bytes{0x00, 0x0A, 0x02, 'g', 0x00, 0x01, 0x05, 'u', 0x00, 0x02, 0x00, 0x03});
    auto written = Transact(write, kAckHead);
    ASSERT_TRUE(written);
    EXPECT_EQ(Of(written.get()), WriteAck());
    reply = Transact(ReadRequest("gv"), kReadHead);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Of(reply.get()), ReadReply(Item('g', Bytes{5}) + Item('v', Bytes{0x00, 0x03})));
    // Frames that came as answers go to their submits, so the handler sees none.
    EXPECT_TRUE(handler_.Frames().empty()) << "every frame answered its request";
    EXPECT_TRUE(Logged("串口已打开"));
}

TEST_F(SerialLinkConcurrency, RepliesSplitIntoSingleBytesOrAfterNoiseStillAnswer)
{
    // Added before Open. The three reads below each meet one fault, the third followed by a frame
    // of the radio's own.
    sim_.AddFault({SimFault::Garbage, 1, 1, 0, {}});
    sim_.AddFault({SimFault::SplitBytes, 2, 2, 0, {}});
    sim_.AddFault({SimFault::Unasked, 3, 3, 0, {}});
    ASSERT_TRUE(Open());
    for (int i = 1; i <= 3; ++i) {
        // Labels any failure inside the loop with the exchange number.
        SCOPED_TRACE(i);
        auto reply = Transact(ReadRequest("k"), kReadHead);
        ASSERT_TRUE(reply);
        EXPECT_EQ(Of(reply.get()), ReadReply(Item('k', "SIMRADIO")));
    }
    // The third answer came with a frame of the radio's own behind it.
    ASSERT_TRUE(handler_.WaitFor(1));
    EXPECT_EQ(handler_.Frames()[0].first, ReadReply(Item('g', Bytes{0})));
    EXPECT_EQ(handler_.Frames()[0].second, kUnaskedFrameSignal);
}

TEST_F(SerialLinkConcurrency, ALateReplyIsNotTakenAsTheNextRequestsAnswer)
{
    sim_.AddFault({SimFault::Held, 1, 1, 0, {}});
    ASSERT_TRUE(Open());
    // kShort runs out while the simulator still holds the answer back, so the submit gives null.
    EXPECT_EQ(Transact(ReadRequest("k"), kReadHead, kShort), nullptr) << "timed out";
    // The late answer arrives while nothing waits: it is a frame of its own.
    ASSERT_TRUE(sim_.WaitForHeld(1, kDeadline));
    sim_.ReleaseHeld();
    ASSERT_TRUE(handler_.WaitFor(1));
    EXPECT_EQ(handler_.Frames()[0].first, ReadReply(Item('k', "SIMRADIO")));
    EXPECT_EQ(handler_.Frames()[0].second, kUnaskedFrameSignal);

    // With kForever, a reply at all proves the submit matched its own answer and did not time out.
    auto reply = Transact(ReadRequest("g"), kReadHead, kForever);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Of(reply.get()), ReadReply(Item('g', Bytes{0})));
}

TEST_F(SerialLinkConcurrency, WhatCameBeforeARequestWentOutIsNotItsAnswer)
{
    // The radio begins a frame of its own right behind the first answer and
    // ends it just before the second.
    sim_.AddFault({SimFault::UnaskedCut, 1, 1, 0, {}});
    ASSERT_TRUE(Open());
    auto first = Transact(ReadRequest("k"), kReadHead);
    ASSERT_TRUE(first);
    EXPECT_EQ(Of(first.get()), ReadReply(Item('k', "SIMRADIO")));
    auto second = Transact(ReadRequest("gv"), kReadHead);
    ASSERT_TRUE(second);
    EXPECT_EQ(Of(second.get()), ReadReply(Item('g', Bytes{0}) + Item('v', Bytes{0x00, 0x01})));
    // The logged discarded bytes begin with the same four bytes as kReadHead: the leftover answer
    // was dropped before the request went out.
    EXPECT_TRUE(Logged("发送请求前丢弃已接收的数据: 02 52 01 7A 00 04 "));
    EXPECT_TRUE(handler_.Frames().empty()) << "the rest of the frame is noise, no frame";
}

TEST_F(SerialLinkConcurrency, AFrameCutShortWhenTheTimeRunsOutIsDroppedAndReceptionGoesOn)
{
    // The reply's length field promises 2048 bytes more than come.
    sim_.AddFault({SimFault::BadLength, 1, 1, 0, {}});
    ASSERT_TRUE(Open());
    // kReplyTime lapses with the partial frame in hand, so the drop is logged with the bytes
    // received.
    EXPECT_EQ(Transact(ReadRequest("kD"), kReadHead, kReplyTime), nullptr);
    {
        std::lock_guard<std::mutex> g(logMutex_);
        bool dropped = false;
        for (const std::string& l : log_) {
            // rfind at position 0 works as a prefix test on each log line.
            if (l.rfind("应答超时，丢弃未完成的接收数据: 02 52 01 7A 08 ", 0) != 0) continue;
            dropped = true;
            // Masking is checked both ways: the plain bytes are absent and the masked run is
            // present.
            EXPECT_EQ(l.find("73 65 63 72 65 74"), std::string::npos) << "the password is masked: " << l;
            EXPECT_NE(l.find("2A 2A 2A 2A 2A 2A"), std::string::npos) << l;
        }
        EXPECT_TRUE(dropped);
    }
    // A frame the radio sends by itself is heard, not swallowed by the
    // damaged one, and so is the next answer.
    sim_.SendUnasked();
    ASSERT_TRUE(handler_.WaitFor(1));
    EXPECT_EQ(handler_.Frames()[0].first, ReadReply(Item('g', Bytes{0})));
    auto reply = Transact(ReadRequest("k"), kReadHead);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Of(reply.get()), ReadReply(Item('k', "SIMRADIO")));
}

TEST_F(SerialLinkConcurrency, ARepeatAfterABadCheckByteGetsTheAnswer)
{
    sim_.AddFault({SimFault::BadCheck, 1, 1, 0, {}});
    ASSERT_TRUE(Open());
    EXPECT_EQ(Transact(ReadRequest("k"), kReadHead, kReplyTime), nullptr);
    auto reply = Transact(ReadRequest("k"), kReadHead, kForever);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Of(reply.get()), ReadReply(Item('k', "SIMRADIO")));
}

TEST_F(SerialLinkConcurrency, AHangUpMidTransactionEndsTheWaitingSubmitAndClosesTheLink)
{
    // Hanging up at the second exchange lets the handshake through and cuts the read.
    sim_.HangUpAt(2);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Transact(kHandshake1, Bytes{0x02, 'A', 'a', 'M'}));
    EXPECT_EQ(Transact(ReadRequest("k"), kReadHead, kForever), nullptr);
    EXPECT_TRUE(sim_.IsHungUp());
    EXPECT_EQ(Transact(ReadRequest("k"), kReadHead, kForever), nullptr) << "the link stays closed";
    // A link closed by the hang-up refuses Control.
    EXPECT_FALSE(Link()->Control(0, 0));
    EXPECT_TRUE(Logged("串口连接已断开"));
    // Close still returns 0 after the hang-up has already closed the link.
    EXPECT_EQ(Link()->Close(), 0);
}

TEST_F(SerialLinkConcurrency, CloseEndsEveryWaitingSubmit)
{
    sim_.SilenceFrom(1);
    ASSERT_TRUE(Open());
    // A non-null sentinel, so the check after the join proves the thread stored null rather than
    // never storing.
    protocol* result = reinterpret_cast<protocol*>(1);
    std::thread submitter([&] { result = Transact(ReadRequest("k"), kReadHead, kForever).release(); });
    // Close must come while the submit is waiting for a reply, not before its request is sent.
    ASSERT_TRUE(sim_.WaitForRequests(1, kDeadline));
    EXPECT_EQ(Link()->Close(), 0);
    submitter.join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(Transact(ReadRequest("k"), kReadHead, kForever), nullptr) << "closed: no wait";

    // The same link object opens again.
    _DeviceUnit unit = UnitFor(sim_.Path(), 57600);
    sim_.ClearFaults();
    ASSERT_EQ(Link()->Open(&unit), 1);
    EXPECT_TRUE(Transact(ReadRequest("k"), kReadHead));
}

TEST_F(SerialLinkConcurrency, UnaskedFramesReachTheHandlerWithTheirSignalCode)
{
    ASSERT_TRUE(Open());
    sim_.SendUnasked();
    sim_.SendUnasked();
    ASSERT_TRUE(handler_.WaitFor(2));
    for (const auto& [bytes, signal] : handler_.Frames()) {
        EXPECT_EQ(bytes, ReadReply(Item('g', Bytes{0})));
        EXPECT_EQ(signal, kUnaskedFrameSignal);
    }
}

// Has no fixture, so it makes its own home and sink. Each case must fail Open, leave the matching
// errno and log exactly one line.
TEST(SerialLinkOpen, RefusesWhatItCannotOpenWithTheCauseKept)
{
    TempHome home;
    std::vector<std::string> log;
    std::mutex logMutex;
    SetLogSink([&](const std::string&, const std::string& text) {
        std::lock_guard<std::mutex> g(logMutex);
        log.push_back(text);
    });
    home.Put("plain-file", "not a port");
    const std::string plainFile = (home / "plain-file").string();
    struct Case {
        const char* name;
        std::string path;
        unsigned baud;
        int error;
        const char* logText;
    } cases[] = {
        {"missing device", "/dev/pelorn-no-such-port", 115200, ENOENT, "没有这个设备"},
        {"a file that is no terminal", plainFile, 115200, ENOTTY, "不是串口设备"},
        {"a baud rate the link does not offer", "/dev/null", 12345, EINVAL, "不支持的波特率"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(logMutex);
            log.clear();
        }
        COBJECT service = GetRemoteServicefromFactory(1);
        _DeviceUnit unit;
        unit.kind = 1;
        unit.baudRate = c.baud;
        unit.SetPortName(Wide(c.path).c_str());
        // Cleared so the check sees only what Open set.
        errno = 0;
        EXPECT_EQ(AsRemoteLinkService(service)->Open(&unit), 0);
        EXPECT_EQ(errno, c.error);
        {
            std::lock_guard<std::mutex> g(logMutex);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find(c.logText), std::string::npos) << log[0];
        }
        // A link that failed to open returns null for any submit, even an empty request with no
        // attributes.
        protocol request(nullptr, 0, 0, nullptr);
        EXPECT_EQ(AsRemoteLinkService(service)->Submit(&request), nullptr);
        CloseRemoteServicefromFactory(service);
    }
    SetLogSink({});
}

TEST_F(SerialLinkConcurrency, ASecondOpenOfAHeldPortIsBusy)
{
    // Runs as any user but the superuser, since exclusive mode does not bind the superuser.
    if (::geteuid() == 0) GTEST_SKIP() << "exclusive mode does not bind the superuser";
    ASSERT_TRUE(Open());
    COBJECT second = GetRemoteServicefromFactory(1);
    _DeviceUnit unit = UnitFor(sim_.Path(), 115200);
    errno = 0;
    EXPECT_EQ(AsRemoteLinkService(second)->Open(&unit), 0);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(Logged("占用"));
    CloseRemoteServicefromFactory(second);
}

TEST_F(SerialLinkRealTime, AWholeReadAtNineThousandSixHundredBaudWithRealTimeOuts)
{
    // The simulator paces its bytes at 9600 baud, so the real time-outs must cover the time these
    // bytes take on the line.
    sim_.SetPacingBaud(9600);
    ASSERT_TRUE(Open(9600));
    ASSERT_TRUE(Transact(kHandshake1, Bytes{0x02, 'A', 'a', 'M'}, kReplyTime));
    auto reply = Transact(ReadRequest("iklmnops"), kReadHead, kReplyTime);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(IsSealed(Of(reply.get())));
    auto channels = Transact(ReadRequest("r"), kReadHead, kReplyTime);
    ASSERT_TRUE(channels);
    EXPECT_EQ(channels->getLength(), 8 + 3 + 18);
}

TEST_F(SerialLinkConcurrency, AHangUpIsReportedToTheHandlerOnce)
{
    ASSERT_TRUE(Open());
    sim_.HangUp();
    ASSERT_TRUE(handler_.WaitFor(1));
    // Loss of the link is reported as one empty frame carrying kLinkLostSignal.
    EXPECT_TRUE(handler_.Frames()[0].first.empty());
    EXPECT_EQ(handler_.Frames()[0].second, kLinkLostSignal);
    EXPECT_FALSE(Link()->Control(kLinkControlQuery, 0));
    EXPECT_EQ(Transact(ReadRequest("k"), kReadHead, kForever), nullptr);
    EXPECT_EQ(Link()->Close(), 0);
    // Close after the hang-up adds no second report.
    EXPECT_EQ(handler_.Frames().size(), 1u) << "a closed link is no hang-up";
}

TEST_F(SerialLinkConcurrency, CancellingTheWaitsEndsAWaitingSubmitAndKeepsTheLinkOpen)
{
    sim_.SilenceFrom(1);
    ASSERT_TRUE(Open());
    // Same sentinel as in the close test, to prove the thread stored its result.
    protocol* result = reinterpret_cast<protocol*>(1);
    std::thread submitter([&] { result = Transact(ReadRequest("k"), kReadHead, kForever).release(); });
    // The request reached the radio: the submit waits for its reply.
    ASSERT_TRUE(sim_.WaitForRequests(1, kDeadline));
    // Cancelling wakes the waiting submit with null. The query and the answered submit below show
    // the link stayed open.
    EXPECT_TRUE(Link()->Control(kLinkControlCancelWaits, 0));
    submitter.join();
    EXPECT_EQ(result, nullptr);

    sim_.ClearFaults();
    EXPECT_TRUE(Link()->Control(kLinkControlQuery, 0));
    EXPECT_TRUE(Transact(ReadRequest("k"), kReadHead)) << "the next submit is answered";
}
