// The 4720K terminal's device commands: configuration mode, read all and
// write all, each one pass from lock 1 to its unlock on the commit worker of
// its unit of work, ending with the link closed again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/affair/IThreadAffair.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/Protocol.h"
#include "core/serial/ProtocolManagerService.h"
#include "core/serial/SerialTypes.h"
#include "core/serial/Text.h"
#include "device/model/DataModel.h"
#include "device/recognise/UserProtocolManagerService.h"
#include "device/record/DeviceData.h"
#include "device/text4720k/AnswerLine.h"
#include "device/text4720k/TextCommand.h"
#include "device/text4720k/TextReply.h"
#include "device/text4720k/TextRun.h"
#include "device/text4720k/TextSequence.h"
#include "device/uitext/UiText.h"

using namespace text4720k;

namespace {

constexpr char kValueSeparator[] = "\x17\x17";
constexpr char kAckLine[] = "ACK OK\r\n";
constexpr int kReadFrameCapacity = 1024;
constexpr int kWriteFrameCapacity = 64;

BroadcastType CodeOf(const std::string& item)
{
    long long number = 0;
    LeadingNumber(item, &number);
    return static_cast<BroadcastType>(number);
}

// Appends one answer line to a section text, one answer a line. A zero byte
// of line noise must not end the text (the decoder stops at the first one)
// and hide the answers after it.
void AppendAnswer(std::string& section, const char* keyword, const std::string& answer)
{
    section += keyword;
    for (char c : answer) {
        if (c != '\0') section += c;
    }
    section += "\r\n";
}

// The words of an answer line, split at each blank as the decoder splits them.
std::vector<std::string> WordsOf(const std::string& line)
{
    TextTokenizer tokens(line.data(), static_cast<unsigned>(line.size()), " ");
    std::vector<std::string> words;
    while (tokens.HasMoreTokens()) words.push_back(tokens.NextToken());
    return words;
}

std::string WordOf(const std::string& answer, std::size_t index)
{
    const std::vector<std::string> words = WordsOf(answer);
    return index < words.size() ? words[index] : std::string();
}

bool IsDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A frequency in MHz as the terminal writes it: digits with at most one point.
bool IsDecimal(const std::string& text)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return IsDigits(text);
    return IsDigits(text.substr(0, point)) && (point + 1 == text.size() || IsDigits(text.substr(point + 1)));
}

// The forms of the answers whose form is known. An answer of another form is
// no answer to its query (a line the terminal sent by itself, or the answer
// to another query): it is never stored.

// "cfg_ch_n": three words, the third the current channel number.
bool IsCurrentChannelAnswer(const std::string& answer) { return IsDigits(WordOf(answer, 2)); }

// "cfg_ch_cnt": the channel count first, nothing but a blank right after it.
bool ChannelCountOf(const std::string& line, long long* count)
{
    const std::size_t end = line.find(' ');
    const std::string first = line.substr(0, end);
    return IsDigits(first) && LeadingNumber(first, count);
}

// "cfg_ch_NN": "ch_" with the number asked, a blank and the frequency.
bool IsChannelAnswer(const std::string& answer, int channel)
{
    const std::vector<std::string> words = WordsOf(answer);
    if (words.size() < 2 || words[0].compare(0, 3, "ch_") != 0) return false;
    long long number = -1;
    const std::string digits = words[0].substr(3);
    return IsDigits(digits) && LeadingNumber(digits, &number) && number == channel && IsDecimal(words[1]);
}

// An option query: the name of an option of the edition's list. Without a
// list (no package names the options) the form is not known.
bool IsOptionAnswer(const std::string& answer, const OptionList& options)
{
    if (options.empty()) return true;
    const std::u16string name = FromGbk(WordOf(answer, 0));
    for (const OptionItem& item : options) {
        if (item.Name == name) return true;
    }
    return false;
}

// A value placed into a setting line must not end the line early: a CR or LF
// inside it would make the terminal read a second command.
bool IsSafeValue(const std::string& value)
{
    return value.find_first_of("\r\n") == std::string::npos;
}

struct Query {
    const char* line;
    const char* keyword;
    const char* failure;
    const OptionList* options = nullptr;   // the answer names one of these options
};

// Sends the configuration-mode command and logs the outcome. Its answer says
// what it answers, so lines beside it do not matter. Lock 1 is waited for at
// most lockWaitMs (negative: without limit); a command that never ended and
// keeps it has nothing sent under it, and `lockHeld` is logged.
void RunConfigMode(DataModel* model, IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result,
                   const char* line, const char* expected, const char* failure, const char* success,
                   int lockWaitMs = -1, const char* lockHeld = nullptr)
{
    TextRun run(model, unit, result, lockWaitMs);
    if (items) items->NextToken();
    if (!run.HoldsLock()) {
        run.Fail(lockHeld);
        return;
    }
    if (!run.Ask(line, expected).line) {
        run.Fail(failure);
        return;
    }
    Log("Pelorn", success);
    run.Succeed();
}

// The most channels a read takes: the edition's channel list (the first
// channel size its package names), within what the queries can number.
long long ChannelLimit()
{
    const OptionList& sizes = g_DeviceData.Capabilities.ChannelSizeDefinitions;
    long long limit = 0;
    if (!sizes.empty() && LeadingNumber(ToGbk(sizes.front().Name), &limit) && limit > 0 && limit < kMaxChannelCount)
        return limit;
    return kMaxChannelCount;
}

} // namespace

void DataModel::SendTextCommand(const char* line, const char* expected, const char* tail, std::intptr_t* result)
{
    protocol* reply = line ? text4720k::SendTextCommand(Controller(), line, expected, tail) : nullptr;
    if (result) *result = reinterpret_cast<std::intptr_t>(reply);
    else delete reply;
}

int DataModel::ParseTextReply(const unsigned char* text, unsigned length, DeviceData* record)
{
    return ParseTextAnswers(text, length, record);
}

void DataModel::OnEnterConfigMode_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    RunConfigMode(this, unit, items, result, kEnterConfigLine, kAnswerIntoConfig, "进入配置模式失败！",
                  "进入配置模式成功！");
}

void DataModel::OnQuitConfigMode_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    RunConfigMode(this, unit, items, result, kQuitConfigLine, kAnswerExitConfig, "退出配置模式失败！",
                  "退出配置模式成功！");
}

void DataModel::OnReadAll_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    TextRun run(this, unit, result);
    if (!items) {
        run.Fail(nullptr);
        return;
    }
    items->NextToken();
    std::vector<TextSequence::Section> sections;
    for (int s = 0; s < 3; ++s) sections.push_back({CodeOf(items->NextToken()), {}});

    auto askAll = [](TextSequence& seq, std::string& text, std::initializer_list<Query> queries) {
        for (const Query& q : queries) {
            const std::optional<std::string> answer = seq.Ask(q.line, nullptr, q.failure, [&q](const std::string& a) {
                return !q.options || IsOptionAnswer(a, *q.options);
            });
            if (!answer) return false;
            AppendAnswer(text, q.keyword, *answer);
        }
        return true;
    };

    // Identification.
    sections[0].ask = [&](TextSequence& seq, std::string& text) {
        return askAll(seq, text,
                      {{kQueryFirmware, "cfg_firm ", "获取固件版本失败！"},
                       {kQuerySubFirmware, "srev ", "获取子固件版本失败！"},
                       {kQuerySerialNumber, "cfg_sern ", "获取序列号失败！"},
                       {kQueryHardware, "cfg_hard ", "获取硬件版本失败！"}});
    };

    // Channels: the current channel is the third word of its answer.
    sections[1].ask = [](TextSequence& seq, std::string& text) {
        std::optional<std::string> answer =
            seq.Ask(kQueryCurrentChannel, nullptr, "获取获取当前频道号失败！", IsCurrentChannelAnswer);
        if (!answer) return false;
        AppendAnswer(text, "cfg_ch_n ", WordOf(*answer, 2));
        long long count = 0;
        answer = seq.Ask(kQueryChannelCount, nullptr, "获取通道数失败！",
                         [&count](const std::string& a) { return ChannelCountOf(a, &count); });
        if (!answer) return false;
        if (count > ChannelLimit()) {
            Log("Pelorn", ("通道数超出本版本的通道表：" + *answer).c_str());
            return seq.Refuse("获取通道数失败！", StepEnd::OverLimit);
        }
        AppendAnswer(text, "cfg_ch_cnt ", *answer);
        for (int i = 0; i < count; ++i) {
            const std::optional<std::string> line = FormatCommandLine(kChannelQueryCapacity, kQueryChannelFormat, i);
            if (!line) return seq.Refuse("获取发射通道参数失败！", StepEnd::NotSent);
            const std::optional<std::string> channel = seq.Ask(
                *line, kAnswerChannel, "获取发射通道参数失败！", [i](const std::string& a) { return IsChannelAnswer(a, i); });
            if (!channel) return false;
            AppendAnswer(text, "", *channel);
        }
        return true;
    };

    // Personality: the options are those the decoder looks the names up in.
    sections[2].ask = [&](TextSequence& seq, std::string& text) {
        const ModelCapabilities& caps = g_DeviceData.Capabilities;
        return askAll(seq, text,
                      {{kQueryProtocolType, "cfg_prtl ", "获取协议类型失败！", &caps.ProtocolTypeAllowed},
                       {kQueryUartRate, "cfg_sbau ", "获取串口波特率失败！", &caps.UartRateDefinitions},
                       {kQueryLinkRate, "cfg_baud ", "获取空中波特率失败！", &caps.LinkRateDefinitions}});
    };

    // The collecting frame lives here: a receiver copies it during the call.
    protocol frame(kReadFrameCapacity);
    auto load = [&frame](const std::string& text) {
        frame.LoadData(reinterpret_cast<const unsigned char*>(text.data()), 0, static_cast<int>(text.size()), false);
    };
    TextSequence sequence(run, true);
    std::string last;
    const bool asked = sequence.Run(
        sections,
        [&](std::size_t index, const std::string& text) {
            load(text);
            run.Deliver(reinterpret_cast<BroadcastValue>(&frame), sections[index].code);
        },
        last);
    if (!asked) return;
    load(last);
    run.Succeed(&frame, sections.back().code);
}

void DataModel::OnWriteAll_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    TextRun run(this, unit, result);
    if (!items) {
        run.Fail(nullptr);
        return;
    }
    items->NextToken();

    // Each section item holds its values after its name, which is not read;
    // the item after it is the section's code.
    struct Values {
        std::vector<std::string> values;
        const std::string& operator[](std::size_t i) const
        {
            static const std::string none;
            return i < values.size() ? values[i] : none;
        }
    };
    std::vector<Values> values;
    std::vector<TextSequence::Section> sections;
    for (int s = 0; s < 4; ++s) {
        const std::string item = items->NextToken();
        TextTokenizer tokens(item.data(), static_cast<unsigned>(item.size()), kValueSeparator);
        tokens.NextToken();
        Values v;
        while (tokens.HasMoreTokens()) v.values.push_back(tokens.NextToken());
        values.push_back(std::move(v));
        sections.push_back({CodeOf(items->NextToken()), {}});
    }

    // Formats a setting line into its buffer and sends it awaiting "OK", which
    // only "OK" as a word of its own acknowledges; a line that does not fit,
    // or a value that would end it early, is not sent and fails the step.
    auto set = [](TextSequence& seq, const char* failure, const char* format, auto... args) {
        const std::optional<std::string> line = FormatCommandLine(kSettingLineCapacity, format, args...);
        if (!line) {
            Log("Pelorn", "命令行超出缓冲区长度，未发送");
            return seq.Refuse(failure, StepEnd::NotSent);
        }
        return seq.Ask(*line, kAnswerOk, failure, IsAcknowledgement).has_value();
    };
    auto setText = [&set](TextSequence& seq, const char* failure, const char* format, const std::string& value) {
        if (!IsSafeValue(value)) {
            Log("Pelorn", "设置值含有换行符，未发送");
            return seq.Refuse(failure, StepEnd::NotSent);
        }
        return set(seq, failure, format, value.c_str());
    };

    // Base information.
    sections[0].ask = [&](TextSequence& seq, std::string&) {
        return setText(seq, "设置序列号失败！", kSetSerialNumberFormat, values[0][0]) &&
               setText(seq, "设置硬件版本失败！", kSetHardwareFormat, values[0][1]);
    };
    // Channel list: count, then each channel's transmit frequency in MHz.
    sections[1].ask = [&](TextSequence& seq, std::string&) {
        long long number = 0;
        LeadingNumber(values[1][0], &number);
        const int count = static_cast<std::uint16_t>(number);
        if (!set(seq, "设置通道数失败！", kSetChannelCountFormat, count)) return false;
        for (int i = 0; i < count; ++i) {
            std::string mhz = values[1][static_cast<std::size_t>(i) + 1];
            FixedToDecimalText(mhz, 6);
            TruncateDecimals(mhz, 5);
            if (!IsSafeValue(mhz)) return seq.Refuse("设置发射通道参数失败！", StepEnd::NotSent);
            if (!set(seq, "设置发射通道参数失败！", kSetChannelFormat, i, mhz.c_str())) return false;
        }
        return true;
    };
    // Current channel.
    sections[2].ask = [&](TextSequence& seq, std::string&) {
        long long number = 0;
        LeadingNumber(values[2][0], &number);
        if (number < INT32_MIN || number > INT32_MAX) return seq.Refuse("设置当前频道号失败！", StepEnd::NotSent);
        return set(seq, "设置当前频道号失败！", kSetCurrentChannelFormat, static_cast<int>(number));
    };
    // Personality.
    sections[3].ask = [&](TextSequence& seq, std::string&) {
        return setText(seq, "设置协议类型失败！", kSetProtocolTypeFormat, values[3][0]) &&
               setText(seq, "设置串口波特率失败！", kSetUartRateFormat, values[3][1]) &&
               setText(seq, "设置空中波特率失败！", kSetLinkRateFormat, values[3][2]);
    };

    // The frame of the k-th section holds k lines "ACK OK".
    protocol frame(kWriteFrameCapacity);
    std::string acknowledged;
    auto acknowledge = [&] {
        acknowledged += kAckLine;
        frame.LoadData(reinterpret_cast<const unsigned char*>(acknowledged.data()), 0,
                       static_cast<int>(acknowledged.size()), false);
    };
    TextSequence sequence(run, false);
    std::string last;
    const bool written = sequence.Run(
        sections,
        [&](std::size_t index, const std::string&) {
            acknowledge();
            run.Deliver(reinterpret_cast<BroadcastValue>(&frame), sections[index].code);
        },
        last);
    if (!written) return;
    acknowledge();
    run.Succeed(&frame, sections.back().code);
}

void DataModel::QuitConfigModeAtShutdown(std::uint32_t lockWaitMs)
{
    IController* controller = Controller();
    if (!controller) return;
    if (controller->IsConnected() && !controller->ClientControl(kLinkControlQuery, 0)) {
        // Held but closed: the shutdown closed it and could not take it back
        // (lock 2 stayed held), or the line hung up. Nothing would reach the
        // terminal, and closing it would wait for lock 2 once more.
        Log("Pelorn", "关闭时连接已不可用，未退出配置模式");
        return;
    }
    if (!controller->IsConnected()) {
        // The current link settings keep no recogniser once a link has been
        // opened, and the controller would fall back to the byte-frame one,
        // which cannot cut the terminal's answer lines: reopen the link with
        // the text recogniser. Connect frees the factory.
        _DeviceUnit unit;
        controller->GetDeviceUnit(&unit);
        unit.factory = new PlacementnewConstructor<User4720KProtocolManagerService, ProtocolManagerService>(
            CreateUser4720KProtocolManagerService);
        controller->Connect(&unit, nullptr);
    }
    if (!controller->IsConnected()) return;
    // A command that never ended keeps lock 1: nothing is sent under it, and
    // the link opened here is closed again.
    std::intptr_t result = -1;
    RunConfigMode(this, nullptr, nullptr, &result, kQuitConfigLine, kAnswerExitConfig, "退出配置模式失败！",
                  "退出配置模式成功！", lockWaitMs > INT32_MAX ? INT32_MAX : static_cast<int>(lockWaitMs),
                  "关闭时命令锁仍被占用，未退出配置模式");
}
