// The 4720K terminal's device commands: configuration mode, read all and
// write all, each one pass from lock 1 to its unlock on the commit worker of
// its unit of work, ending with the link closed again.
#include <cstdint>
#include <memory>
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
#include "device/text4720k/TextCommand.h"
#include "device/text4720k/TextReply.h"
#include "device/uitext/UiText.h"

using namespace text4720k;

namespace {

constexpr int kDeviceCommandLock = 1;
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

// Appends one answer to a section text so that it stays one answer a line: an
// answer cut short of its CR LF (a missing word, a short reply) must not run
// into the next line, and a zero byte of line noise must not end the text
// (the decoder stops at the first one) and hide the answers after it.
void AppendAnswer(std::string& section, const char* keyword, const std::string& answer)
{
    section += keyword;
    for (char c : answer) {
        if (c != '\0') section += c;
    }
    if (section.size() < 2 || section.compare(section.size() - 2, 2, "\r\n") != 0) section += "\r\n";
}

// The answer line without its line end.
std::string LineOf(const std::string& answer)
{
    const std::size_t end = answer.find("\r\n");
    return end == std::string::npos ? answer : answer.substr(0, end);
}

// The words of an answer line, split at each blank as the decoder splits them.
std::vector<std::string> WordsOf(const std::string& answer)
{
    const std::string line = LineOf(answer);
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
// to another query): the step fails instead of storing it.

// "cfg_ch_n": three words, the third the current channel number.
bool IsCurrentChannelAnswer(const std::string& answer) { return IsDigits(WordOf(answer, 2)); }

// "cfg_ch_cnt": the channel count first (blanks before it allowed), nothing
// but a blank right after it, and a count that channel queries can number.
bool ChannelCountOf(const std::string& answer, long long* count)
{
    const std::string line = LineOf(answer);
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    const std::size_t end = line.find(' ', i);
    const std::string first = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (!IsDigits(first) || !LeadingNumber(first, count)) return false;
    return *count >= 0 && *count <= kMaxChannelCount;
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

// The answer when it has the form `fits` checks; otherwise it is logged and
// counts as no answer.
template <typename Fits>
std::optional<std::string> IfOfForm(std::optional<std::string> answer, Fits fits)
{
    if (answer && !fits(*answer)) {
        Log("Pelorn", ("应答格式不符，不予采用：" + LineOf(*answer)).c_str());
        answer.reset();
    }
    return answer;
}

// A value placed into a setting line must not end the line early: a CR or LF
// inside it would make the terminal read a second command.
bool IsSafeValue(const std::string& value)
{
    return value.find_first_of("\r\n") == std::string::npos;
}

// One run of a device command: the lock, the exchanges and the way out.
class TextRun {
public:
    TextRun(DataModel* model, IThreadAffair* unit, std::intptr_t* result)
        : model_(model), controller_(model->Controller()), unit_(unit), result_(result)
    {
        if (controller_) controller_->Lock(kDeviceCommandLock, -1);
        wasConnected_ = controller_ && controller_->IsConnected() != 0;
    }

    // Sends a line and answers the reply's text, or nothing.
    std::optional<std::string> Ask(const std::string& line, const char* expected)
    {
        std::intptr_t reply = 0;
        model_->SendTextCommand(line.c_str(), expected, nullptr, &reply);
        protocol* frame = reinterpret_cast<protocol*>(reply);
        if (!frame) return std::nullopt;
        std::string text = FrameText(frame);
        delete frame;
        return text;
    }

    // Formats a setting line into its buffer and sends it awaiting "OK"; a
    // line that does not fit is not sent and fails the step.
    template <typename... Args>
    bool Set(const char* format, Args... args)
    {
        const std::optional<std::string> line = FormatCommandLine(kSettingLineCapacity, format, args...);
        if (!line) {
            Log("Pelorn", "命令行超出缓冲区长度，未发送");
            return false;
        }
        return Ask(*line, kAnswerOk).has_value();
    }

    void Deliver(protocol* frame, BroadcastType code)
    {
        if (unit_) unit_->Deliver(reinterpret_cast<BroadcastValue>(frame), code);
    }

    // Success: the last section (when given) is delivered first.
    void Succeed(protocol* lastFrame = nullptr, BroadcastType lastCode = 0)
    {
        if (lastFrame) Deliver(lastFrame, lastCode);
        if (controller_) controller_->Unlock(kDeviceCommandLock);
        if (unit_) unit_->Finish(1);
        CloseLink();
    }

    // Failure: logs the step, reports a null frame under the section in
    // progress (read and write), then the failed end.
    void Fail(const char* text, bool deliverNull = false, BroadcastType code = 0)
    {
        if (text) Log("Pelorn", text);
        if (result_) *result_ = -1;
        if (controller_) controller_->Unlock(kDeviceCommandLock);
        if (deliverNull) Deliver(nullptr, code);
        if (unit_) unit_->Finish(LinkGone() ? kFinishLinkLost : 0);
        CloseLink();
    }

private:
    // The link this run started on hung up (cable pulled, adapter gone): the
    // step failed for want of the line, not for the terminal's answer.
    bool LinkGone() const { return wasConnected_ && !controller_->ClientControl(kLinkControlQuery, 0); }

    void CloseLink()
    {
        if (controller_ && controller_->IsConnected()) controller_->Disconnect(nullptr, nullptr);
    }

    DataModel* model_;
    IController* controller_;
    IThreadAffair* unit_;
    std::intptr_t* result_;
    bool wasConnected_ = false;
};

struct Query {
    const char* line;
    const char* keyword;
    const char* failure;
    const OptionList* options = nullptr;   // the answer names one of these options
};

// Sends the configuration-mode command and logs the outcome.
void RunConfigMode(DataModel* model, IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result,
                   const char* line, const char* expected, const char* failure, const char* success)
{
    TextRun run(model, unit, result);
    if (items) items->NextToken();
    if (!run.Ask(line, expected)) {
        run.Fail(failure);
        return;
    }
    Log("Pelorn", success);
    run.Succeed();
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
    BroadcastType code = CodeOf(items->NextToken());
    protocol frame(kReadFrameCapacity);
    std::string section;

    auto askAll = [&](std::initializer_list<Query> queries) {
        for (const Query& q : queries) {
            const std::optional<std::string> answer = IfOfForm(
                run.Ask(q.line, nullptr), [&q](const std::string& a) { return !q.options || IsOptionAnswer(a, *q.options); });
            if (!answer) {
                run.Fail(q.failure, true, code);
                return false;
            }
            AppendAnswer(section, q.keyword, *answer);
        }
        return true;
    };
    auto load = [&] {
        frame.LoadData(reinterpret_cast<const unsigned char*>(section.data()), 0, static_cast<int>(section.size()),
                       false);
    };

    // Identification.
    if (!askAll({{kQueryFirmware, "cfg_firm ", "获取固件版本失败！"},
                 {kQuerySubFirmware, "srev ", "获取子固件版本失败！"},
                 {kQuerySerialNumber, "cfg_sern ", "获取序列号失败！"},
                 {kQueryHardware, "cfg_hard ", "获取硬件版本失败！"}}))
        return;
    load();
    run.Deliver(&frame, code);
    code = CodeOf(items->NextToken());
    section.clear();

    // Channels: the current channel is the third word of its answer.
    std::optional<std::string> answer = IfOfForm(run.Ask(kQueryCurrentChannel, nullptr), IsCurrentChannelAnswer);
    if (!answer) {
        run.Fail("获取获取当前频道号失败！", true, code);
        return;
    }
    {
        TextTokenizer words(answer->data(), static_cast<unsigned>(answer->size()), " ");
        words.NextToken();
        words.NextToken();
        AppendAnswer(section, "cfg_ch_n ", words.NextToken());
    }
    long long count = 0;
    answer = IfOfForm(run.Ask(kQueryChannelCount, nullptr),
                      [&count](const std::string& a) { return ChannelCountOf(a, &count); });
    if (!answer) {
        run.Fail("获取通道数失败！", true, code);
        return;
    }
    AppendAnswer(section, "cfg_ch_cnt ", *answer);
    for (int i = 0; i < count; ++i) {
        const std::optional<std::string> line = FormatCommandLine(kChannelQueryCapacity, kQueryChannelFormat, i);
        const std::optional<std::string> channel =
            line ? IfOfForm(run.Ask(*line, kAnswerChannel), [i](const std::string& a) { return IsChannelAnswer(a, i); })
                 : std::nullopt;
        if (!channel) {
            run.Fail("获取发射通道参数失败！", true, code);
            return;
        }
        AppendAnswer(section, "", *channel);
    }
    load();
    run.Deliver(&frame, code);
    code = CodeOf(items->NextToken());
    section.clear();

    // Personality.
    // The options are those the decoder looks the names up in.
    const ModelCapabilities& caps = g_DeviceData.Capabilities;
    if (!askAll({{kQueryProtocolType, "cfg_prtl ", "获取协议类型失败！", &caps.ProtocolTypeAllowed},
                 {kQueryUartRate, "cfg_sbau ", "获取串口波特率失败！", &caps.UartRateDefinitions},
                 {kQueryLinkRate, "cfg_baud ", "获取空中波特率失败！", &caps.LinkRateDefinitions}}))
        return;
    load();
    run.Succeed(&frame, code);
}

void DataModel::OnWriteAll_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    TextRun run(this, unit, result);
    if (!items) {
        run.Fail(nullptr);
        return;
    }
    items->NextToken();
    protocol frame(kWriteFrameCapacity);
    std::string acknowledged;
    BroadcastType code = 0;

    // Takes the next section item and its code; the section's values follow
    // its name, which is not read.
    auto nextSection = [&] {
        const std::string section = items->NextToken();
        auto values = std::make_unique<TextTokenizer>(section.data(), static_cast<unsigned>(section.size()),
                                                      kValueSeparator);
        values->NextToken();
        code = CodeOf(items->NextToken());
        return values;
    };
    auto sectionDone = [&] {
        acknowledged += kAckLine;
        frame.LoadData(reinterpret_cast<const unsigned char*>(acknowledged.data()), 0,
                       static_cast<int>(acknowledged.size()), false);
    };
    auto setText = [&](const char* format, const std::string& value) {
        if (!IsSafeValue(value)) {
            Log("Pelorn", "设置值含有换行符，未发送");
            return false;
        }
        return run.Set(format, value.c_str());
    };
    auto fail = [&](const char* text) { run.Fail(text, true, code); };

    // Base information.
    std::unique_ptr<TextTokenizer> values = nextSection();
    if (!setText(kSetSerialNumberFormat, values->NextToken())) return fail("设置序列号失败！");
    if (!setText(kSetHardwareFormat, values->NextToken())) return fail("设置硬件版本失败！");
    sectionDone();
    run.Deliver(&frame, code);

    // Channel list: count, then each channel's transmit frequency in MHz.
    values = nextSection();
    long long number = 0;
    LeadingNumber(values->NextToken(), &number);
    const int count = static_cast<std::uint16_t>(number);
    if (!run.Set(kSetChannelCountFormat, count)) return fail("设置通道数失败！");
    for (int i = 0; i < count; ++i) {
        std::string mhz = values->NextToken();
        FixedToDecimalText(mhz, 6);
        TruncateDecimals(mhz, 5);
        if (!IsSafeValue(mhz) || !run.Set(kSetChannelFormat, i, mhz.c_str())) return fail("设置发射通道参数失败！");
    }
    sectionDone();
    run.Deliver(&frame, code);

    // Current channel.
    values = nextSection();
    number = 0;
    LeadingNumber(values->NextToken(), &number);
    if (number < INT32_MIN || number > INT32_MAX) return fail("设置当前频道号失败！");
    if (!run.Set(kSetCurrentChannelFormat, static_cast<int>(number))) return fail("设置当前频道号失败！");
    sectionDone();
    run.Deliver(&frame, code);

    // Personality: the last section is delivered by the success end.
    values = nextSection();
    if (!setText(kSetProtocolTypeFormat, values->NextToken())) return fail("设置协议类型失败！");
    if (!setText(kSetUartRateFormat, values->NextToken())) return fail("设置串口波特率失败！");
    if (!setText(kSetLinkRateFormat, values->NextToken())) return fail("设置空中波特率失败！");
    sectionDone();
    run.Succeed(&frame, code);
}

void DataModel::QuitConfigModeAtShutdown()
{
    IController* controller = Controller();
    if (!controller) return;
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
    std::intptr_t result = -1;
    OnQuitConfigMode_QV_KT4720K(nullptr, nullptr, &result);
}
