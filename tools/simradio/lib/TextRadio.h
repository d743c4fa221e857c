#pragma once
// The text family of the simulated radio: a terminal configured with short
// text commands, one command a line (ended by CR, LF or CR LF), each answered
// by one line ending with CR LF.
//
// The terminal only answers while it is in configuration mode ("control"
// enters it, "exitcnt" leaves it); the mode belongs to the terminal, not to
// the port, so it survives the port being closed and reopened. A terminal
// that has just started is out of configuration mode and refuses every
// command but "control" with ERROR. Option
// settings (protocol type, serial baud, air baud) are kept as option numbers
// and reported by name through tables that the test gives.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/simradio/lib/RadioFamily.h"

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
    bool justStarted = false;   // restarted, and no "control" since
};

// Option number -> name, per setting.
struct TextRadioOptions {
    std::map<int, std::string> protocolTypes{{1, "TRANSPARENT"}, {2, "PACKET"}};
    std::map<int, std::string> uartRates{{1, "9600"}, {3, "38400"}, {5, "115200"}};
    std::map<int, std::string> linkRates{{1, "4800"}, {3, "9600"}, {4, "19200"}};
};

class TextRadioFamily : public IRadioFamily {
public:
    TextRadioFamily() = default;
    explicit TextRadioFamily(TextRadioOptions options) : options_(std::move(options)) {}

    std::string Name() const override { return "text"; }
    // Takes every complete command line off `input`; the request recorded is
    // the line with its own line end ("\r\n", "\r" or "\n"). A LF that follows
    // a line already ended by CR belongs to that line and is dropped.
    void Consume(Bytes& input, std::vector<RadioExchange>& out) override;
    // A line the terminal sends by itself.
    Bytes UnaskedFrame() override;
    // A wrong answer: a line that holds none of the awaited texts.
    Bytes Damage(const Bytes& reply) override;
    // "ERROR": the terminal refuses the command.
    Bytes Refusal(const Bytes& reply) override;
    // "BOOT V2.3 READY": the terminal is up again, out of configuration mode.
    Bytes Restart() override;

    // What ends every answer line ("\r\n" unless set; a terminal may end
    // them with "\n" alone).
    void SetLineEnd(std::string end);

    TextRadioState State() const;
    void SetState(const TextRadioState& state);
    void SetOptions(const TextRadioOptions& options);

private:
    // The answer line (without CR LF) to one command line (without its line
    // end); nothing when the terminal stays silent. Changes the state as the
    // command says.
    std::optional<std::string> Answer(const std::string& command);
    std::optional<std::string> Query(const std::string& name);
    std::string Set(const std::string& name, const std::string& value);
    static std::string OptionName(const std::map<int, std::string>& table, int number);

    mutable std::mutex mutex_;
    TextRadioOptions options_;
    TextRadioState state_;
    bool afterCr_ = false;   // the last line ended with CR
    std::string lineEnd_ = "\r\n";
};
