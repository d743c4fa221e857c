#include "device/byteframe/ByteFrameCommands.h"

#include <chrono>
#include <string>
#include <thread>

#include "core/affair/IThreadAffair.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/Protocol.h"
#include "core/serial/TimeScale.h"

namespace byteframe {

namespace {

constexpr const char* kLogTag = "Pelorn";
constexpr char kSectionSeparator[] = "\x17\x17";

// One exchange with the radio: lock 1 held from the start to the end, the
// outcome reported through the unit of work.
class Exchange {
public:
    Exchange(const Context& context, IThreadAffair* unit, TextTokenizer* items, int* result)
        : context_(context), unit_(unit), items_(items), result_(result)
    {
    }

    bool Begin()
    {
        if (!context_.controller || !items_) {
            SetFailed();
            if (unit_) unit_->Finish(0);
            return false;
        }
        context_.controller->Lock(1, -1);
        items_->NextToken();   // the command name
        return true;
    }

    // Sends a frame and answers whether a reply came; the reply stays in
    // Reply() until the next request or Drop().
    bool Request(const Frame& frame, const Expected& expected)
    {
        Drop();
        reply_ = Transact(context_.controller, frame, expected);
        return reply_ != nullptr;
    }

    // The reply (or null) under `code`; the receivers read it during the call.
    void Deliver(BroadcastType code)
    {
        if (unit_) unit_->Deliver(reinterpret_cast<BroadcastValue>(reply_), code);
        Drop();
    }

    void Drop()
    {
        delete reply_;
        reply_ = nullptr;
    }

    std::string NextItem() { return items_->NextToken(); }
    bool HasMoreItems() const { return items_->HasMoreTokens(); }
    BroadcastType NextCode() { return static_cast<BroadcastType>(ParseNumber(items_->NextToken())); }

    void Log(const char* step) { ::Log(kLogTag, step); }

    // Success: unlock, then report 1.
    void Succeed()
    {
        Drop();
        context_.controller->Unlock(1);
        if (unit_) unit_->Finish(1);
    }

    // Failure: the exit frame (its answer is not examined) when the radio may
    // be in configuration, result -1, unlock, report 0.
    void Fail(bool sendExit)
    {
        Drop();
        if (sendExit) delete Transact(context_.controller, Handshake1(), kExpectHandshake1);
        SetFailed();
        context_.controller->Unlock(1);
        if (unit_) unit_->Finish(0);
    }

    const Context& context() const { return context_; }

    ~Exchange() { Drop(); }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

private:
    void SetFailed()
    {
        if (result_) *result_ = -1;
    }

    Context context_;
    IThreadAffair* unit_;
    TextTokenizer* items_;
    int* result_;
    protocol* reply_ = nullptr;
};

} // namespace

Values SectionValues(const std::string& section)
{
    TextTokenizer tokens(section.data(), static_cast<unsigned>(section.size()), kSectionSeparator);
    tokens.NextToken();   // the section name
    Values values;
    while (tokens.HasMoreTokens()) values.push_back(tokens.NextToken());
    return values;
}

void RequestAttributes(_serialagreementcluster& attributes, const std::uint8_t* head, const std::uint8_t* tail)
{
    attributes.Reset(0);
    attributes.retryCount = kRetryCount;
    attributes.timeoutMs = ScaledMs(kReplyTimeoutMs);
    attributes.retryIntervalMs = ScaledMs(kRetryIntervalMs);
    attributes.SetHead(reinterpret_cast<const char*>(head), 4);
    attributes.SetTail(reinterpret_cast<const char*>(tail), 4);
}

void Transact(IController* controller, const std::uint8_t* frame, unsigned length, protocol** reply,
              IThreadAffair* unit, const std::uint8_t* expectedHead, const std::uint8_t* expectedTail)
{
    if (!reply) return;
    *reply = nullptr;
    if (!controller || !frame || length == 0 || !expectedHead || !expectedTail) return;

    _serialagreementcluster attributes;
    RequestAttributes(attributes, expectedHead, expectedTail);
    protocol request(frame, 0, static_cast<int>(length), &attributes);
    protocol* answer = controller->Send(&request, unit);
    for (int resent = 0; !answer && resent < 2; ++resent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ScaledMs(kRetryIntervalMs)));
        answer = controller->Send(&request, unit);
    }
    *reply = answer;
}

protocol* Transact(IController* controller, const Frame& frame, const Expected& expected)
{
    protocol* reply = nullptr;
    Transact(controller, frame.data(), static_cast<unsigned>(frame.size()), &reply, nullptr, expected.data(),
             expected.data());
    return reply;
}

void ReadAll(const Context& context, IThreadAffair* unit, TextTokenizer* items, int* result)
{
    Exchange x(context, unit, items, result);
    if (!x.Begin()) return;

    if (!x.Request(Handshake1(), kExpectHandshake1)) {
        x.Log("OnReadAll()::握手第1次失败");
        x.Fail(false);
        return;
    }
    if (!x.Request(Handshake2(), kExpectHandshake2)) {
        x.Log("OnReadAll()::握手第2次失败");
        x.Fail(true);
        return;
    }
    if (!x.Request(Handshake3(), kExpectHandshake3)) {
        x.Log("OnReadAll()::握手第3次失败");
        x.Fail(true);
        return;
    }

    // The reads deliver before they test the reply, so a failed section still
    // reaches its page, with a null frame.
    struct Section {
        std::string_view tags;
        const char* failure;
    };
    static constexpr Section fixed[] = {
        {kBaseInfoTags, "OnReadAll()::读取电台基本信息"},
        {kChannelListTags, "OnReadAll()::读取电台频道信息"},
        {kCurrentChannelTags, "OnReadAll()::读取电台当前信道号"},
        {kPersonalityTags, "OnReadAll()::读取电台个性化参数"},
    };
    for (const Section& s : fixed) {
        const bool ok = x.Request(ReadRequest(s.tags), kExpectRead);
        x.Deliver(x.NextCode());
        if (!ok) {
            x.Log(s.failure);
            x.Fail(true);
            return;
        }
    }

    if (x.NextCode() == 22) {
        const bool ok = x.Request(ReadRequest(kPowerTags), kExpectRead);
        x.Deliver(22);
        if (!ok) {
            x.Log("OnReadAll()::读取电源参数失败");
            x.Fail(true);
            return;
        }
    }

    for (;;) {
        const BroadcastType code = x.HasMoreItems() ? x.NextCode() : 0;
        if (code == 0) {
            if (!x.Request(Handshake1(), kExpectHandshake1)) {
                x.Log("OnReadAll()::发送程序退出命令");
                x.Fail(true);
                return;
            }
            x.Succeed();
            return;
        }
        std::string_view tags;
        const char* failure = nullptr;
        if (code == 27) {
            tags = kNetworkTags;
            failure = "OnReadAll()::读取网络参数失败";
        } else if (code == 32) {
            tags = kCallSignTags;
            failure = "OnReadAll()::读取CallSign参数失败";
        } else {
            continue;
        }
        const bool ok = x.Request(ReadRequest(tags), kExpectRead);
        x.Deliver(code);
        if (!ok) {
            x.Log(failure);
            x.Fail(true);
            return;
        }
    }
}

void WriteAll(const Context& context, IThreadAffair* unit, TextTokenizer* items, int* result)
{
    Exchange x(context, unit, items, result);
    if (!x.Begin()) return;

    if (!x.Request(Handshake1(), kExpectHandshake1)) {
        x.Log("OnWriteAll()::握手第一次失败");
        x.Fail(false);
        return;
    }
    if (!x.Request(Handshake2(), kExpectHandshake2)) {
        x.Log("OnWriteAll()::握手第二次失败");
        x.Fail(true);
        return;
    }
    if (!x.Request(Handshake3(), kExpectHandshake3)) {
        x.Log("OnWriteAll()::握手第三次失败");
        x.Fail(true);
        return;
    }

    static const std::uint8_t kNoFlags[kEditableFlagCount] = {};
    const std::uint8_t* editable = context.editableFlags ? context.editableFlags : kNoFlags;
    const std::uint8_t* network = context.networkFlags ? context.networkFlags : kNoFlags;

    // A section whose frame cannot be built (empty) gets no reply: its step fails.
    auto write = [&](const Frame& frame, const char* failure) {
        if (!x.Request(frame, kExpectWriteAck)) {
            x.Log(failure);
            x.Fail(true);
            return false;
        }
        x.Deliver(x.NextCode());
        return true;
    };

    if (!write(WritePersonalityFrame(SectionValues(x.NextItem())), "OnWriteAll()::设置个性化参数")) return;
    if (!write(WriteChannelListFrame(SectionValues(x.NextItem())), "OnWriteAll()::设置信道列表")) return;
    if (!write(WriteCurrentChannelFrame(SectionValues(x.NextItem())), "OnWriteAll()::设置当前频道号")) return;
    if (BaseInfoDue(editable)) {
        if (!write(WriteBaseInfoFrame(SectionValues(x.NextItem()), editable), "OnWriteAll()::设置基本信息")) return;
    } else {
        x.NextItem();
        x.NextItem();
    }
    if (!write(WritePowerFrame(SectionValues(x.NextItem())), "OnWriteAll()::设置电压参数失败")) return;
    if (editable[19]) {
        if (!write(WriteCallSignFrame(SectionValues(x.NextItem())), "OnWriteAll()::CallSign")) return;
    }

    const std::string networkSection = x.NextItem();
    const BroadcastType networkCode = x.HasMoreItems() ? x.NextCode() : 0;
    if (networkCode == 28) {
        if (!x.Request(WriteNetworkFrame(SectionValues(networkSection), network), kExpectWriteAck)) {
            x.Log("OnWriteAll()::设置网络参数失败");
            x.Fail(true);
            return;
        }
        x.Deliver(28);
    }

    if (!x.Request(SaveRequest(), kExpectWriteAck)) {
        x.Log("OnWriteAll()::发送参数保存命令");
        x.Fail(true);
        return;
    }
    if (!x.Request(Handshake1(), kExpectHandshake1)) {
        x.Log("OnWriteAll()::发送程序退出命令");
        x.Fail(true);
        return;
    }
    x.Succeed();
}

void WriteInputVoltageCal(const Context& context, IThreadAffair* unit, TextTokenizer* items, int* result)
{
    Exchange x(context, unit, items, result);
    if (!x.Begin()) return;

    // Handshakes 2 and 3 may each fail once: the sequence then starts again.
    int budget2 = 1;
    int budget3 = 1;
    for (;;) {
        if (!x.Request(Handshake1(), kExpectHandshake1)) {
            x.Log("OnWriteInputVoltageCal()::握手第一次失败");
            x.Fail(true);
            return;
        }
        if (!x.Request(Handshake2(), kExpectHandshake2)) {
            if (budget2-- > 0) continue;
            x.Log("OnWriteInputVoltageCal()::握手第二次失败");
            x.Fail(true);
            return;
        }
        if (!x.Request(Handshake3(), kExpectHandshake3)) {
            if (budget3-- > 0) continue;
            x.Log("OnWriteInputVoltageCal()::握手第三次失败");
            x.Fail(true);
            return;
        }
        break;
    }

    if (!x.Request(WriteCalibrationFrame(SectionValues(x.NextItem())), kExpectWriteAck)) {
        x.Log("OnWriteInputVoltageCal()::设置校准参数失败");
        x.Fail(true);
        return;
    }
    x.Deliver(x.NextCode());
    if (!x.Request(SaveRequest(), kExpectWriteAck)) {
        x.Log("OnWriteInputVoltageCal()::发送参数保存命令失败");
        x.Fail(true);
        return;
    }
    if (!x.Request(Handshake1(), kExpectHandshake1)) {
        x.Log("OnWriteInputVoltageCal()::发送程序退出命令失败");
        x.Fail(true);
        return;
    }
    x.Succeed();
}

} // namespace byteframe
