#include "pages/ParameterFile.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/app/TextTokenizer.h"
#include "core/serial/LineFile.h"
#include "core/serial/Log.h"
#include "core/serial/StoreFactory.h"
#include "device/link/FrameLogMask.h"

namespace {

using V = ParameterFileVariant;

std::string Text(const std::string& value)
{
    std::string out = value;
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

std::string Line(const char* keyword, const std::string& value) { return std::string(keyword) + " " + Text(value); }
std::string Line(const char* keyword, long long value) { return std::string(keyword) + " " + std::to_string(value); }
// Frequencies and other 32-bit fields go out as signed 32-bit numbers.
long long Signed32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

bool Flag(const ModelCapabilities& caps, int index) { return caps.EditableFlags[index] == 1; }

// A value list after the keyword; a missing value reads as empty text.
struct Values {
    std::vector<std::string> items;
    const std::string& operator[](std::size_t i) const
    {
        static const std::string empty;
        return i < items.size() ? items[i] : empty;
    }
};

} // namespace

bool IsParameterFileNumber(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0, end = text.size();
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    if (i == end) return text.empty();  // a missing value reads as 0; blanks alone are no number
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i == end) return false;
    long long value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    return negative || value <= INT_MAX;
}

std::int32_t ParameterFileNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<std::int32_t>(value);
}

std::vector<std::string> FormatParameterFile(ParameterFileVariant variant, const DeviceParameters& p,
                                             const ModelCapabilities& caps)
{
    std::vector<std::string> lines;
    const long long count = static_cast<long long>(p.ChannelList.size());
    if (variant == V::Terminal) {
        lines.push_back(Line("Firmware", p.Firmware));
        lines.push_back(Line("SubFirmware", p.SubFirmware));
        lines.push_back(Line("ProductSerialNumber", p.ProductSerialNumber));
        lines.push_back(Line("Hardware", p.Hardware));
        lines.push_back(Line("ChannelSum", count));
        // Each channel goes out under its place in the list, which is what the
        // reader takes the number for: an entry's own Index may be unset (0).
        for (std::size_t i = 0; i < p.ChannelList.size(); ++i) {
            const ChannelEntry& c = p.ChannelList[i];
            lines.push_back("Channel " + std::to_string(i) + " " + std::to_string(Signed32(c.TxFrequency)));
        }
        lines.push_back(Line("CurrentChannel", p.CurrentChannel));
        lines.push_back(Line("ProtocolType", p.ProtocolType));
        lines.push_back(Line("LinkRate", p.LinkRate));
        lines.push_back(Line("UartRate", p.UartRate));
        return lines;
    }
    lines.push_back(Line("ModelName", p.ModelName));
    lines.push_back(Line("Firmware", p.Firmware));
    lines.push_back(Line("ProductSerialNumber", p.ProductSerialNumber));
    lines.push_back(Line("Hardware", p.Hardware));
    lines.push_back(Line("MinFrequency", p.MinFrequency));
    lines.push_back(Line("MaxFrequency", p.MaxFrequency));
    lines.push_back(Line("ChannelSum", count));
    for (std::size_t i = 0; i < p.ChannelList.size(); ++i) {
        const ChannelEntry& c = p.ChannelList[i];
        lines.push_back("Channel " + std::to_string(i) + " " + std::to_string(Signed32(c.TxFrequency)) + " " +
                        std::to_string(Signed32(c.RxFrequency)) + " " + std::to_string(c.Bandwidth));
    }
    lines.push_back(Line("CurrentChannel", p.CurrentChannel));
    lines.push_back(Line("ProtocolType", p.ProtocolType));
    lines.push_back(Line("LinkRate", p.LinkRate));
    lines.push_back(Line("UartRate", p.UartRate));
    lines.push_back(Line("TxPowerLevel", p.TxPowerLevel));
    lines.push_back(Line("TransceiverMode", p.TransceiverMode));
    if (kHasFecSetting) lines.push_back(Line("PEC", p.PEC));
    lines.push_back(Line("Low-Voltage-Alarm", p.LowVoltageAlarm));
    lines.push_back(Line("Wireless-Trans-Vol", p.WirelessTransVoltage));
    if (Flag(caps, kEditNetwork)) {
        lines.push_back(Line("ServerType", p.ServerType));
        lines.push_back(Line("Mountpoint", p.Mountpoint));
        lines.push_back(Line("ServerAddress", p.ServerAddress));
        lines.push_back(Line("ServerPort", p.ServerPort));
        lines.push_back(Line("Server_UserID", p.Server_UserID));
        lines.push_back(Line("Server_Psw", std::string()));  // never written: see the header
        lines.push_back(Line("Server_APN", p.Server_APN));
        lines.push_back(Line("Server_Agent", p.Server_Agent));
        lines.push_back(Line("Server_CallContent", p.Server_CallContent));
        lines.push_back(Line("Server_CallInterval", p.Server_CallInterval));
    }
    return lines;
}

ParameterLineResult ApplyParameterLine(ParameterFileVariant variant, std::string_view line, DeviceParameters& p,
                                       const ModelCapabilities& caps)
{
    if (line.empty()) return ParameterLineResult::Ignored;
    TextTokenizer tokens(line.data(), static_cast<unsigned>(line.size()), " ");
    const std::string keyword = tokens.NextToken();
    Values v;
    while (tokens.HasMoreTokens()) v.items.push_back(tokens.NextToken());

    const bool full = variant == V::Full;
    using R = ParameterLineResult;
    auto text = [&](std::string& field, bool allowed) {
        if (!allowed) return R::Skipped;
        field = v[0];
        return R::Applied;
    };
    auto number = [&](std::int32_t& field, bool allowed) {
        if (!allowed) return R::Skipped;
        if (!IsParameterFileNumber(v[0])) return R::NotANumber;
        field = ParameterFileNumber(v[0]);
        return R::Applied;
    };

    if (keyword == "ModelName") return text(p.ModelName, full && Flag(caps, kEditModelName));
    if (keyword == "Firmware") return text(p.Firmware, !full || Flag(caps, kEditFirmware));
    if (keyword == "SubFirmware") return text(p.SubFirmware, !full);
    if (keyword == "ProductSerialNumber") return text(p.ProductSerialNumber, !full || Flag(caps, kEditProductSN));
    if (keyword == "Hardware") return text(p.Hardware, !full || Flag(caps, kEditHardware));
    if (keyword == "MinFrequency") return text(p.MinFrequency, !full || Flag(caps, kEditMinFrequency));
    if (keyword == "MaxFrequency") return text(p.MaxFrequency, !full || Flag(caps, kEditMaxFrequency));
    if (keyword == "ChannelSum") {
        if (!IsParameterFileNumber(v[0])) return R::NotANumber;
        const std::int32_t n = ParameterFileNumber(v[0]);
        const int most = full ? kMaxFullFileChannels : kMaxTerminalFileChannels;
        if (n < 0 || n > most) return R::OutOfRange;
        // Entries kept from the front, new ones all zero.
        p.ChannelList.resize(static_cast<std::size_t>(n));
        return R::Applied;
    }
    if (keyword == "Channel") {
        // The index and the values this variant takes.
        for (std::size_t k = 0; k <= (full ? 3u : 1u); ++k)
            if (!IsParameterFileNumber(v[k])) return R::NotANumber;
        const std::int32_t i = ParameterFileNumber(v[0]);
        if (i < 0 || static_cast<std::size_t>(i) >= p.ChannelList.size()) return R::Skipped;
        ChannelEntry& entry = p.ChannelList[static_cast<std::size_t>(i)];
        entry.Index = i;
        entry.TxFrequency = static_cast<std::uint32_t>(ParameterFileNumber(v[1]));
        if (full) {
            entry.RxFrequency = static_cast<std::uint32_t>(ParameterFileNumber(v[2]));
            entry.Bandwidth = ParameterFileNumber(v[3]);
        }
        return R::Applied;
    }
    if (keyword == "CurrentChannel") return number(p.CurrentChannel, true);
    if (keyword == "ProtocolType") return number(p.ProtocolType, true);
    if (keyword == "LinkRate") return number(p.LinkRate, true);
    if (keyword == "UartRate") return number(p.UartRate, true);
    if (keyword == "TxPowerLevel") return number(p.TxPowerLevel, full);
    if (keyword == "TransceiverMode") return number(p.TransceiverMode, full);
    if (keyword == "PEC") return number(p.PEC, full && kHasFecSetting);
    if (keyword == "ServerType") return number(p.ServerType, full);
    if (keyword == "Server_CallInterval") return number(p.Server_CallInterval, full);
    if (keyword == "Low-Voltage-Alarm") return text(p.LowVoltageAlarm, full);
    if (keyword == "Wireless-Trans-Vol") return text(p.WirelessTransVoltage, full);
    if (keyword == "Mountpoint") return text(p.Mountpoint, full);
    if (keyword == "ServerAddress") return text(p.ServerAddress, full);
    if (keyword == "ServerPort") return text(p.ServerPort, full);
    if (keyword == "Server_UserID") return text(p.Server_UserID, full);
    if (keyword == "Server_Psw") {
        if (!full) return R::Skipped;
        // An exported file carries no password: keep the one we have.
        if (!v[0].empty()) p.Server_Psw = v[0];
        return R::Applied;
    }
    if (keyword == "Server_APN") return text(p.Server_APN, full);
    if (keyword == "Server_Agent") return text(p.Server_Agent, full);
    if (keyword == "Server_CallContent") return text(p.Server_CallContent, full);
    return R::Ignored;
}

namespace {

// The line-file object of a path, or null. A path whose extension belongs to
// another store (a settings file, a language file, ...) is refused, so that
// a typed file name can never make us write into one of those.
//
// The path is the one the operator chose and is taken as it is: a relative one
// is made absolute here, against the working folder, so that the store factory
// never reads it as one of the program's own names.
LineFile* OpenLineFile(const std::string& path, ParameterFileResult& result)
{
    std::error_code ec;
    const std::filesystem::path chosen = path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, ec);
    if (chosen.empty() || ec) return nullptr;
    // Asked before the factory is: it would create a missing settings file.
    const std::string own = StoreExtensionOf(chosen.c_str());
    if (!own.empty()) {
        result.fault = ParameterFileFault::OwnStoreName;
        result.keyword = own;
        Log("Pelorn", {"ParameterFile: not a parameter file path: ", LogPath(chosen)});
        return nullptr;
    }
    IIOProxyService* store = GetRemoteLogSystemService(chosen.c_str());
    if (!store) return nullptr;
    auto* file = dynamic_cast<LineFile*>(store);
    if (!file) {
        StopRemoteLogSystemService(store);
        Log("Pelorn", {"ParameterFile: not a parameter file path: ", LogPath(chosen)});
    }
    return file;
}

// Why no file can be made at a path: the system's answer for its folder (no
// such folder, no permission to look into it), ENOTDIR when something else
// stands in its place; 0 when the folder is there.
int FolderError(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
    if (ec || folder.empty()) return 0;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

ParameterFileResult ExportParameterFile(const std::string& path, ParameterFileVariant variant,
                                        const DeviceParameters& parameters, const ModelCapabilities& capabilities)
{
    ParameterFileResult result;
    LineFile* file = OpenLineFile(path, result);
    if (!file) {
        result.status = ParameterFileStatus::NoFile;
        if (result.fault == ParameterFileFault::None) result.error = FolderError(path);
        return result;
    }
    bool ok = true;
    for (const std::string& line : FormatParameterFile(variant, parameters, capabilities)) {
        const std::string length = std::to_string(line.size());
        if (!file->Write("\n", length.c_str(), line.c_str(), nullptr)) {
            ok = false;
            break;
        }
        ++result.linesApplied;
    }
    // Finish before the object is released: it tells whether the lines reached
    // the target (the release would finish too, but silently).
    if (!file->Finish()) ok = false;
    const int error = file->Error();
    StopRemoteLogSystemService(file);
    if (!ok) {
        result.status = ParameterFileStatus::WriteFailed;
        result.error = error;
    }
    return result;
}

ParameterFileResult ImportParameterFile(const std::string& path, ParameterFileVariant variant,
                                        DeviceParameters& parameters, const ModelCapabilities& capabilities)
{
    ParameterFileResult result;
    LineFile* file = OpenLineFile(path, result);
    if (!file) {
        result.status = ParameterFileStatus::NoFile;
        return result;
    }
    if (!file->Write(nullptr, nullptr, nullptr, "r")) {
        result.error = file->Error();
        StopRemoteLogSystemService(file);
        result.status = ParameterFileStatus::ReadFailed;
        result.fault = ParameterFileFault::Unreadable;
        return result;
    }
    // Lines go to a copy; the record takes it only when the whole file is good.
    DeviceParameters copy = parameters;
    std::size_t number = 0;
    std::size_t known = 0;
    std::size_t currentChannelLine = 0;  // the last line that set it
    for (;;) {
        char length[32];
        char line[1024];
        std::snprintf(length, sizeof length, "%s", "1023");
        if (!file->Read("\n", length, line, sizeof line, nullptr, nullptr)) break;
        ++number;
        long n = std::strtol(length, nullptr, 10);
        if (n <= 0) continue;
        if (n > static_cast<long>(sizeof line) - 1) n = sizeof line - 1;
        // The reported length counts the line's end, which is dropped.
        const std::string_view text(line, static_cast<std::size_t>(n - 1));
        const ParameterLineResult r = ApplyParameterLine(variant, text, copy, capabilities);
        if (r == ParameterLineResult::OutOfRange || r == ParameterLineResult::NotANumber) {
            result.status = ParameterFileStatus::Invalid;
            result.line = number;
            const std::size_t blank = text.find(' ');
            result.keyword = std::string(text.substr(0, blank));
            if (r == ParameterLineResult::NotANumber) {
                result.fault = ParameterFileFault::NotANumber;
            } else {
                result.fault = ParameterFileFault::ChannelCountOutOfRange;
                const std::string_view rest = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
                result.value = ParameterFileNumber(rest.substr(0, rest.find(' ')));
                result.limit = variant == V::Full ? kMaxFullFileChannels : kMaxTerminalFileChannels;
            }
            break;
        }
        if (r == ParameterLineResult::Applied) ++result.linesApplied;
        if (r != ParameterLineResult::Ignored) ++known;
        if (r == ParameterLineResult::Applied && text.substr(0, text.find(' ')) == "CurrentChannel") currentChannelLine = number;
    }
    // Read answers false at the end of the file and when the reading failed
    // (a line without end, a read error): only the first is a whole file.
    const bool tooLong = file->LineTooLong();
    const bool wholeFile = file->Finish();
    const int readError = file->Error();
    StopRemoteLogSystemService(file);
    const std::size_t channels = copy.ChannelList.size();
    if (result.ok() && !wholeFile) {
        result.status = ParameterFileStatus::ReadFailed;
        result.line = number + 1;
        result.fault = tooLong ? ParameterFileFault::LineTooLong : ParameterFileFault::Unreadable;
        result.error = readError;
    } else if (result.ok() && known == 0) {
        result.status = ParameterFileStatus::Invalid;
        result.line = 0;
        result.fault = ParameterFileFault::NoParameterLine;
    } else if (result.ok() && currentChannelLine != 0 && channels > 0 &&
               (copy.CurrentChannel < 0 || static_cast<std::size_t>(copy.CurrentChannel) >= channels)) {
        // The pages could not mark it: a write would be refused for good.
        result.status = ParameterFileStatus::Invalid;
        result.line = currentChannelLine;
        result.fault = ParameterFileFault::CurrentChannelNotListed;
        result.keyword = "CurrentChannel";
        result.value = copy.CurrentChannel;
        result.limit = static_cast<long long>(channels);
    }
    if (!result.ok()) {
        const std::string where = result.line ? " line " + std::to_string(result.line) : std::string();
        Log("Pelorn", {"ParameterFile: not imported: ", LogPath(path), where});
        result.linesApplied = 0;
        return result;
    }
    parameters = std::move(copy);
    // The record holds this password now: the log must never show it.
    NoteLogSecret(LogSecret::Held, parameters.Server_Psw);
    return result;
}

std::u16string DefaultParameterFileName(ParameterFileVariant variant, const DeviceData& data)
{
    if (variant == V::Terminal) return u"R250";
    if (data.Capabilities.EditionCode == 5) return u"UI-VX3";
    return data.Manifest.ModelDisplayName;
}
