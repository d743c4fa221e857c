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
    const Frame asked(frame, frame + length);
    Expected head;
    std::copy(expectedHead, expectedHead + head.size(), head.begin());
    // A reply meant for another request (a late one), or one whose items do
    // not all parse whole, counts as no reply: the request is sent again.
    // Either tells the step apart from one that nothing answered.
    auto send = [&]() -> protocol* {
        request.setFrameState(protocol::kIdle);
        request.SetExchangeRecord({});
        protocol* answer = controller->Send(&request, unit);
        if (!answer) {
            // An answer that came damaged or cut short is no reply either,
            // but not silence.
            const bool unusable = request.GetExchangeRecord().answerUnusable;
            if (unusable) tNotes.unusableReply = true;
            if (owed) {
                owed->Ended(asked, head, unusable ? OwedAnswers::SendEnd::Unusable : OwedAnswers::SendEnd::Nothing);
            }
            return nullptr;
        }
        const char* refusal = nullptr;
        if (answer != &request) {
            const std::uint8_t* bytes = answer->getData();
            const auto count = static_cast<std::size_t>(answer->getLength());
            if (!ReplyAnswersRequest(frame, length, bytes, count)) refusal = "应答的标签不是请求所读的标签，按无应答处理";
            else if (!ReplyParsesWhole(frame, length, bytes, count)) refusal = "应答的数据项无法完整解析，按无应答处理";
        }
        if (owed) {
            const bool stands = owed->Ended(asked, head, refusal ? OwedAnswers::SendEnd::Unusable
                                                                 : OwedAnswers::SendEnd::Replied);
            // An acknowledgement names no request: one that may be the late
            // answer of an earlier try confirms nothing of this one.
            if (!refusal && !stands) refusal = "应答可能是先前请求的迟到应答，按无应答处理";
        }
        if (refusal) {
            Log("Pelorn", refusal);
            if (answer != &request) delete answer;
            answer = nullptr;
            tNotes.unusableReply = true;
        }
        return answer;
    };
    protocol* answer = send();
    for (int resent = 0; !answer && resent < 2; ++resent) {
        if (cut) {
            if (!cut->Pause(kRetryIntervalMs)) break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryIntervalMs));
        }
        answer = send();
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
