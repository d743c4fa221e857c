// pelorn-simradio: a simulated radio on a pseudo-terminal for trying the
// program without a radio. Prints the port path to connect to, then every
// request it receives, until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/link/FrameLogMask.h"
#include "tools/simradio/lib/ByteFrames.h"
#include "tools/simradio/lib/SimRadio.h"
#include "tools/simradio/lib/TextRadio.h"

namespace {
// Set by the signal handler and polled by the print loop, which sees it within about 200 ms, the
// longest wait for requests.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

void Usage()
{
    std::fprintf(stderr,
                 "usage: pelorn-simradio [options]\n"
                 "  --family NAME        protocol family: byte or text (default: byte)\n"
                 "  --baud RATE          pace the line both ways at RATE baud: requests arrive\n"
                 "                       and answers go out at its pace (default: at once)\n"
                 "  --turnaround MS      answer MS milliseconds after a request came in; MIN:MAX\n"
                 "                       draws each turnaround from MIN to MAX (a fixed seed)\n"
                 "  --silent-from N      answer nothing from request N on\n"
                 "  --silent N           never answer request N (its answer is lost)\n"
                 "  --bad-check N        damage the check byte of answer N\n"
                 "  --garbage N          send noise before answer N\n"
                 "  --split              send every answer one byte at a time\n"
                 "  --late N:MS          send answer N after MS milliseconds\n"
                 "  --unasked N          send a frame of its own after answer N\n"
                 "  --unasked-cut N      begin a frame of its own right behind answer N and\n"
                 "                       send its rest just before the next answer\n"
                 "  --bad-length N       damage the length field of answer N (read replies)\n"
                 "  --hang-up N          hang up the line when request N arrives\n"
                 "  --echo               send every request back as it came, before its answer\n"
                 "  --repeat N           send the answer before N again right before answer N\n"
                 "  --refuse N           refuse request N (text: ERROR) instead of answering it\n"
                 "  --own-line N         send a status line (EVT) right before answer N\n"
                 "  --long-run N         send 5000 bytes without a line end before answer N\n"
                 "  --long-item N        let an item of answer N claim more bytes than the\n"
                 "                       frame holds (read replies)\n"
                 "  --lose-byte N        drop the byte in the middle of answer N\n"
                 "  --line-ahead N:GAP_US[:TEXT]\n"
                 "                       send a line of its own (TEXT; default: ACK OK for text,\n"
                 "                       the unasked frame for byte) where answer N would begin,\n"
                 "                       and answer N GAP_US microseconds after that line\n"
                 "  --line-early N[:TEXT] send that line of its own as soon as request N is in,\n"
                 "                       and answer N at its usual time\n"
                 "  --restart N:MS       restart on request N: answer nothing, stay silent for MS\n"
                 "                       milliseconds, then send the start-up banner (text: the\n"
                 "                       terminal then refuses all but control)\n"
                 "  --refusal TEXT       the line --refuse answers with (text: ERROR), such\n"
                 "                       as \"ERROR: 3\"\n"
                 "  --chatter MS         send a status line (EVT ALIVE) by itself every MS\n"
                 "                       milliseconds, between answers\n"
                 "  --lf                 end every answer line with LF alone (text)\n"
                 "  --configured         start in configuration mode (text)\n");
}

// Accepts only a whole decimal text from 0 to 1000000000 and otherwise exits with status 2. An
// empty text reads as 0, since strtol then leaves end on the terminating NUL.
int Number(const char* text)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < 0 || v > 1000000000) {
        std::fprintf(stderr, "pelorn-simradio: not a number: %s\n", text);
        std::exit(2);
    }
    return static_cast<int>(v);
}

// "A:B" or "A:B:REST" (`rest` taking everything after the second colon); exits
// with the usage when the text has fewer parts than `least`.
std::vector<std::string> Parts(const std::string& text, std::size_t least, std::size_t most)
{
    // Splits at the first most-1 colons only. With most 3, "5:200:ACK OK" gives "5", "200" and
    // "ACK OK"; with most 2, "5:200:x" gives "5" and "200:x", which Number then rejects.
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (parts.size() + 1 < most) {
        const std::size_t colon = text.find(':', from);
        if (colon == std::string::npos) break;
        parts.push_back(text.substr(from, colon - from));
        from = colon + 1;
    }
    parts.push_back(text.substr(from));
    if (parts.size() < least) {
        Usage();
        std::exit(2);
    }
    return parts;
}

// Used for --refusal and for a TEXT given to --line-ahead or --line-early, which always end in CR
// LF; only the default ACK OK line follows --lf.
Bytes Line(const std::string& text, bool lfAlone = false)
{
    const std::string line = text + (lfAlone ? "\n" : "\r\n");
    return Bytes(line.begin(), line.end());
}
} // namespace

int main(int argc, char** argv)
{
    std::string family = "byte";
    unsigned baud = 0;
    std::vector<FaultRule> faults;
    Bytes refusal;
    unsigned chatterMs = 0;
    bool lfAlone = false;
    bool configured = false;
    unsigned turnaroundMin = 0;
    unsigned turnaroundMax = 0;
    // Options apply in any order, because --lf, --configured and --refusal are only recorded here
    // and take effect once every argument has been read.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument as this option's value; a missing value prints the usage and
        // exits with 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // Each option naming a request N makes a rule for that request alone (first and last both
        // N); --split and --echo apply from request 1 on, and --silent-from from N on.
        if (arg == "--family") family = value();
        else if (arg == "--baud") baud = static_cast<unsigned>(Number(value()));
        else if (arg == "--silent-from") faults.push_back({SimFault::Silence, Number(value()), INT_MAX, 0, {}});
        else if (arg == "--silent") { int n = Number(value()); faults.push_back({SimFault::Silence, n, n, 0, {}}); }
        else if (arg == "--bad-check") { int n = Number(value()); faults.push_back({SimFault::BadCheck, n, n, 0, {}}); }
        else if (arg == "--garbage") { int n = Number(value()); faults.push_back({SimFault::Garbage, n, n, 0, {}}); }
        else if (arg == "--split") faults.push_back({SimFault::SplitBytes, 1, INT_MAX, 0, {}});
        else if (arg == "--unasked") { int n = Number(value()); faults.push_back({SimFault::Unasked, n, n, 0, {}}); }
        else if (arg == "--hang-up") { int n = Number(value()); faults.push_back({SimFault::HangUp, n, n, 0, {}}); }
        else if (arg == "--unasked-cut") { int n = Number(value()); faults.push_back({SimFault::UnaskedCut, n, n, 0, {}}); }
        else if (arg == "--bad-length") { int n = Number(value()); faults.push_back({SimFault::BadLength, n, n, 0, {}}); }
        else if (arg == "--echo") faults.push_back({SimFault::Echo, 1, INT_MAX, 0, {}});
        else if (arg == "--repeat") { int n = Number(value()); faults.push_back({SimFault::Repeat, n, n, 0, {}}); }
        else if (arg == "--refuse") { int n = Number(value()); faults.push_back({SimFault::Refuse, n, n, 0, {}}); }
        else if (arg == "--own-line") {
            // --own-line and --long-run are Garbage rules whose bytes replace the default noise: a
            // status line, or 5000 'x' bytes with no line end.
            int n = Number(value());
            const std::string line = "EVT\r\n";
            faults.push_back({SimFault::Garbage, n, n, 0, Bytes(line.begin(), line.end())});
        } else if (arg == "--long-run") {
            int n = Number(value());
            faults.push_back({SimFault::Garbage, n, n, 0, Bytes(5000, 'x')});
        }
        else if (arg == "--long-item") { int n = Number(value()); faults.push_back({SimFault::LongItem, n, n, 0, {}}); }
        else if (arg == "--lose-byte") { int n = Number(value()); faults.push_back({SimFault::LoseByte, n, n, 0, {}}); }
        else if (arg == "--refusal") refusal = Line(value());
        else if (arg == "--chatter") chatterMs = static_cast<unsigned>(Number(value()));
        else if (arg == "--lf") lfAlone = true;
        else if (arg == "--configured") configured = true;
        else if (arg == "--turnaround") {
            // One number gives a fixed turnaround, so 50 becomes 50 to 50; MIN:MAX, such as 20:80,
            // draws a value for each request.
            const auto parts = Parts(value(), 1, 2);
            turnaroundMin = static_cast<unsigned>(Number(parts[0].c_str()));
            turnaroundMax = parts.size() > 1 ? static_cast<unsigned>(Number(parts[1].c_str())) : turnaroundMin;
        } else if (arg == "--line-ahead") {
            const auto parts = Parts(value(), 2, 3);
            const int n = Number(parts[0].c_str());
            FaultRule rule{SimFault::LineAhead, n, n, 0, {}};
            rule.gapUs = static_cast<unsigned>(Number(parts[1].c_str()));
            if (parts.size() > 2) rule.bytes = Line(parts[2]);
            faults.push_back(rule);
        } else if (arg == "--line-early") {
            const auto parts = Parts(value(), 1, 2);
            const int n = Number(parts[0].c_str());
            FaultRule rule{SimFault::LineEarly, n, n, 0, {}};
            if (parts.size() > 1) rule.bytes = Line(parts[1]);
            faults.push_back(rule);
        } else if (arg == "--restart") {
            // Both parts are required: "4" alone has one part and exits with the usage.
            const auto parts = Parts(value(), 2, 2);
            const int n = Number(parts[0].c_str());
            faults.push_back({SimFault::Restart, n, n, static_cast<unsigned>(Number(parts[1].c_str())), {}});
        }
        else if (arg == "--late") {
            // Takes N:MS, so 3:500 answers request 3 500 ms late; a value without a colon returns
            // 2 after printing the usage.
            std::string v = value();
            auto colon = v.find(':');
            if (colon == std::string::npos) {
                Usage();
                return 2;
            }
            int n = Number(v.substr(0, colon).c_str());
            faults.push_back({SimFault::LateReply, n, n, static_cast<unsigned>(Number(v.substr(colon + 1).c_str())), {}});
        } else {
            // Any unknown argument ends the program with the usage, returning 0 for --help and -h.
            Usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    // MakeRadioFamily yields nothing for a name it doesn't know, and the program then exits with
    // 2.
    auto made = MakeRadioFamily(family);
    if (!made) {
        std::fprintf(stderr, "pelorn-simradio: unknown family: %s\n", family.c_str());
        return 2;
    }
    // Only the text family takes --lf, the ACK OK default and --configured. For the byte family
    // they are ignored, and a LineAhead or LineEarly rule without TEXT keeps empty bytes, which
    // SimRadio replaces with the family's unasked frame.
    if (auto* text = dynamic_cast<TextRadioFamily*>(made.get())) {
        if (lfAlone) text->SetLineEnd("\n");
        // The line a read or write awaits, arriving ahead of its answer.
        for (FaultRule& f : faults) {
            // Filled in after parsing, so the line's end follows --lf wherever that option stood.
            if ((f.kind == SimFault::LineAhead || f.kind == SimFault::LineEarly) && f.bytes.empty())
                f.bytes = Line("ACK OK", lfAlone);
        }
        if (configured) {
            // Copied, edited and written back whole, so only configMode changes.
            TextRadioState state = text->State();
            state.configMode = true;
            text->SetState(state);
        }
    }
    SimRadio radio(std::move(made));
    radio.SetPacingBaud(baud);
    radio.SetTurnaround(turnaroundMin, turnaroundMax);
    // Each rule is a copy, so setting its refusal bytes leaves faults as it is; every Refuse rule
    // gets the --refusal line, whether that option came before or after it.
    for (FaultRule f : faults) {
        if (f.kind == SimFault::Refuse && !refusal.empty()) f.bytes = refusal;
        radio.AddFault(f);
    }
    if (chatterMs > 0) {
        const std::string line = "EVT ALIVE\r\n";
        radio.SetChatter(Bytes(line.begin(), line.end()), chatterMs);
    }
    // Start sets errno when no pair opens, and strerror reports that here.
    if (!radio.Start()) {
        std::fprintf(stderr, "pelorn-simradio: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // The handlers are installed only after the pair is open; the path is printed and flushed so a
    // script reading stdout can connect at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("%s\n", radio.Path().c_str());
    std::fflush(stdout);

    std::size_t shown = 0;
    // Runs until SIGINT or SIGTERM, or until the radio reports it has hung up; Stop follows either
    // way.
    while (!gStop && !radio.IsHungUp()) {
        // The result is ignored: after each wait of at most 200 ms the loop prints whatever
        // Received holds beyond what it has shown.
        radio.WaitForRequests(shown + 1, std::chrono::milliseconds(200));
        const auto received = radio.Received();
        // shown counts the requests printed so far and numbers them from 1, as fault rules count
        // requests, so a printed N is the N to give --silent and the other options.
        for (; shown < received.size(); ++shown) {
            const RadioExchange& e = received[shown];
            // The mask works on a copy, so the recorded request stays as it arrived; an exchange
            // whose valid flag is false is printed with "(refused)".
            Bytes shownBytes = e.request;
            MaskFrameForLog(shownBytes);   // the server password stays off the screen
            std::printf("%zu %s%s\n", shown + 1, e.valid ? "" : "(refused) ", simframe::Hex(shownBytes).c_str());
        }
        std::fflush(stdout);
    }
    radio.Stop();
    return 0;
}
