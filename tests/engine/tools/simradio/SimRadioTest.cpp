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

using namespace simframe;

namespace {

constexpr int kDeadlineMs = 20000;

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
    // Reads until n bytes came, the line hung up, or the deadline passed.
    Bytes Read(std::size_t n)
    {
        Bytes out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[512];
            ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got > 0) out.insert(out.end(), buf, buf + got);
            else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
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
