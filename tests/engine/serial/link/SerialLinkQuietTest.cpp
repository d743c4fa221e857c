// The wait behind the last answer sees a line whose first bit went onto the
// wire within it, although that line can only be read a character later (its
// first byte whole) and later still when the port hands bytes over in chunks
// (as USB adapters do). The far end is scripted on a pseudo-terminal: it
// answers in chunks at the line's pace, then begins a line of its own half a
// character before the wait ends, counted from the moment the link cut the
// answer, and hands that line's first chunk over when a real line would have.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/serial/Link.h"
#include "core/serial/Protocol.h"
#include "device/recognise/UserProtocolManagerService.h"
#include "device/text4720k/TextCommand.h"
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

    // Sends `text` beginning on the wire at `begin`: each chunk is handed
    // over when its last byte is whole. Answers how late the first chunk was
    // handed over against the moment it was due.
    microseconds Send(const std::string& text, Clock::time_point begin)
    {
        microseconds late{0};
        for (std::size_t done = 0; done < text.size();) {
            const std::size_t n = std::min(chunk_, text.size() - done);
            const auto due = begin + character_ * static_cast<long long>(done + n);
            SpinUntil(due);
            if (done == 0) late = std::chrono::duration_cast<microseconds>(Clock::now() - due);
            if (::write(master_, text.data() + done, n) != static_cast<ssize_t>(n)) return microseconds::max();
            done += n;
        }
        return late;
    }

private:
    microseconds character_;
    std::size_t chunk_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

class SerialLinkQuiet : public ::testing::TestWithParam<unsigned> {
protected:
    void TearDown() override
    {
        if (link_) CloseRemoteServicefromFactory(link_);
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

    TempHome home_;
    _serialagreementcluster attributes_ = text4720k::TextCommandAttributes(nullptr, nullptr);
    PlacementnewConstructor<User4720KProtocolManagerService, ProtocolManagerService> factory_{
        CreateUser4720KProtocolManagerService};
    COBJECT link_ = nullptr;
};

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

    // Several tries that placed the line in time must all see it: a try whose
    // line the machine handed over too late to be within the wait proves
    // nothing and is made again.
    int seen = 0;
    for (int tries = 0; seen < 5 && tries < 40; ++tries) {
        const std::string query = "cfg_ch_00\r\n";
        const _serialagreementcluster a = text4720k::TextCommandAttributes(nullptr, nullptr);
        protocol request(reinterpret_cast<const unsigned char*>(query.data()), 0, static_cast<int>(query.size()), &a);
        std::thread answering([&] {
            if (terminal.ReadLine()) terminal.Send(answer, Clock::now());
        });
        std::unique_ptr<protocol> reply(Link()->Submit(&request));
        answering.join();
        ASSERT_TRUE(reply);
        const Clock::time_point cut = reply->GetExchangeRecord().answerEnded;

        // The line's first bit half a character before the wait ends.
        microseconds late{0};
        std::thread owning([&] { late = terminal.Send(own, cut + quiet - c / 2); });
        const QuietRecord found = Link()->AwaitQuiet({quiet, false});
        owning.join();
        if (late > c / 4) {
            // Let the line that came too late go by before the next try.
            (void)Link()->AwaitQuiet({quiet, false});
            continue;
        }
        ASSERT_TRUE(found.linkAlive);
        ASSERT_TRUE(found.linesCame) << "a line begun " << (quiet - c / 2).count()
                                     << " us behind the answer, inside a wait of " << quiet.count() << " us";
        ++seen;
    }
    EXPECT_EQ(seen, 5) << "the machine never placed the line in time";
}

INSTANTIATE_TEST_SUITE_P(Paces, SerialLinkQuiet, ::testing::Values(9600u, 115200u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "Paced" + std::to_string(info.param);
                         });

} // namespace
