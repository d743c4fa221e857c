// The data model's exchanges with a byte-frame radio: read everything, write
// everything, calibrate the input voltage. Each holds lock 1 for its whole
// run, reports every section's reply to its unit of work and ends with the
// unit's Finish; a failed step is logged in its own words.
#include "device/byteframe/ByteFrameCommands.h"

#include <string>

#include "core/affair/IThreadAffair.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/Protocol.h"
#include "core/serial/SerialTypes.h"
#include "core/serial/TimeScale.h"
#include "device/byteframe/OwedAnswers.h"
#include "device/model/CommandCut.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"

namespace {

constexpr const char* kLogTag = "Pelorn";
constexpr char kSectionSeparator[] = "\x17\x17";

// One run of an exchange: the lock, the script's items, the current reply.
//
// The link may be closed under a running exchange (a disconnect, the
// program's shutdown or restart). The exchange is then cut: it stops asking,
// sends the exit frame once when it has sent anything (the radio may be in
// configuration mode), and ends with kFinishCut; the closing waits for it. A
// link that hung up ends it with kFinishLinkLost.
class Exchange {
public:
    Exchange(DataModel& model, const char* name, IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
        : model_(model), cut_(model.Cut()), name_(name), controller_(model.Controller()), unit_(unit), items_(items),
          result_(result)
    {
    }
    ~Exchange()
    {
        Drop();
        if (entered_) cut_.Leave();
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Takes lock 1 and skips the command name. Without a controller there is
    // no link to talk to: the exchange fails at once. While the link is being
    // closed nothing is sent: the exchange ends as cut.
    bool Begin()
    {
        if (!controller_ || !items_) {
            SetFailed();
            if (unit_) unit_->Finish(0);
            return false;
        }
        controller_->Lock(1, -1);
        items_->NextToken();
        wasConnected_ = controller_->IsConnected() != 0;
        if (!cut_.Enter()) {
            Log(kLogTag, (name_ + "()::连接正在关闭，操作未执行").c_str());
            SetFailed();
            controller_->Unlock(1);
            if (unit_) unit_->Finish(LinkGone() ? kFinishLinkLost : kFinishCut);
            return false;
        }
        entered_ = true;
        return true;
    }

    // Runs a request builder that needs no section; true when a reply came.
    // The reply stays until the next request, Deliver or Drop. Nothing is
    // sent once the exchange is cut.
    bool Request(DataModel::ByteFrameRequest builder) { return Run(builder, items_); }

    // Sends the exit frame that ends the exchange; true when it was answered.
    // Once it has gone out, a cut that ends its wait sends no second one.
    bool RequestExit()
    {
        const bool answered = Request(&DataModel::SendHandshake1);
        if (lastSent_) exitSent_ = true;
        return answered;
    }

    // Runs a write builder over a script section item.
    bool Write(DataModel::ByteFrameRequest builder, const std::string& section)
    {
        TextTokenizer values(section.data(), static_cast<unsigned>(section.size()), kSectionSeparator);
        return Run(builder, &values);
    }

    // The reply under `code`, or why none came; the receivers read the reply
    // during the call, then it is freed.
    void Deliver(BroadcastType code)
    {
        if (unit_) unit_->Deliver(reply_ ? reinterpret_cast<BroadcastValue>(reply_) : WhyNoReply(), code);
        Drop();
    }

    // The last Request or Write sent nothing: the exchange was cut before
    // it, or its values could not be framed.
    bool NothingSent() const { return !lastSent_; }

    std::string NextItem() { return items_->NextToken(); }
    bool HasMoreItems() const { return items_->HasMoreTokens(); }
    BroadcastType NextCode() { return static_cast<BroadcastType>(byteproto::ParseNumber(items_->NextToken())); }

    // Logs the failed step, then ends through the failure road with
    // `outcome` (a lost link ends as such). A step that failed because the
    // exchange was cut ends as cut instead.
    void Fail(const char* step, bool sendExit, BroadcastValue outcome = 0)
    {
        Drop();
        if (cut_.IsCut()) return EndCut();
        Log(kLogTag, step);
        // The exit frame takes the radio out of configuration; its answer is
        // not examined. Cut before it went out, it still goes, once.
        if (sendExit && !RequestExit() && !lastSent_) {
            cut_.Acknowledge();
            SendExitOnce();
        }
        Drop();
        End(LinkGone() ? kFinishLinkLost : outcome);
    }

    void Succeed()
    {
        Drop();
        End(1);
    }

    // An unanswered handshake ends the exchange as one the radio did not
    // answer, when there was a link to answer on (without one, a plain
    // failure).
    void FailHandshake(const char* step, bool sendExit)
    {
        Fail(step, sendExit, wasConnected_ ? kFinishNoHandshake : 0);
    }

private:
    // Sends what `builder` builds from `values`; nothing once the exchange is
    // cut. Notes whether it went out, and whether a reply came that could not
    // be used.
    bool Run(DataModel::ByteFrameRequest builder, TextTokenizer* values)
    {
        Drop();
        lastSent_ = false;
        if (cut_.IsCut()) return false;
        sent_ = lastSent_ = true;
        byteproto::TakeStepNotes();
        (model_.*builder)(nullptr, values, &reply_);
        const byteproto::StepNotes notes = byteproto::TakeStepNotes();
        unusable_ = notes.unusableReply && !reply_;
        if (notes.unbuiltFrame) lastSent_ = false;
        return reply_ != nullptr;
    }

    // A step without reply: a cut or a lost link (whose own end line the
    // command's end brings), a reply that came but could not be used, or
    // nothing in time.
    BroadcastValue WhyNoReply()
    {
        if (LinkGone()) return kFinishLinkLost;
        if (cut_.IsCut()) return kFinishCut;
        return unusable_ ? kSectionAnswerUnusable : 0;
    }

    // The cut road: no more requests; the exit frame once, with a short
    // time-out, when anything was sent and the exit frame was not among it.
    void EndCut()
    {
        cut_.Acknowledge();
        Drop();
        Log(kLogTag, (name_ + "()::连接已关闭，操作中断").c_str());
        if (sent_ && !exitSent_) SendExitOnce();
        End(LinkGone() ? kFinishLinkLost : kFinishCut);
    }

    void SendExitOnce()
    {
        const byteproto::Frame frame = byteproto::Handshake1();
        _serialagreementcluster attributes;
        byteproto::RequestAttributes(attributes, byteproto::kExpectHandshake1.data(),
                                     byteproto::kExpectHandshake1.data());
        attributes.timeoutMs = ScaledMs(byteproto::kCutExitTimeoutMs);
        attributes.retryCount = 0;
        protocol request(frame.data(), 0, static_cast<int>(frame.size()), &attributes);
        delete controller_->Send(&request, nullptr);
    }

    // The link this exchange began on is gone (the line hung up, or it was
    // closed after a hang-up).
    bool LinkGone() { return wasConnected_ && !controller_->ClientControl(kLinkControlQuery, 0); }

    void End(BroadcastValue outcome)
    {
        if (outcome != 1) SetFailed();
        cut_.Leave();
        entered_ = false;
        controller_->Unlock(1);
        if (unit_) unit_->Finish(outcome);
    }

    void Drop()
    {
        delete reply_;
        reply_ = nullptr;
    }
    void SetFailed()
    {
        if (result_) *result_ = -1;
    }

    DataModel& model_;
    // The answers its requests' tries may still get, kept by Transact while
    // the exchange runs, which brings the exchange back in step by them.
    byteproto::OwedAnswers owed_;
    byteproto::OwedAnswersScope owedScope_{owed_};
    CommandCut& cut_;
    const std::string name_;
    IController* controller_;
    IThreadAffair* unit_;
    TextTokenizer* items_;
    std::intptr_t* result_;
    protocol* reply_ = nullptr;
    bool wasConnected_ = false;
    bool entered_ = false;    // between Enter and Leave of the cut
    bool sent_ = false;       // something went to the radio
    bool lastSent_ = false;   // the last Request or Write sent its frame
    bool unusable_ = false;   // the last Request or Write got replies, none usable
    bool exitSent_ = false;   // the exit frame went out
};

} // namespace

void DataModel::OnReadAll(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    Exchange x(*this, "OnReadAll", unit, items, result);
    if (!x.Begin()) return;

    if (!x.Request(&DataModel::SendHandshake1)) return x.FailHandshake("OnReadAll()::握手第1次失败", false);
    if (!x.Request(&DataModel::SendHandshake2)) return x.FailHandshake("OnReadAll()::握手第2次失败", true);
    if (!x.Request(&DataModel::SendHandshake3)) return x.FailHandshake("OnReadAll()::握手第3次失败", true);

    // The reads deliver before they test the reply, so a failed section still
    // reaches its page, with the reason why no reply came.
    struct Section {
        ByteFrameRequest request;
        const char* failure;
    };
    static constexpr Section kFixed[] = {
        {&DataModel::RequestBaseInfo, "OnReadAll()::读取电台基本信息"},
        {&DataModel::RequestChannelList, "OnReadAll()::读取电台频道信息"},
        {&DataModel::RequestCurrentChannel, "OnReadAll()::读取电台当前信道号"},
        {&DataModel::RequestPersonality, "OnReadAll()::读取电台个性化参数"},
    };
    for (const Section& s : kFixed) {
        const bool ok = x.Request(s.request);
        x.Deliver(x.NextCode());
        if (!ok) return x.Fail(s.failure, true);
    }

    if (x.NextCode() == 22) {
        const bool ok = x.Request(&DataModel::RequestPower);
        x.Deliver(22);
        if (!ok) return x.Fail("OnReadAll()::读取电源参数失败", true);
    }

    for (;;) {
        const BroadcastType code = x.HasMoreItems() ? x.NextCode() : 0;
        if (code == 0) {
            if (!x.RequestExit()) return x.Fail("OnReadAll()::发送程序退出命令", true);
            return x.Succeed();
        }
        if (code == 27) {
            const bool ok = x.Request(&DataModel::RequestNetwork);
            x.Deliver(27);
            if (!ok) return x.Fail("OnReadAll()::读取网络参数失败", true);
        } else if (code == 32) {
            const bool ok = x.Request(&DataModel::RequestCallSign);
            x.Deliver(32);
            if (!ok) return x.Fail("OnReadAll()::读取CallSign参数失败", true);
        }
    }
}

void DataModel::OnWriteAll(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    Exchange x(*this, "OnWriteAll", unit, items, result);
    if (!x.Begin()) return;

    if (!x.Request(&DataModel::SendHandshake1)) return x.FailHandshake("OnWriteAll()::握手第一次失败", false);
    if (!x.Request(&DataModel::SendHandshake2)) return x.FailHandshake("OnWriteAll()::握手第二次失败", true);
    if (!x.Request(&DataModel::SendHandshake3)) return x.FailHandshake("OnWriteAll()::握手第三次失败", true);

    // Every section sent is delivered under its code: the radio's answer, or
    // for the one the write stops at the reason why none came (as a read
    // delivers), so that its page can say what was not written and why. A
    // section whose values cannot be framed is not sent: it fails its step
    // without an event, as the radio was never asked.
    auto write = [&x](ByteFrameRequest builder, const char* failure) {
        const bool answered = x.Write(builder, x.NextItem());
        const BroadcastType code = x.NextCode();
        if (!x.NothingSent()) x.Deliver(code);
        if (!answered) x.Fail(failure, true);
        return answered;
    };
    const unsigned char* editable = g_DeviceData.Capabilities.EditableFlags;

    if (!write(&DataModel::WritePersonality, "OnWriteAll()::设置个性化参数")) return;
    if (!write(&DataModel::WriteChannelList, "OnWriteAll()::设置信道列表")) return;
    if (!write(&DataModel::WriteCurrentChannel, "OnWriteAll()::设置当前频道号")) return;
    if (byteproto::BaseInfoDue(editable)) {
        if (!write(&DataModel::WriteBaseInfo, "OnWriteAll()::设置基本信息")) return;
    } else {
        x.NextItem();   // the section and its code, not sent
        x.NextItem();
    }
    if (!write(&DataModel::WritePower, "OnWriteAll()::设置电压参数失败")) return;
    if (editable[kEditCallSign] && !write(&DataModel::WriteCallSign, "OnWriteAll()::CallSign")) return;

    const std::string network = x.NextItem();
    const BroadcastType networkCode = x.HasMoreItems() ? x.NextCode() : 0;
    if (networkCode == 28) {
        const bool answered = x.Write(&DataModel::WriteNetwork, network);
        if (!x.NothingSent()) x.Deliver(28);
        if (!answered) return x.Fail("OnWriteAll()::设置网络参数失败", true);
    }

    // Every section is in the radio now: a save or an exit that goes
    // unconfirmed is delivered under its own code, which tells it apart from
    // a write that stopped at a section.
    if (!x.Request(&DataModel::SendSave)) {
        x.Deliver(byteproto::kWriteSaveStep);
        return x.Fail("OnWriteAll()::发送参数保存命令", true);
    }
    if (!x.RequestExit()) {
        x.Deliver(byteproto::kWriteExitStep);
        return x.Fail("OnWriteAll()::发送程序退出命令", true);
    }
    x.Succeed();
}

void DataModel::OnWriteInputVoltageCal(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result)
{
    Exchange x(*this, "OnWriteInputVoltageCal", unit, items, result);
    if (!x.Begin()) return;

    // Handshakes 2 and 3 may each fail once: the sequence then starts again
    // from the first handshake.
    int budget2 = 1;
    int budget3 = 1;
    for (;;) {
        if (!x.Request(&DataModel::SendHandshake1)) return x.Fail("OnWriteInputVoltageCal()::握手第一次失败", true);
        if (!x.Request(&DataModel::SendHandshake2)) {
            if (budget2-- > 0) continue;
            return x.Fail("OnWriteInputVoltageCal()::握手第二次失败", true);
        }
        if (!x.Request(&DataModel::SendHandshake3)) {
            if (budget3-- > 0) continue;
            return x.Fail("OnWriteInputVoltageCal()::握手第三次失败", true);
        }
        break;
    }

    if (!x.Write(&DataModel::WriteCalibration, x.NextItem()))
        return x.Fail("OnWriteInputVoltageCal()::设置校准参数失败", true);
    x.Deliver(x.NextCode());
    if (!x.Request(&DataModel::SendSave)) return x.Fail("OnWriteInputVoltageCal()::发送参数保存命令失败", true);
    if (!x.RequestExit()) return x.Fail("OnWriteInputVoltageCal()::发送程序退出命令失败", true);
    x.Succeed();
}
