#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/ByteFrames.h"
#include "tools/simradio/lib/SimRadio.h"
#include "tools/simradio/lib/TextRadio.h"

using namespace simframe;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kDeadlineMs = 20000;
// Ten bits at 9600 baud, rounded down: bounds below stay bounds below.
constexpr microseconds kCharTime9600{1041};

// The program's end of the line, raw, without any recogniser: what goes out
// and the bytes that come back.
class RawPort {
public:
    explicit RawPort(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ >= 0) {
            termios t{};
            ::tcgetattr(fd_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~RawPort()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    void Write(const Bytes& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Reads until n bytes came, the line hung up, or the deadline passed;
    // `firstAt` becomes a moment no earlier than the first byte's arrival.
    Bytes Read(std::size_t n, Clock::time_point* firstAt = nullptr)
    {
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[512];
            ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0) {
                if (out.empty() && firstAt) *firstAt = Clock::now();
                out.insert(out.end(), buf, buf + got);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                hungUp_ = true;
                break;
            }
        }
        return out;
    }
    // Sends a request and reads an answer of the given length.
    Bytes Ask(const Bytes& request, std::size_t answerLength)
    {
        Write(request);
        return Read(answerLength);
    }
    bool HungUp() const { return hungUp_; }

private:
    int fd_ = -1;
    bool hungUp_ = false;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A write request with a length field counting from STX (texts) or from the
// item-count byte (fixed layouts).
Bytes Write(const Bytes& items, std::uint8_t count, bool fromStx)
{
    const std::size_t frameLength = items.size() + 7;
    const std::size_t field = fromStx ? frameLength - 2 : frameLength - 6;
    return Seal('W', Bytes{static_cast<std::uint8_t>(field >> 8), static_cast<std::uint8_t>(field & 0xFF), count} + items);
}

class SimRadioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim_.Start()); }
    ByteFrameFamily& Radio() { return *sim_.FamilyAs<ByteFrameFamily>(); }
    SimRadio sim_{std::make_unique<ByteFrameFamily>()};
};

} // namespace

TEST_F(SimRadioTest, AnswersTheThreeHandshakesAndKeepsTheAccessCode)
{
    RawPort port(sim_.Path());
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Ask(Seal('M', Bytes{'a', 0x00, 0x01}), 7), Seal('A', Bytes{'a', 'M', 'a'}));
    EXPECT_EQ(port.Ask(Seal('M', Bytes{'a', 0x00, 0x02}), 7), Seal('A', Bytes{'c', 'M', 'a'}));
    EXPECT_EQ(port.Ask(Seal('P', Bytes{'b', 0x00, 0x08} + Text("12345678")), 7), Seal('A', Bytes{'a', 'P', 'b'}));
    EXPECT_EQ(Radio().AccessCode(), "12345678");
}

TEST_F(SimRadioTest, AWriteThenAReadReturnsTheWrittenValuesUnderTheirReadTags)
{
    RawPort port(sim_.Path());
    struct Case {
        const char* name;
        Bytes write;
        std::string readTags;
        Bytes expectedItems;
    } cases[] = {
        {"personality",
         Write(Item('h', Bytes{3}) + Item('e', Bytes{4}) + Item('f', Bytes{5}) + Item('d', Bytes{6}) +
                   Item('i', Bytes{7}) + Item('J', Bytes{1}),
               6, false),
         "dehiI", Item('d', Bytes{6}) + Item('e', Bytes{4}) + Item('h', Bytes{3}) + Item('i', Bytes{7}) + Item('I', Bytes{1})},
        {"channel list",
         Write(Item('q', Bytes{0x19, 0xD1, 0x4B, 0x88, 0x19, 0xD1, 0x4B, 0x88, 0x02}), 1, false), "r",
         Item('r', Bytes{0x19, 0xD1, 0x4B, 0x88, 0x19, 0xD1, 0x4B, 0x88, 0x02})},
        {"base information", Write(Item('l', "H2.5") + Item('o', "400"), 2, true), "mp",
         Item('m', "H2.5") + Item('p', "400")},
        {"network with its password",
         Write(Item('y', Bytes{2}) + Item('A', "2102") + Item('E', "pw77"), 3, true), "yzD",
         Item('y', Bytes{2}) + Item('z', "2102") + Item('D', "pw77")},
        {"call sign", Write(Item('H', "CALL") + Item('I', Bytes{30}), 2, true), "GH",
         Item('G', "CALL") + Item('H', Bytes{30})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port.Ask(c.write, 5), WriteAck());
        const Bytes expected = ReadReply(c.expectedItems);
        EXPECT_EQ(port.Ask(ReadRequest(c.readTags), expected.size()), expected);
    }
    EXPECT_EQ(Radio().Field("Server_Psw"), Text("pw77"));
    EXPECT_EQ(port.Ask(Seal('W', Bytes{0x00, 0x02, 0x01, 'z'}), 5), WriteAck());
    EXPECT_EQ(Radio().SaveCount(), 1);
}

TEST_F(SimRadioTest, RecordsEveryRequestAndLeavesMalformedOnesUnanswered)
{
    sim_.SilenceFrom(3);
    RawPort port(sim_.Path());
    Bytes bad = ReadRequest("k");
    bad[bad.size() - 2] ^= 0x01;
    port.Write(Bytes{0x41, 0x42} + bad);   // noise, then a request with a bad check byte
    const Bytes good = ReadRequest("g");
    const Bytes answer = ReadReply(Item('g', Bytes{0}));
    EXPECT_EQ(port.Ask(good, answer.size()), answer);
    port.Write(good);   // the third: silence from here on
    ASSERT_TRUE(sim_.WaitForRequests(3, std::chrono::milliseconds(kDeadlineMs)));
    const auto received = sim_.Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_FALSE(received[0].valid);
    EXPECT_EQ(received[0].request, bad);
    EXPECT_TRUE(received[1].valid);
    EXPECT_EQ(received[2].request, good);
    EXPECT_EQ(sim_.FramesSent(), 1u);
}

TEST_F(SimRadioTest, InjectsDamagedNoisySplitAndUnaskedAnswers)
{
    sim_.AddFault({SimFault::BadCheck, 1, 1, 0, {}});
    sim_.AddFault({SimFault::Garbage, 2, 2, 0, Bytes{0xEE, 0xEF}});
    sim_.AddFault({SimFault::SplitBytes, 3, 3, 0, {}});
    sim_.AddFault({SimFault::Unasked, 4, 4, 0, {}});
    RawPort port(sim_.Path());
    const Bytes answer = ReadReply(Item('g', Bytes{0}));
    const Bytes damaged = port.Ask(ReadRequest("g"), answer.size());
    EXPECT_FALSE(IsSealed(damaged));
    EXPECT_EQ(damaged.size(), answer.size());
    EXPECT_EQ(port.Ask(ReadRequest("g"), answer.size() + 2), (Bytes{0xEE, 0xEF} + answer));
    EXPECT_EQ(port.Ask(ReadRequest("g"), answer.size()), answer);
    EXPECT_EQ(port.Ask(ReadRequest("g"), 2 * answer.size()), answer + Radio().UnaskedFrame());
}

TEST_F(SimRadioTest, DamagesALengthFieldAndCutsAFrameOfItsOwnAcrossTwoAnswers)
{
    sim_.AddFault({SimFault::BadLength, 1, 1, 0, {}});
    sim_.AddFault({SimFault::UnaskedCut, 2, 2, 0, {}});
    RawPort port(sim_.Path());
    const Bytes answer = ReadReply(Item('g', Bytes{0}));
    Bytes longer = answer;
    longer[4] |= 0x08;   // 2048 bytes more promised than follow
    EXPECT_EQ(port.Ask(ReadRequest("g"), answer.size()), longer);

    // The radio's own frame begins in the same piece as the second answer and
    // ends in front of the third.
    const Bytes own = Radio().UnaskedFrame();
    const auto half = own.begin() + static_cast<std::ptrdiff_t>(own.size() / 2);
    EXPECT_EQ(port.Ask(ReadRequest("g"), answer.size() + own.size() / 2), answer + Bytes(own.begin(), half));
    EXPECT_EQ(port.Ask(ReadRequest("g"), own.size() - own.size() / 2 + answer.size()), Bytes(half, own.end()) + answer);
}

TEST_F(SimRadioTest, AHangUpEndsTheLineForTheProgram)
{
    sim_.HangUpAt(2);
    RawPort port(sim_.Path());
    const Bytes answer = ReadReply(Item('g', Bytes{0}));
    EXPECT_EQ(port.Ask(ReadRequest("g"), answer.size()), answer);
    EXPECT_TRUE(port.Ask(ReadRequest("g"), answer.size()).empty());
    EXPECT_TRUE(port.HungUp());
    EXPECT_TRUE(sim_.IsHungUp());
}

// Answers that come later than asked, at points the test knows exactly: an
// overtaken answer goes out with the next request's, a held one when the test
// releases it; the arrival hook runs before anything of a request's answer
// goes out.
TEST_F(SimRadioTest, OvertakenAndHeldAnswersGoOutAtTheirPoint)
{
    sim_.AddFault({SimFault::Overtaken, 1, 1, 0, {}});
    sim_.AddFault({SimFault::Held, 2, 2, 0, {}});
    std::mutex mutex;
    std::vector<std::pair<int, std::size_t>> arrivals;   // request, answers sent before it came in
    sim_.SetArrivalHook([&](int number) {
        std::lock_guard<std::mutex> g(mutex);
        arrivals.emplace_back(number, sim_.FramesSent());
    });
    RawPort port(sim_.Path());
    const Bytes k = ReadReply(Item('k', "SIMRADIO"));
    const Bytes g = ReadReply(Item('g', Bytes{0}));

    port.Write(ReadRequest("k"));
    // The second request brings the first answer; its own is held back, and
    // the third is answered at once.
    EXPECT_EQ(port.Ask(ReadRequest("g"), k.size()), k);
    ASSERT_TRUE(sim_.WaitForHeld(1, std::chrono::milliseconds(kDeadlineMs)));
    EXPECT_EQ(port.Ask(ReadRequest("k"), k.size()), k);
    sim_.ReleaseHeld();
    EXPECT_EQ(port.Read(g.size()), g);
    EXPECT_TRUE(sim_.WaitForFramesSent(3, std::chrono::milliseconds(kDeadlineMs)));

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(arrivals, (std::vector<std::pair<int, std::size_t>>{{1, 0}, {2, 0}, {3, 1}}));
}

// A request crosses a 9600-baud line a millisecond a byte: its answer starts
// only once its last byte could have reached a real radio, and its first byte
// and its end arrive no sooner than they could cross back.
TEST_F(SimRadioTest, AtAPaceTheAnswerStartsOnlyOnceTheRequestCrossedTheLine)
{
    sim_.SetPacingBaud(9600);
    RawPort port(sim_.Path());
    const Bytes request = Write(Item('l', std::string(40, 'H')), 1, true);
    const Bytes ack = WriteAck();
    const Clock::time_point sent = Clock::now();
    port.Write(request);
    Clock::time_point first;
    EXPECT_EQ(port.Read(1, &first), Bytes{ack[0]});
    EXPECT_GE(first - sent, kCharTime9600 * static_cast<int>(request.size() + 1));
    EXPECT_EQ(port.Read(ack.size() - 1), Bytes(ack.begin() + 1, ack.end()));
    EXPECT_GE(Clock::now() - sent, kCharTime9600 * static_cast<int>(request.size() + ack.size()));
    ASSERT_EQ(sim_.Received().size(), 1u);
    EXPECT_EQ(sim_.Received()[0].request, request) << "recorded as it came";
}

// Full duplex: the next request comes in while an answer is still on its way
// out, and its own answer follows that one whole.
TEST_F(SimRadioTest, AtAPaceTheNextRequestComesInWhileAnAnswerGoesOut)
{
    Radio().SetField("ModelName", Bytes(300, 'M'));   // about 300 ms on the line
    sim_.SetPacingBaud(9600);
    std::mutex mutex;
    std::vector<std::size_t> sentAtArrival;
    sim_.SetArrivalHook([&](int) {
        std::lock_guard<std::mutex> g(mutex);
        sentAtArrival.push_back(sim_.FramesSent());
    });
    RawPort port(sim_.Path());
    const Bytes longAnswer = ReadReply(Item('k', Bytes(300, 'M')));
    const Bytes shortAnswer = ReadReply(Item('g', Bytes{0}));
    port.Write(ReadRequest("k"));
    ASSERT_EQ(port.Read(1), Bytes{longAnswer[0]});
    port.Write(ReadRequest("g"));
    EXPECT_EQ(port.Read(longAnswer.size() - 1 + shortAnswer.size()),
              Bytes(longAnswer.begin() + 1, longAnswer.end()) + shortAnswer);
    std::lock_guard<std::mutex> g(mutex);
    EXPECT_EQ(sentAtArrival, (std::vector<std::size_t>{0, 0})) << "the second request came in mid-answer";
}

TEST_F(SimRadioTest, AnswersAfterATurnaroundOfItsOwn)
{
    struct Case {
        const char* name;
        unsigned minMs;
        unsigned maxMs;
    } cases[] = {
        {"a fixed turnaround", 40, 0},
        {"drawn from a range", 20, 60},
        {"a maximum below the minimum counts as the minimum", 40, 10},
    };
    RawPort port(sim_.Path());
    const Bytes answer = ReadReply(Item('g', Bytes{0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.SetTurnaround(c.minMs, c.maxMs);
        for (int i = 0; i < 3; ++i) {
            const Clock::time_point sent = Clock::now();
            port.Write(ReadRequest("g"));
            Clock::time_point first;
            EXPECT_EQ(port.Read(answer.size(), &first), answer);
            EXPECT_GE(first - sent, milliseconds(c.minMs));
        }
    }
}

// A line of the radio's own where the answer would have begun, and the answer
// no sooner than the gap after that line's last byte.
TEST_F(SimRadioTest, ALineOfItsOwnGoesAheadOfTheAnswerByTheGap)
{
    struct Case {
        const char* name;
        unsigned baud;
        Bytes line;   // empty: the family's unasked frame
    } cases[] = {
        {"at once, a line given", 0, Text("EVT\r\n")},
        {"at 9600 baud, the unasked frame", 9600, {}},
    };
    constexpr unsigned kGapUs = 30000;
    RawPort port(sim_.Path());
    const Bytes request = ReadRequest("g");
    const Bytes answer = ReadReply(Item('g', Bytes{0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearFaults();
        sim_.SetPacingBaud(c.baud);
        const int next = static_cast<int>(sim_.Received().size()) + 1;
        FaultRule rule{SimFault::LineAhead, next, next, 0, c.line};
        rule.gapUs = kGapUs;
        sim_.AddFault(rule);
        const Bytes ahead = c.line.empty() ? Radio().UnaskedFrame() : c.line;
        const Clock::time_point sent = Clock::now();
        port.Write(request);
        EXPECT_EQ(port.Read(ahead.size()), ahead);
        Clock::time_point answerAt;
        EXPECT_EQ(port.Read(answer.size(), &answerAt), answer);
        const microseconds charTime = c.baud ? kCharTime9600 : microseconds(0);
        EXPECT_GE(answerAt - sent,
                  microseconds(kGapUs) + charTime * static_cast<int>(request.size() + ahead.size() + 1));
    }
}

// A restart answers nothing, stays silent and deaf, then the banner; the
// terminal is out of configuration mode and refuses everything until
// "control".
TEST(SimRadioRestart, TheTerminalComesBackWithItsBannerRefusingAllButControl)
{
    SimRadio sim(std::make_unique<TextRadioFamily>());
    sim.AddFault({SimFault::Restart, 2, 2, 200, {}});
    ASSERT_TRUE(sim.Start());
    RawPort port(sim.Path());
    EXPECT_EQ(port.Ask(Text("control\r\n"), 13), Text("into config\r\n"));

    // The request it restarts on, and a "control" it cannot hear meanwhile.
    const Clock::time_point sent = Clock::now();
    port.Write(Text("cfg_firm\r\ncontrol\r\n"));
    const Bytes banner = Text("BOOT V2.3 READY\r\n");
    Clock::time_point bannerAt;
    EXPECT_EQ(port.Read(banner.size(), &bannerAt), banner) << "nothing goes ahead of the banner";
    EXPECT_GE(bannerAt - sent, milliseconds(200));
    EXPECT_FALSE(sim.FamilyAs<TextRadioFamily>()->State().configMode);

    const std::pair<const char*, const char*> steps[] = {
        {"cfg_firm", "ERROR"},   {"cfg_sern SN9", "ERROR"},  {"exitcnt", "ERROR"},
        {"control", "into config"}, {"cfg_firm", "V1.05"}, {"exitcnt", "exit config"},
    };
    for (const auto& [command, reply] : steps) {
        SCOPED_TRACE(command);
        const Bytes expected = Text(std::string(reply) + "\r\n");
        EXPECT_EQ(port.Ask(Text(std::string(command) + "\r\n"), expected.size()), expected);
    }
    EXPECT_EQ(sim.FamilyAs<TextRadioFamily>()->State().serialNumber, "SN000001") << "a refused setting";
    EXPECT_EQ(sim.Received().size(), 3u + std::size(steps)) << "the requests it missed are recorded";
}

TEST_F(SimRadioTest, ARestartSendsTheBannerItIsGivenThenAnswersAgain)
{
    const Bytes banner = Text("UP\r\n");
    sim_.AddFault({SimFault::Restart, 1, 1, 50, banner});
    RawPort port(sim_.Path());
    EXPECT_EQ(port.Ask(ReadRequest("g"), banner.size()), banner);
    const Bytes answer = ReadReply(Item('g', Bytes{0}));
    EXPECT_EQ(port.Ask(ReadRequest("g"), answer.size()), answer);
}
