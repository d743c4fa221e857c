// Read-all and write-all of both radio families (the byte-frame radio and the
// 4720K terminal) against the simulated radio, its line paced at 9600 and at
// 115200 baud, through the program's real road (data model, controller, link
// client, link, recogniser). Prints how long each exchange took against the
// time its bytes need on the wire at that rate.
//
// The simulated radio paces the line both ways, as a real one: a request
// counts as arrived once its bytes would have crossed the line, and its answer
// goes out at the line's pace from then. The measured time is therefore what
// the exchange takes on a real line at that rate, the program's own waiting
// included. A ratio of 1.00 means no time is spent beyond the bytes on the
// wire.
//
// The 4720K terminal's commands open the link before and close it after each
// command, as its page does; the opening is not counted, the command is (from
// its commit to its final report). Each of its reads and writes ends with the
// wait behind its last answer, which the link logs with its parts: what the
// README states (the quiet time), and the character and the port's lateness
// the wait goes on beyond it. The benchmark reads that line back and prints
// the time taken against the wire time and the stated wait together.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "core/serial/Log.h"
#include "device/record/DeviceData.h"
#include "engine/device/byteframe/RadioSession.h"
#include "engine/serial/link/QuietWaitLog.h"
#include "support/TempHome.h"
#include "tools/simradio/lib/TextRadio.h"

using namespace radiosession;

namespace {

struct Figures {
    double measuredMs = 0;
    double wireMs = 0;   // requests and answers
    std::size_t requestBytes = 0;
    std::size_t replyBytes = 0;
    double statedWaitMs = 0;   // the quiet times of the waits behind the last answer
    double beyondMs = 0;       // what those waits went on beyond their quiet time
    double characterMs = 0;    // of that: the character
    double latenessMs = 0;     // of that: the port's lateness
    double overrunMs = 0;      // the longest any of those waits ended after the end it computed
};

// The waits behind the last answer that the link logged as they ended, and
// how long after the end each computed that was.
struct LoggedWait {
    QuietWaitLine wait;
    std::chrono::microseconds overrun{0};
};
std::mutex gWaitsMutex;
std::vector<LoggedWait> gWaits;

void KeepWaits(const std::string&, const std::string& text)
{
    const auto now = std::chrono::steady_clock::now();
    if (auto wait = ParseQuietWait(text))
        gWaits.push_back({*wait, std::chrono::duration_cast<std::chrono::microseconds>(now - wait->end)});
}

std::vector<LoggedWait> TakeWaits()
{
    std::lock_guard<std::mutex> g(gWaitsMutex);
    std::vector<LoggedWait> waits;
    waits.swap(gWaits);
    return waits;
}

double Ms(std::chrono::microseconds us) { return static_cast<double>(us.count()) / 1000.0; }

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double WireMs(std::size_t bytes, unsigned baud) { return static_cast<double>(bytes) * 10.0 * 1000.0 / baud; }

// Runs the script once; false when the exchange did not succeed.
bool Measure(RadioSession& session, const std::string& script, int code, unsigned baud, Figures& out)
{
    const std::size_t before = session.Radio().Received().size();
    TakeWaits();
    const auto start = std::chrono::steady_clock::now();
    const std::intptr_t result = session.Run(script, code);
    const auto end = std::chrono::steady_clock::now();
    if (result != 1) return false;
    for (const LoggedWait& logged : TakeWaits()) {
        const QuietWaitLine& wait = logged.wait;
        out.statedWaitMs += Ms(wait.quiet);
        out.beyondMs += Ms(wait.until - wait.quiet);
        out.characterMs += Ms(wait.character);
        out.latenessMs += Ms(wait.lateness);
        out.overrunMs = std::max(out.overrunMs, Ms(logged.overrun));
    }
    const std::vector<RadioExchange> received = session.Radio().Received();
    for (std::size_t i = before; i < received.size(); ++i) {
        out.requestBytes += received[i].request.size();
        out.replyBytes += received[i].reply.size();
    }
    out.measuredMs = std::chrono::duration<double, std::milli>(end - start).count();
    out.wireMs = WireMs(out.requestBytes + out.replyBytes, baud);
    return true;
}

std::string WriteScript()
{
    return Items({
        "OnWriteAll",
        Section({"OnSetPersonality", "2", "3", "5", "4", "1", "1"}), "10",
        Section({"OnSetChannelList", "4", "410000000", "410000000", "1", "420000000", "420000000", "1", "430000000",
                 "430000000", "0", "440000000", "440000000", "1"}), "11",
        Section({"OnSetCurrentChannel", "1", "3"}), "12",
        Section({"OnSetBaseInfo", "MODEL", "SN", "H1.0", "410", "470"}), "13",
        Section({"OnSetPowerManagent", "11.5", "12.0"}), "23",
        Section({"OnSetCallSign", "CALL", "10"}), "33",
        Section({"OnSetNetworkParameter", "1", "2101", "10.0.0.1", "MP", "user", "pw", "apn", "agent"}), "28",
    });
}

std::string TextWriteScript()
{
    return Items({
        "OnWriteAll_QV_KT4720K",
        Section({"OnSetBaseInfo", "SN42", "H2.0"}), "13",
        Section({"OnSetChannelList", "3", "430125000", "431500000", "432000000"}), "11",
        Section({"OnSetCurrentChannel", "1"}), "12",
        Section({"OnSetPersonality", "2", "3", "4"}), "10",
    });
}

// A family as the benchmark drives it.
struct Family {
    const char* name;
    int edition;             // of the data model
    bool closesItsLink;      // every command closes the link at its end
    std::string read;
    std::string write;
    std::unique_ptr<IRadioFamily> (*make)();
};

std::unique_ptr<IRadioFamily> MakeByteRadio() { return std::make_unique<ByteFrameFamily>(); }
std::unique_ptr<IRadioFamily> MakeTerminal()
{
    auto terminal = std::make_unique<TextRadioFamily>();
    TextRadioState state;
    state.configMode = true;
    terminal->SetState(state);
    return terminal;
}

// Opens the link unless it is open; a command that closed it may still be on
// its way out.
bool EnsureConnected(RadioSession& session, unsigned baud)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    if (session.Controller().IsConnected()) return true;
    while (std::chrono::steady_clock::now() < deadline) {
        if (session.Connect(baud) == 1) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Waits until a command that closes its link has done so.
void WaitClosed(RadioSession& session)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (session.Controller().IsConnected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// The session's end: a terminal's session leaves its link's worker behind
// each command; it stops with the controller.
void EndSession(RadioSession& session, const Family& family)
{
    if (!family.closesItsLink) return;
    WaitClosed(session);
    session.Model().SetEdition(-1);
    session.Controller().BeginShutdown();
}

// The machine's floor for one request/reply exchange: the median time of a
// ten-byte echo over a bare pseudo-terminal pair (a thread answering on the
// other end), with an idle millisecond between echoes as between exchanges.
// Each echo crosses the pseudo-terminal twice and wakes two threads; an
// exchange through the program crosses twice and wakes three.
double PtyEchoUs()
{
    int master = -1;
    int slave = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return -1;
    std::thread echo([master] {
        unsigned char b[64];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, -1) <= 0) return;
            const ssize_t n = ::read(master, b, sizeof b);
            if (n <= 0 || b[0] == 'q') return;
            if (::write(master, b, static_cast<std::size_t>(n)) != n) return;
        }
    });
    std::vector<double> us;
    unsigned char b[64];
    for (int i = 0; i < 400; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = std::chrono::steady_clock::now();
        if (::write(slave, "0123456789", 10) != 10) break;
        ssize_t got = 0;
        while (got < 10) {
            pollfd p{slave, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::read(slave, b, sizeof b);
            if (n <= 0) break;
            got += n;
        }
        if (got < 10) break;
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    (void)!::write(slave, "q", 1);
    echo.join();
    ::close(master);
    ::close(slave);
    if (us.empty()) return -1;
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
    TempHome home;   // the program folder for the log
    SetLogSink([](const std::string& tag, const std::string& text) {
        // Under the log's lock, which TakeWaits never holds: no order to keep.
        std::lock_guard<std::mutex> g(gWaitsMutex);
        KeepWaits(tag, text);
    });

    // A model with every section: base information, call sign and network.
    unsigned char* editable = g_DeviceData.Capabilities.EditableFlags;
    for (int i : {kEditModelName, kEditProductSN, kEditHardware, kEditMinFrequency, kEditMaxFrequency, kEditNetwork,
                  kEditCallSign})
        editable[i] = 1;
    std::fill(g_DeviceData.Capabilities.NetworkFieldFlags,
              g_DeviceData.Capabilities.NetworkFieldFlags + kNetworkFieldFlagCount, 1);

    const Family families[] = {
        {"byte-frame", -1, false, Items({"OnReadAll", "5", "6", "7", "8", "22", "27", "32"}), WriteScript(),
         &MakeByteRadio},
        {"4720K", 9, true, Items({"OnReadAll_QV_KT4720K", "5", "6", "8"}), TextWriteScript(), &MakeTerminal},
    };
    const double floorUs = PtyEchoUs();

    std::printf("%-10s %-10s %7s %6s %10s %10s %12s %10s %7s %7s %7s %9s %7s\n", "family", "exchange", "baud",
                "rounds", "req bytes", "rep bytes", "measured ms", "wire ms", "ratio", "median", "best", "extra us",
                "x floor");
    bool ok = true;
    for (const Family& family : families) {
        for (unsigned baud : {9600u, 115200u}) {
            RadioSession session(family.make(), family.edition);
            if (!session.StartRadio()) {
                std::perror("simulated radio");
                return 1;
            }
            session.Radio().SetPacingBaud(baud);
            struct Job {
                const char* name;
                const std::string* script;
                int code;
            };
            for (const Job& job : {Job{"read-all", &family.read, 4}, Job{"write-all", &family.write, 9}}) {
                Figures total;
                std::size_t exchanges = 0;
                std::vector<double> ratios;
                std::vector<double> waitRatios;   // against the wire time and the stated wait
                std::vector<double> stated;
                std::vector<double> beyond;
                std::vector<double> lateness;
                std::vector<double> overrun;
                for (int r = 0; r < rounds && ok; ++r) {
                    if (!EnsureConnected(session, baud)) {
                        std::fprintf(stderr, "%s: connect at %u baud failed\n", family.name, baud);
                        return 1;
                    }
                    const std::size_t before = session.Radio().Received().size();
                    Figures one;
                    ok = Measure(session, *job.script, job.code, baud, one);
                    exchanges += session.Radio().Received().size() - before;
                    if (family.closesItsLink) WaitClosed(session);
                    ratios.push_back(one.measuredMs / one.wireMs);
                    waitRatios.push_back(one.measuredMs / (one.wireMs + one.statedWaitMs));
                    stated.push_back(one.statedWaitMs);
                    beyond.push_back(one.beyondMs);
                    lateness.push_back(one.latenessMs);
                    overrun.push_back(one.overrunMs);
                    total.measuredMs += one.measuredMs;
                    total.requestBytes += one.requestBytes;
                    total.replyBytes += one.replyBytes;
                    total.statedWaitMs += one.statedWaitMs;
                }
                if (!ok) {
                    std::fprintf(stderr, "%s %s at %u baud failed\n", family.name, job.name, baud);
                    break;
                }
                const double wire = WireMs(total.requestBytes + total.replyBytes, baud);
                const double ratio = total.measuredMs / wire;
                // Time beyond the wire per request/reply exchange, against the
                // machine's floor for one exchange.
                const double extraUs =
                    exchanges ? (total.measuredMs - wire) * 1000.0 / static_cast<double>(exchanges) : 0;
                std::string each;
                for (double r : ratios) each += " " + std::to_string(r).substr(0, 5);
                std::sort(ratios.begin(), ratios.end());
                std::printf("%-10s %-10s %7u %6d %10zu %10zu %12.1f %10.1f %7.3f %7.3f %7.3f %9.1f %7.2f\n",
                            family.name, job.name, baud, rounds, total.requestBytes, total.replyBytes,
                            total.measuredMs, wire, ratio, ratios[ratios.size() / 2], ratios.front(), extraUs,
                            floorUs > 0 ? extraUs / floorUs : 0.0);
                std::printf("%-10s %-10s %7s rounds:%s\n", "", "", "", each.c_str());
                if (total.statedWaitMs > 0) {
                    std::printf("%-10s %-10s %7s wait behind the last answer (medians of rounds): stated %.1f ms,"
                                " beyond it %.2f ms (of that the port's lateness %.2f ms), ended late by %.2f ms"
                                " (at most %.2f ms)\n",
                                "", "", "", Median(stated), Median(beyond), Median(lateness), Median(overrun),
                                *std::max_element(overrun.begin(), overrun.end()));
                    std::printf("%-10s %-10s %7s measured / (wire + stated wait) %.3f, median %.3f, best %.3f\n", "",
                                "", "", total.measuredMs / (wire + total.statedWaitMs), Median(waitRatios),
                                *std::min_element(waitRatios.begin(), waitRatios.end()));
                }
            }
            EndSession(session, family);
            if (!ok) break;
        }
        if (!ok) break;
    }
    // The program's own share: the same exchanges with an unpaced radio.
    for (const Family& family : families) {
        if (!ok) break;
        RadioSession session(family.make(), family.edition);
        if (!session.StartRadio()) break;
        std::size_t exchanges = 0;
        double ms = 0;
        std::vector<double> perExchangeUs;   // one figure a script run
        for (int r = 0; r < rounds && ok; ++r) {
            for (const std::string* script : {&family.read, &family.write}) {
                if (!EnsureConnected(session, 115200)) {
                    ok = false;
                    break;
                }
                const std::size_t before = session.Radio().Received().size();
                const auto start = std::chrono::steady_clock::now();
                ok = session.Run(*script, script == &family.read ? 4 : 9) == 1;
                const double runMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                const std::size_t count = session.Radio().Received().size() - before;
                ms += runMs;
                exchanges += count;
                if (count) perExchangeUs.push_back(runMs * 1000.0 / static_cast<double>(count));
                if (family.closesItsLink) WaitClosed(session);
                if (!ok) break;
            }
        }
        EndSession(session, family);
        if (ok && exchanges) {
            std::sort(perExchangeUs.begin(), perExchangeUs.end());
            const double average = ms * 1000.0 / static_cast<double>(exchanges);
            const double median = perExchangeUs[perExchangeUs.size() / 2];
            std::printf("%s, unpaced radio: %zu request/reply exchanges, %.1f us each on average (%.2f x floor),"
                        " median of runs %.1f us (%.2f x floor)\n",
                        family.name, exchanges, average, floorUs > 0 ? average / floorUs : 0.0, median,
                        floorUs > 0 ? median / floorUs : 0.0);
        }
    }
    std::printf("machine floor: echo over a bare pseudo-terminal %.1f us (median)\n", floorUs);
    std::printf("the simulated radio paces the line both ways: requests arrive and answers go out at its rate\n"
                "ratio = measured / wire time of all bytes exchanged, requests and answers (all rounds; median and"
                " best of single rounds); goal <= 1.05 at 9600, plus for the 4720K its wait behind the last\n"
                "answer of a read or write (about 14 to 18 ms at 9600, 6 to 7.5 %% of its wire time): the 4720K's"
                " measured / (wire + stated wait) <= 1.03 at 9600\n"
                "extra us = (measured - wire) per request/reply exchange; x floor = extra / machine floor;"
                " goal <= 1.5 at 115200\n");
    return ok ? 0 : 1;
}
