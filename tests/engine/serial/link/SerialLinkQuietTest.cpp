// The wait behind the last answer sees a line whose first bit went onto the
// wire within it, although that line can only be read a character later (its
// first byte whole) and later still when the port hands bytes over in chunks
// (as USB adapters do). The far end is scripted on a pseudo-terminal: it
// answers in chunks at the line's pace, then begins a line of its own half a
// chunk before the wait ends (half a character where every byte goes alone),
// counted from the moment the link cut the answer, and hands that line's
// first chunk over when a real line would have: a wait that went on no
// character beyond its quiet time, or not as long as the port's chunks came
// late, would miss it.
//
// How late the port hands bytes over is the current exchange's: a burst that
// an earlier exchange read in one go never lengthens a later wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/serial/Link.h"
#include "core/serial/Log.h"
#include "core/serial/Protocol.h"
#include "device/recognise/UserProtocolManagerService.h"
#include "device/text4720k/TextCommand.h"
#include "engine/serial/link/QuietWaitLog.h"
#include "support/TempHome.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// Sleeps until shortly before the moment and spins the rest: a sleep alone
// ends tens of microseconds late, a good part of a character at 115200.
void SpinUntil(Clock::time_point due)
{
    const auto early = due - microseconds(300);
    if (Clock::now() < early) std::this_thread::sleep_until(early);
    while (Clock::now() < due) {
    }
}

// The terminal's end of a pseudo-terminal, writing at the pace of `baud`.
class FarEnd {
public:
    explicit FarEnd(unsigned baud) : character_(10000000LL / baud), chunk_(std::max(1u, baud / 10000)) {}
    ~FarEnd()
    {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool Open()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return false;
        path_ = name;
        return true;
    }
    const std::string& Path() const { return path_; }
    microseconds Character() const { return character_; }
    std::size_t Chunk() const { return chunk_; }

    // Reads one line the link sent (up to its LF), waiting at most 10 s.
    bool ReadLine()
    {
        std::string line;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (line.empty() || line.back() != '\n') {
            pollfd p{master_, POLLIN, 0};
            if (Clock::now() > until || ::poll(&p, 1, 100) < 0) return false;
            char c;
            if (p.revents & POLLIN && ::read(master_, &c, 1) == 1) line += c;
        }
        return true;
    }

    // Where the first chunk of a line landed: when it was due, and the
    // moments just before and just after it was handed over.
    struct Landing {
        Clock::time_point due;
        Clock::time_point before;
        Clock::time_point after;
        // How late it was handed over at most against the moment it was due.
        microseconds Late() const { return std::chrono::duration_cast<microseconds>(after - due); }
    };

    // Sends `text` beginning on the wire at `begin`: each chunk is handed
    // over when its last byte is whole. Answers where the first chunk landed
    // (nothing when the line could not be written).
    std::optional<Landing> Send(const std::string& text, Clock::time_point begin)
    {
        Landing first;
        for (std::size_t done = 0; done < text.size();) {
            const std::size_t n = std::min(chunk_, text.size() - done);
            const auto due = begin + character_ * static_cast<long long>(done + n);
            SpinUntil(due);
            const auto before = Clock::now();
            if (::write(master_, text.data() + done, n) != static_cast<ssize_t>(n)) return std::nullopt;
            if (done == 0) first = {due, before, Clock::now()};
            done += n;
        }
        return first;
    }

    // Hands the whole text over at once, as a far end that keeps no pace
    // does (or a port that held it back).
    bool SendAtOnce(const std::string& text)
    {
        return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

private:
    microseconds character_;
    std::size_t chunk_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

class QuietLinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> g(logMutex_);
            log_.push_back(text);
        });
    }
    void TearDown() override
    {
        if (link_) CloseRemoteServicefromFactory(link_);
        SetLogSink({});
    }

    bool Open(const std::string& path, unsigned baud)
    {
        link_ = GetRemoteServicefromFactory(1);
        if (!AsRemoteLinkService(link_)) return false;
        _DeviceUnit unit;
        unit.kind = 1;
        unit.baudRate = baud;
        const std::u16string wide(path.begin(), path.end());
        unit.SetPortName(wide.c_str());
        unit.attributes = &attributes_;
        unit.factory = &factory_;
        return Link()->Open(&unit) != 0;
    }
    IRemoteLinkService* Link() { return AsRemoteLinkService(link_); }

    // One request and its answer: the far end reads the request, then
    // answers as `answer` says. The reply, or null.
    template <typename Answer>
    std::unique_ptr<protocol> Exchange(FarEnd& terminal, const std::string& query, Answer answer)
    {
        const _serialagreementcluster a = text4720k::TextCommandAttributes(nullptr, nullptr);
        protocol request(reinterpret_cast<const unsigned char*>(query.data()), 0, static_cast<int>(query.size()), &a);
        std::thread answering([&] {
            if (terminal.ReadLine()) answer();
        });
        std::unique_ptr<protocol> reply(Link()->Submit(&request));
        answering.join();
        return reply;
    }

    std::size_t LogSize()
    {
        std::lock_guard<std::mutex> g(logMutex_);
        return log_.size();
    }
    // The last wait behind an answer that the link logged from line `from` on.
    std::optional<QuietWaitLine> LastWaitSince(std::size_t from)
    {
        std::lock_guard<std::mutex> g(logMutex_);
        std::optional<QuietWaitLine> wait;
        for (std::size_t i = from; i < log_.size(); ++i) {
            if (auto w = ParseQuietWait(log_[i])) wait = w;
        }
        return wait;
    }

    TempHome home_;
    _serialagreementcluster attributes_ = text4720k::TextCommandAttributes(nullptr, nullptr);
    PlacementnewConstructor<User4720KProtocolManagerService, ProtocolManagerService> factory_{
        CreateUser4720KProtocolManagerService};
    COBJECT link_ = nullptr;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

class SerialLinkQuiet : public QuietLinkFixture, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SerialLinkQuiet, SeesALineThatBeginsWithinTheWaitHoweverLateItsFirstByteIsRead)
{
    const unsigned baud = GetParam();
    FarEnd terminal(baud);
    ASSERT_TRUE(terminal.Open());
    ASSERT_TRUE(Open(terminal.Path(), baud));
    const microseconds c = terminal.Character();
    const microseconds quiet(5000);
    const std::string answer = "ch_00 430.12500\r\n";
    const std::string own = "EVT ALIVE\r\n";

    const microseconds lead = c * static_cast<long long>(terminal.Chunk()) / 2;

    // Several tries that placed the line in time must all see it: a try whose
    // line the machine handed over so late that its first bit went onto the
    // wire only behind the quiet time proves nothing and is made again.
    int seen = 0;
    for (int tries = 0; seen < 5 && tries < 40; ++tries) {
        const auto reply = Exchange(terminal, "cfg_ch_00\r\n", [&] { terminal.Send(answer, Clock::now()); });
        ASSERT_TRUE(reply);
        const Clock::time_point cut = reply->GetExchangeRecord().answerEnded;
        const std::size_t mark = LogSize();

        std::optional<FarEnd::Landing> landed;
        std::thread owning([&] { landed = terminal.Send(own, cut + quiet - lead); });
        const QuietRecord found = Link()->AwaitQuiet({quiet, false});
        owning.join();
        ASSERT_TRUE(landed);
        if (landed->Late() > lead) {
            std::printf("[  AGAIN   ] the line handed over %lld us late\n",
                        static_cast<long long>(landed->Late().count()));
            // Let the line that came too late go by before the next try.
            (void)Link()->AwaitQuiet({quiet, false});
            continue;
        }
        ASSERT_TRUE(found.linkAlive);
        const std::optional<QuietWaitLine> wait = LastWaitSince(mark);
        ASSERT_TRUE(found.linesCame) << "a line begun " << (quiet - lead + landed->Late()).count()
                                     << " us behind the answer, inside a wait of " << quiet.count() << " us; "
                                     << (wait ? "the wait went on " + std::to_string((wait->until - quiet).count()) +
                                                    " us beyond it (" + std::to_string(wait->lateness.count()) +
                                                    " us of it the port's lateness)"
                                              : std::string("no wait logged"));
        ++seen;
    }
    EXPECT_EQ(seen, 5) << "the machine never placed the line in time";
}

INSTANTIATE_TEST_SUITE_P(Paces, SerialLinkQuiet, ::testing::Values(9600u, 115200u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "Paced" + std::to_string(info.param);
                         });

using SerialLinkQuietAfterBurst = QuietLinkFixture;

// A far end that sends two thousand bytes at once at 9600 baud: the link
// reads them in one go, as if the port had held the first of them back for
// two seconds. Later exchanges answer at the line's pace, and a line of the
// terminal's own begins 50 ms behind each answer: well beyond the wait of
// 5 ms behind it (with a character, and the lateness its own answer's reads
// show: at most the answer's length), far within the two seconds the burst
// would add. The line is not seen; where it is, the wait the program
// computed did not reach it (the machine read late), and the try is made
// again.
TEST_F(SerialLinkQuietAfterBurst, ABurstReadEarlierNeverLengthensTheWaitOfALaterExchange)
{
    const unsigned baud = 9600;
    FarEnd terminal(baud);
    ASSERT_TRUE(terminal.Open());
    ASSERT_TRUE(Open(terminal.Path(), baud));
    const std::string burst = "EVT " + std::string(2000, 'x') + "\r\n";
    const auto first = Exchange(terminal, "cfg_firm\r\n", [&] { terminal.SendAtOnce(burst); });
    ASSERT_TRUE(first);
    ASSERT_EQ(first->getLength(), static_cast<int>(burst.size())) << "the burst is the answer";

    const microseconds quiet(5000);
    const microseconds behind(50000);
    const std::string answer = "ch_00 430.12500\r\n";
    const std::string own = "EVT ALIVE\r\n";
    int unseen = 0;
    for (int tries = 0; unseen < 3 && tries < 20; ++tries) {
        const auto reply = Exchange(terminal, "cfg_ch_00\r\n", [&] { terminal.Send(answer, Clock::now()); });
        ASSERT_TRUE(reply);
        const Clock::time_point cut = reply->GetExchangeRecord().answerEnded;
        const std::size_t mark = LogSize();
        std::optional<FarEnd::Landing> landed;
        std::thread owning([&] { landed = terminal.Send(own, cut + behind); });
        const QuietRecord found = Link()->AwaitQuiet({quiet, false});
        owning.join();
        ASSERT_TRUE(landed);
        ASSERT_TRUE(found.linkAlive);
        const std::optional<QuietWaitLine> wait = LastWaitSince(mark);
        ASSERT_TRUE(wait) << "the link logs the wait it computed; the line 50 ms behind the answer was "
                          << (found.linesCame ? "seen" : "not seen");
        const auto us = [&](Clock::time_point t) { return std::chrono::duration_cast<microseconds>(t - cut).count(); };
        const std::string where = "the wait ended " + std::to_string(us(wait->end)) + " us behind the answer (" +
                                  std::to_string(wait->lateness.count()) + " us of it the port's lateness), the " +
                                  "line's first byte was handed over " + std::to_string(us(landed->before)) +
                                  " to " + std::to_string(us(landed->after)) + " us behind it";
        // A first byte in the port before the wait ended is seen, whatever
        // the wait was.
        if (!found.linesCame) {
            ASSERT_TRUE(wait->end < landed->after) << "not seen: " << where;
            ++unseen;
            continue;
        }
        ASSERT_TRUE(wait->end < landed->before) << "the burst lengthened the wait: " << where;
        // The wait ended before the line came, and the machine read late.
        std::printf("[  AGAIN   ] seen, though %s\n", where.c_str());
    }
    // Every try seen although the wait ended before the line came: a link
    // that reads long past its deadline, or a machine too loaded for this.
    EXPECT_EQ(unseen, 3) << "the wait ended before the line, yet the line was seen in nearly every try";
}

} // namespace
