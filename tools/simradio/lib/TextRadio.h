#pragma once
// The text family of the simulated radio: a terminal configured with short
// text commands, one command a line (ended by CR, LF or CR LF), answered by
// one line ending with CR LF.
//
// The terminal only answers while it is in configuration mode ("control"
// enters it, "exitcnt" leaves it); the mode belongs to the terminal, not to
// the port, so it survives the port being closed and reopened. Option
// settings (protocol type, serial baud, air baud) are kept as option numbers
// and reported by name through tables that the test gives.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace simradio {

// What the terminal holds. Channel frequencies are MHz texts as the terminal
// reports them.
struct TextRadioState {
    std::string firmware = "V1.05";
    std::string subFirmware = "S2.10";
    std::string serialNumber = "SN000001";
    std::string hardware = "H1.0";
    int currentChannel = 0;
    std::vector<std::string> channels{"430.12500", "431.50000", "432.00000"};
    int protocolType = 1;
    int uartRate = 5;
    int linkRate = 3;
    bool configMode = false;
};

// Option number -> name, per setting.
struct TextRadioOptions {
    std::map<int, std::string> protocolTypes{{1, "TRANSPARENT"}, {2, "PACKET"}};
    std::map<int, std::string> uartRates{{1, "9600"}, {3, "38400"}, {5, "115200"}};
    std::map<int, std::string> linkRates{{1, "4800"}, {3, "9600"}, {4, "19200"}};
};

// How one answer leaves the terminal.
struct TextAnswer {
    std::string bytes;        // the whole answer, line end included
    unsigned delayMs = 0;     // wait this long before sending
    bool split = false;       // send in small pieces with short pauses
};

// Faults, counted by the commands received (0 is the first command line).
struct TextRadioFaults {
    std::optional<std::size_t> silentFrom;        // no answer from this command on
    std::optional<std::size_t> lateAt;            // this command's answer comes late
    unsigned lateMs = 0;
    std::optional<std::size_t> garbageAt;         // bytes of noise before this command's answer
    std::string garbage = std::string("\x01\x7f\xfe", 3);
    std::optional<std::size_t> splitAt;           // this command's answer is split (npos: every answer)
    std::map<std::size_t, std::string> wrongAnswers;  // command -> answer line sent instead (without CR LF)
};

class TextRadio {
public:
    TextRadio() = default;
    explicit TextRadio(TextRadioOptions options) : options_(std::move(options)) {}

    // Takes received bytes; answers what to send back, one entry per complete
    // command line, in order.
    std::vector<TextAnswer> Receive(const std::string& bytes);

    // Every command line received so far, with its own line end ("\r\n", "\r"
    // or "\n"), in order.
    std::vector<std::string> ReceivedLines() const;

    TextRadioState State() const;
    void SetState(const TextRadioState& state);
    void SetFaults(const TextRadioFaults& faults);
    void SetOptions(const TextRadioOptions& options);

private:
    // The answer line (without CR LF) the terminal gives to one command line
    // (without its line end); nothing when it stays silent. Changes the state
    // as the command says.
    std::optional<std::string> Answer(const std::string& command);
    std::optional<std::string> Query(const std::string& name);
    std::string Set(const std::string& name, const std::string& value);
    static std::string OptionName(const std::map<int, std::string>& table, int number);

    mutable std::mutex mutex_;
    TextRadioOptions options_;
    TextRadioState state_;
    TextRadioFaults faults_;
    std::string pending_;        // bytes of an unfinished command line
    bool pendingCr_ = false;     // the last line ended with CR; a LF now belongs to it
    std::vector<std::string> received_;
};

} // namespace simradio
