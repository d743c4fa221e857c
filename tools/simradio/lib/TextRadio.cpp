/*
 * Parses the text family's command lines out of the bytes the radio receives, and builds each
 * line's answer from a terminal state held under one mutex. Consume cuts complete lines off the
 * input buffer, keeping an unfinished line for later and remembering a trailing CR so that a LF at
 * the head of the next chunk is dropped. Each line goes to Answer, which handles the mode commands
 * and passes the rest to Query (no value) or Set (a value after the first blank). Restart, State,
 * SetState, SetOptions and SetLineEnd take the same mutex, so a test can read or change the
 * terminal between requests.
 */
#include "tools/simradio/lib/TextRadio.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// True only for a non-empty text of ASCII digits, so "" and "-1" both fail; the cast keeps isdigit
// defined for bytes above 127.
bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Pads to at least two digits: 3 gives "03", 12 gives "12" and 120 gives "120".
std::string TwoDigits(int n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

} // namespace

void TextRadioFamily::Consume(Bytes& input, std::vector<RadioExchange>& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t start = 0;
    // A CR that ended the previous chunk makes a LF at the head of this chunk part of that line,
    // so the LF is skipped and erased with the rest; "cfg_firm\r" followed by "\ncontrol\n"
    // records "cfg_firm\r" and "control\n".
    if (afterCr_ && !input.empty()) {
        if (input[0] == '\n') start = 1;
        afterCr_ = false;
    }
    std::size_t i = start;
    while (i < input.size()) {
        const std::uint8_t c = input[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;  // one past the line end
        // CR LF within one chunk ends a single line; a CR that is the chunk's last byte sets
        // afterCr_ for the next call, and a CR followed by any other byte ends its line alone.
        if (c == '\r') {
            if (end < input.size() && input[end] == '\n') ++end;
            else if (end == input.size()) afterCr_ = true;
        }
        // The command excludes the line end, while the recorded request keeps it.
        const std::string command(input.begin() + static_cast<std::ptrdiff_t>(start),
                                  input.begin() + static_cast<std::ptrdiff_t>(i));
        RadioExchange exchange;
        exchange.request.assign(input.begin() + static_cast<std::ptrdiff_t>(start),
                                input.begin() + static_cast<std::ptrdiff_t>(end));
        // A command the terminal stays silent on still yields an exchange, with an empty reply.
        if (std::optional<std::string> line = Answer(command)) {
            *line += lineEnd_;
            exchange.reply.assign(line->begin(), line->end());
        }
        out.push_back(std::move(exchange));
        start = i = end;
    }
    // Bytes after the last line end stay in input, so a later chunk can complete them.
    input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(start));
}

Bytes TextRadioFamily::UnaskedFrame()
{
    // Fixed CR LF text rather than lineEnd_, so SetLineEnd leaves it unchanged; the same holds for
    // Damage and Refusal, which also ignore the reply they are given.
    static const std::string line = "ready\r\n";
    return Bytes(line.begin(), line.end());
}

Bytes TextRadioFamily::Damage(const Bytes&)
{
    static const std::string line = "ERR\r\n";
    return Bytes(line.begin(), line.end());
}

Bytes TextRadioFamily::Refusal(const Bytes&)
{
    static const std::string line = "ERROR\r\n";
    return Bytes(line.begin(), line.end());
}

Bytes TextRadioFamily::Restart()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the mode flags change. Channels, options and the other settings survive a restart, and
    // until the next "control" Answer refuses every other command.
    state_.configMode = false;
    state_.justStarted = true;
    const std::string line = "BOOT V2.3 READY" + lineEnd_;
    return Bytes(line.begin(), line.end());
}

std::optional<std::string> TextRadioFamily::Answer(const std::string& command)
{
    // The name runs to the first blank and the value is everything after it, blanks included:
    // "cfg_hard H2 rev" gives the name "cfg_hard" and the value "H2 rev".
    const std::size_t blank = command.find(' ');
    const std::string name = command.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : command.substr(blank + 1);

    // "control" is checked before justStarted, so it is the one command a restarted terminal
    // accepts.
    if (name == "control") {
        state_.configMode = true;
        state_.justStarted = false;
        return "into config";
    }
    if (state_.justStarted) return "ERROR";
    if (name == "exitcnt") {
        const bool was = state_.configMode;
        state_.configMode = false;
        // "exitcnt" outside configuration mode changes nothing and gets no answer.
        if (!was) return std::nullopt;
        return "exit config";
    }
    // Outside configuration mode the terminal passes data through and answers
    // no command.
    if (!state_.configMode) return std::nullopt;
    // A bare name queries. Any blank, even a trailing one, makes a setting, so "cfg_ch_n " goes to
    // Set with an empty value and gets ACK ERR.
    if (blank == std::string::npos) return Query(name);
    return Set(name, value);
}

std::optional<std::string> TextRadioFamily::Query(const std::string& name)
{
    if (name == "cfg_firm") return state_.firmware;
    if (name == "srev") return state_.subFirmware;
    if (name == "cfg_sern") return state_.serialNumber;
    if (name == "cfg_hard") return state_.hardware;
    if (name == "cfg_ch_n") return "cur_ch = " + TwoDigits(state_.currentChannel);
    if (name == "cfg_ch_cnt") return TwoDigits(static_cast<int>(state_.channels.size()));
    // Options are answered by their table name, or by the number's text when the table lacks it;
    // protocol type 7 answers "7".
    if (name == "cfg_prtl") return OptionName(options_.protocolTypes, state_.protocolType);
    if (name == "cfg_sbau") return OptionName(options_.uartRates, state_.uartRate);
    if (name == "cfg_baud") return OptionName(options_.linkRates, state_.linkRate);
    // Channel n's line: with the default channels, cfg_ch_1 answers "ch_01 431.50000", while an
    // index past the list, such as cfg_ch_5, answers ERR.
    if (name.rfind("cfg_ch_", 0) == 0 && AllDigits(name.substr(7))) {
        const int n = std::atoi(name.c_str() + 7);
        if (n >= static_cast<int>(state_.channels.size())) return "ERR";
        return "ch_" + TwoDigits(n) + " " + state_.channels[static_cast<std::size_t>(n)];
    }
    return "ERR";
}

std::string TextRadioFamily::Set(const std::string& name, const std::string& value)
{
    static const std::string ok = "ACK OK";
    static const std::string err = "ACK ERR";
    // Accepts only an all-digit value that is a key of the table. With the default uart table,
    // "cfg_sbau 3" stores 3 and answers ACK OK; "cfg_sbau 2" answers ACK ERR and leaves the field
    // as it was.
    auto option = [&](const std::map<int, std::string>& table, int& field) {
        if (!AllDigits(value) || !table.count(std::atoi(value.c_str()))) return err;
        field = std::atoi(value.c_str());
        return ok;
    };
    if (name == "cfg_sern") {
        state_.serialNumber = value;
        return ok;
    }
    if (name == "cfg_hard") {
        state_.hardware = value;
        return ok;
    }
    if (name == "cfg_ch_cnt") {
        if (!AllDigits(value) || std::atoi(value.c_str()) > 99) return err;
        // Growing fills the new channels with "430.00000", and shrinking drops the highest ones; a
        // count of 1 keeps only channel 0.
        state_.channels.resize(static_cast<std::size_t>(std::atoi(value.c_str())), "430.00000");
        return ok;
    }
    if (name == "cfg_ch_n") {
        if (!AllDigits(value)) return err;
        state_.currentChannel = std::atoi(value.c_str());
        return ok;
    }
    if (name == "cfg_prtl") return option(options_.protocolTypes, state_.protocolType);
    if (name == "cfg_sbau") return option(options_.uartRates, state_.uartRate);
    if (name == "cfg_baud") return option(options_.linkRates, state_.linkRate);
    if (name.rfind("cfg_ch_", 0) == 0 && AllDigits(name.substr(7))) {
        const int n = std::atoi(name.c_str() + 7);
        // A channel beyond the current count can't be set, so the count has to grow first through
        // cfg_ch_cnt.
        if (n >= static_cast<int>(state_.channels.size()) || value.empty()) return err;
        state_.channels[static_cast<std::size_t>(n)] = value;
        return ok;
    }
    return err;
}

std::string TextRadioFamily::OptionName(const std::map<int, std::string>& table, int number)
{
    auto it = table.find(number);
    return it == table.end() ? std::to_string(number) : it->second;
}

void TextRadioFamily::SetLineEnd(std::string end)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lineEnd_ = std::move(end);
}

// Returns a copy; a caller edits it and writes it back whole with SetState, as main does for
// --configured.
TextRadioState TextRadioFamily::State() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void TextRadioFamily::SetState(const TextRadioState& state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

void TextRadioFamily::SetOptions(const TextRadioOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
}

