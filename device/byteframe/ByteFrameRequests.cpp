// The byte-frame request builders of the data model: each builds its frame
// and sends it through Transact.
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/app/ServiceManager.h"
#include "core/app/TextTokenizer.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/Log.h"
#include "core/serial/StoreFactory.h"
#include "core/controller/IController.h"
#include "core/serial/Protocol.h"
#include "core/serial/TimeScale.h"
#include "device/byteframe/ByteFrameCommands.h"
#include "device/byteframe/OwedAnswers.h"
#include "device/model/CommandCut.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"

namespace byteproto {

namespace {
thread_local StepNotes tNotes;
} // namespace

StepNotes TakeStepNotes()
{
    const StepNotes notes = tNotes;
    tNotes = StepNotes{};
    return notes;
}

void RequestAttributes(_serialagreementcluster& attributes, const std::uint8_t* head, const std::uint8_t* tail)
{
    attributes.Reset(0);
    attributes.retryCount = kRetryCount;
    attributes.timeoutMs = ScaledMs(kReplyTimeoutMs);
    attributes.retryIntervalMs = kRetryIntervalMs;
    attributes.SetHead(reinterpret_cast<const char*>(head), 4);
    attributes.SetTail(reinterpret_cast<const char*>(tail), 4);
}

namespace {

// One request frame and what tells its answer apart.
struct Asked {
    const std::uint8_t* frame;
    unsigned length;
    Expected head;
};

// Sends one try of `request` and waits for its answer, keeping the account
// (when there is one). Answers the reply (owned by the caller), or null: a
// reply meant for another request (a late one), one whose items do not all
// parse whole, or one the account cannot give this request counts as no
// reply. Each tells the step apart from one that nothing answered.
protocol* SendOnce(IController* controller, protocol& request, const Asked& asked, IThreadAffair* unit,
                   OwedAnswers* owed)
{
    const Frame frame(asked.frame, asked.frame + asked.length);
    request.setFrameState(protocol::kIdle);
    request.SetExchangeRecord({});
    protocol* answer = controller->Send(&request, unit);
    if (!answer) {
        // An answer that came damaged or cut short is no reply either, but
        // not silence.
        const bool unusable = request.GetExchangeRecord().answerUnusable;
        if (unusable) tNotes.unusableReply = true;
        if (owed) {
            owed->Ended(frame, asked.head, unusable ? OwedAnswers::SendEnd::Unusable : OwedAnswers::SendEnd::Nothing);
        }
        return nullptr;
    }
    const char* refusal = nullptr;
    if (answer != &request) {
        const std::uint8_t* bytes = answer->getData();
        const auto count = static_cast<std::size_t>(answer->getLength());
        if (!ReplyAnswersRequest(asked.frame, asked.length, bytes, count)) refusal = "应答的标签不是请求所读的标签，按无应答处理";
        else if (!ReplyParsesWhole(asked.frame, asked.length, bytes, count)) refusal = "应答的数据项无法完整解析，按无应答处理";
    }
    if (owed) {
        const bool stands =
            owed->Ended(frame, asked.head, refusal ? OwedAnswers::SendEnd::Unusable : OwedAnswers::SendEnd::Replied);
        // Transact brings the exchange in step before it sends, so this
        // holds only for a send made without that.
        if (!refusal && !stands) refusal = "应答可能是先前请求的迟到应答，按无应答处理";
    }
    if (refusal) {
        Log("Pelorn", refusal);
        if (answer != &request) delete answer;
        answer = nullptr;
        tNotes.unusableReply = true;
    }
    return answer;
}

// Waits the pause between two tries; false once the exchange was cut.
bool PauseBetweenTries(CommandCut* cut)
{
    if (cut) return cut->Pause(kRetryIntervalMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryIntervalMs));
    return true;
}

// Brings the exchange back in step before a try of `asked`, whose answer an
// earlier try of another request may still bring: a short read, whose reply
// names its item and so can only be its own, shows that the radio came past
// every try before it (it answers in order). Up to three tries of that read,
// the usual pause apart; true once an answer to `asked` can only be its own.
bool BringInStep(IController* controller, const Asked& asked, IThreadAffair* unit, OwedAnswers& owed,
                 CommandCut* cut)
{
    const Frame waiting(asked.frame, asked.frame + asked.length);
    if (owed.InStepFor(waiting, asked.head)) return true;
    Log("Pelorn", "先前请求的应答可能仍在途中，先读取一项参数使收发重新同步");
    const Frame read = ReadRequest(kInStepTags);
    const Asked step{read.data(), static_cast<unsigned>(read.size()), kExpectRead};
    _serialagreementcluster attributes;
    RequestAttributes(attributes, step.head.data(), step.head.data());
    protocol request(step.frame, 0, static_cast<int>(step.length), &attributes);
    for (int tries = 0; tries <= static_cast<int>(kRetryCount); ++tries) {
        if (tries > 0 && !PauseBetweenTries(cut)) return false;
        delete SendOnce(controller, request, step, unit, &owed);
        if (owed.InStepFor(waiting, asked.head)) return true;
    }
    Log("Pelorn", "无法使收发重新同步，请求未发送");
    return false;
}

} // namespace

void Transact(IController* controller, const std::uint8_t* frame, unsigned length, protocol** reply,
              IThreadAffair* unit, const std::uint8_t* expectedHead, const std::uint8_t* expectedTail,
              CommandCut* cut)
{
    if (!reply) return;
    *reply = nullptr;
    if (!controller || !frame || length == 0 || !expectedHead || !expectedTail) return;

    _serialagreementcluster attributes;
    RequestAttributes(attributes, expectedHead, expectedTail);
    protocol request(frame, 0, static_cast<int>(length), &attributes);
    OwedAnswers* owed = OwedAnswersScope::Current();
    Asked asked{frame, length, {}};
    std::copy(expectedHead, expectedHead + asked.head.size(), asked.head.begin());
    protocol* answer = nullptr;
    for (int tries = 0; !answer && tries <= static_cast<int>(kRetryCount); ++tries) {
        if (tries > 0 && !PauseBetweenTries(cut)) break;
        if (owed && !BringInStep(controller, asked, unit, *owed, cut)) break;
        answer = SendOnce(controller, request, asked, unit, owed);
    }
    *reply = answer;
}

Values TakeValues(TextTokenizer* section)
{
    Values values;
    if (!section) return values;
    section->NextToken();   // the section name
    while (section->HasMoreTokens()) values.push_back(section->NextToken());
    return values;
}

} // namespace byteproto

namespace {

// Sends a built frame, or stores null for a frame that could not be built.
void SendFrame(DataModel& model, const byteproto::Frame& frame, const byteproto::Expected& expected,
               IThreadAffair* unit, TextTokenizer* items, protocol** reply)
{
    if (!reply) return;
    *reply = nullptr;
    if (!items || frame.empty()) {
        byteproto::tNotes.unbuiltFrame = frame.empty();
        return;
    }
    model.Transact(frame.data(), static_cast<unsigned>(frame.size()), reply, unit, expected.data(), expected.data());
}

// The access code from the settings file, or the built-in one.
std::string ConfigAccessCode()
{
    char code[32] = {};
    IIOProxyService* store = GetRemoteLogSystemService(GetSettingsFilePath());
    if (store) store->Read(byteproto::kAccessCodeSection, byteproto::kAccessCodeKey, code, sizeof code, "", nullptr);
    StopRemoteLogSystemService(store);
    return byteproto::IsAccessCode(code) ? std::string(code) : std::string(byteproto::kConfigAccessCode);
}

} // namespace

int DataModel::Transact(const std::uint8_t* frame, unsigned length, protocol** reply, IThreadAffair* unit,
                        const std::uint8_t* expectedHead, const std::uint8_t* expectedTail)
{
    byteproto::Transact(Controller(), frame, length, reply, unit, expectedHead, expectedTail, &cut_);
    return reply && *reply ? 1 : 0;
}

using namespace byteproto;

void DataModel::SendHandshake1(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, Handshake1(), kExpectHandshake1, u, items, reply);
}

void DataModel::SendHandshake2(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, Handshake2(), kExpectHandshake2, u, items, reply);
}

void DataModel::SendHandshake3(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, Handshake3(ConfigAccessCode()), kExpectHandshake3, u, items, reply);
}

void DataModel::RequestBaseInfo(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, ReadRequest(kBaseInfoTags), kExpectRead, u, items, reply);
}

void DataModel::RequestChannelList(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, ReadRequest(kChannelListTags), kExpectRead, u, items, reply);
}

void DataModel::RequestCurrentChannel(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, ReadRequest(kCurrentChannelTags), kExpectRead, u, items, reply);
}

void DataModel::RequestPersonality(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, ReadRequest(kPersonalityTags), kExpectRead, u, items, reply);
}

void DataModel::RequestPower(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, ReadRequest(kPowerTags), kExpectRead, u, items, reply);
}

void DataModel::RequestNetwork(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, ReadRequest(kNetworkTags), kExpectRead, u, items, reply);
}

void DataModel::RequestCallSign(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, ReadRequest(kCallSignTags), kExpectRead, u, items, reply);
}

void DataModel::SendSave(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, SaveRequest(), kExpectWriteAck, u, items, reply);
}

void DataModel::WritePersonality(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WritePersonalityFrame(TakeValues(items)), kExpectWriteAck, u, items, reply);
}

void DataModel::WriteChannelList(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WriteChannelListFrame(TakeValues(items)), kExpectWriteAck, u, items, reply);
}

void DataModel::WriteCurrentChannel(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WriteCurrentChannelFrame(TakeValues(items)), kExpectWriteAck, u, items, reply);
}

void DataModel::WriteBaseInfo(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WriteBaseInfoFrame(TakeValues(items), g_DeviceData.Capabilities.EditableFlags), kExpectWriteAck,
              u, items, reply);
}

void DataModel::WritePower(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WritePowerFrame(TakeValues(items)), kExpectWriteAck, u, items, reply);
}

void DataModel::WriteCallSign(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WriteCallSignFrame(TakeValues(items)), kExpectWriteAck, u, items, reply);
}

void DataModel::WriteNetwork(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WriteNetworkFrame(TakeValues(items), g_DeviceData.Capabilities.NetworkFieldFlags),
              kExpectWriteAck, u, items, reply);
}

void DataModel::WriteCalibration(IThreadAffair* u, TextTokenizer* items, protocol** reply)
{
    SendFrame(*this, WriteCalibrationFrame(TakeValues(items)), kExpectWriteAck, u, items, reply);
}
