#include "tools/simradio/lib/TextRadio.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace simradio {

namespace {

bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string TwoDigits(int n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

bool FaultAt(const std::optional<std::size_t>& at, std::size_t index)
{
    return at && (*at == index || *at == static_cast<std::size_t>(-1));
}

} // namespace

std::vector<TextAnswer> TextRadio::Receive(const std::string& bytes)
{
    std::vector<TextAnswer> answers;
    std::lock_guard<std::mutex> lock(mutex_);
    for (char c : bytes) {
        if (c == '\n' && pendingCr_) {
            // The LF of a CR LF whose line already ended at the CR.
            pendingCr_ = false;
            if (!received_.empty()) received_.back() += '\n';
            continue;
        }
        pendingCr_ = false;
        if (c != '\r' && c != '\n') {
            pending_ += c;
            continue;
        }
        const std::string command = pending_;
        pending_.clear();
        pendingCr_ = c == '\r';
        const std::size_t index = received_.size();
        received_.push_back(command + c);

        if (faults_.silentFrom && index >= *faults_.silentFrom) continue;
        std::optional<std::string> line;
        auto wrong = faults_.wrongAnswers.find(index);
        if (wrong != faults_.wrongAnswers.end()) line = wrong->second;
        else line = Answer(command);
        if (!line) continue;

        TextAnswer answer;
        if (FaultAt(faults_.garbageAt, index)) answer.bytes = faults_.garbage;
        answer.bytes += *line + "\r\n";
        if (FaultAt(faults_.lateAt, index)) answer.delayMs = faults_.lateMs;
        answer.split = FaultAt(faults_.splitAt, index);
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::optional<std::string> TextRadio::Answer(const std::string& command)
{
    const std::size_t blank = command.find(' ');
    const std::string name = command.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : command.substr(blank + 1);

    if (name == "control") {
        state_.configMode = true;
        return "into config";
    }
    if (name == "exitcnt") {
        const bool was = state_.configMode;
        state_.configMode = false;
        if (!was) return std::nullopt;
        return "exit config";
    }
    // Outside configuration mode the terminal passes data through and answers
    // no command.
    if (!state_.configMode) return std::nullopt;
    if (blank == std::string::npos) return Query(name);
    return Set(name, value);
}

std::optional<std::string> TextRadio::Query(const std::string& name)
{
    if (name == "cfg_firm") return state_.firmware;
    if (name == "srev") return state_.subFirmware;
    if (name == "cfg_sern") return state_.serialNumber;
    if (name == "cfg_hard") return state_.hardware;
    if (name == "cfg_ch_n") return "cur_ch = " + TwoDigits(state_.currentChannel);
    if (name == "cfg_ch_cnt") return TwoDigits(static_cast<int>(state_.channels.size()));
    if (name == "cfg_prtl") return OptionName(options_.protocolTypes, state_.protocolType);
    if (name == "cfg_sbau") return OptionName(options_.uartRates, state_.uartRate);
    if (name == "cfg_baud") return OptionName(options_.linkRates, state_.linkRate);
    if (name.rfind("cfg_ch_", 0) == 0 && AllDigits(name.substr(7))) {
        const int n = std::atoi(name.c_str() + 7);
        if (n >= static_cast<int>(state_.channels.size())) return "ERR";
        return "ch_" + TwoDigits(n) + " " + state_.channels[static_cast<std::size_t>(n)];
    }
    return "ERR";
}

std::string TextRadio::Set(const std::string& name, const std::string& value)
{
    static const std::string ok = "ACK OK";
    static const std::string err = "ACK ERR";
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
        if (n >= static_cast<int>(state_.channels.size()) || value.empty()) return err;
        state_.channels[static_cast<std::size_t>(n)] = value;
        return ok;
    }
    return err;
}

std::string TextRadio::OptionName(const std::map<int, std::string>& table, int number)
{
    auto it = table.find(number);
    return it == table.end() ? std::to_string(number) : it->second;
}

std::vector<std::string> TextRadio::ReceivedLines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

TextRadioState TextRadio::State() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void TextRadio::SetState(const TextRadioState& state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

void TextRadio::SetFaults(const TextRadioFaults& faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
}

void TextRadio::SetOptions(const TextRadioOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    options_ = options;
}

} // namespace simradio
