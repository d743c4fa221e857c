/*
 * Binds one device command to the controller: the constructor takes lock 1 and notes whether the
 * link was open, Ask exchanges one text command and sorts its reply into a StepResult, and Succeed
 * or Fail ends the run by releasing the lock, reporting to the unit of work and closing the link.
 */
#include "device/text4720k/TextRun.h"

#include "core/affair/IThreadAffair.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/Protocol.h"
#include "core/serial/SerialTypes.h"
#include "device/model/DataModel.h"
#include "device/text4720k/AnswerLine.h"
#include "device/text4720k/TextCommand.h"

namespace text4720k {

namespace {
constexpr int kDeviceCommandLock = 1;
}

TextRun::TextRun(DataModel* model, IThreadAffair* unit, std::intptr_t* result, int lockWaitMs)
    : controller_(model->Controller()), unit_(unit), result_(result)
{
    // With no controller nothing is locked and the link counts as never open.
    locked_ = controller_ && controller_->Lock(kDeviceCommandLock, lockWaitMs);
    wasConnected_ = controller_ && controller_->IsConnected() != 0;
}

StepResult TextRun::Ask(const std::string& line, const char* expected)
{
    const TextExchange exchange = ExchangeTextCommand(controller_, line, expected, nullptr);
    protocol* frame = exchange.reply;
    StepResult answer;
    answer.exchange = exchange.record;
    if (!frame) {
        // A link lost is reported only when it was open at the start; otherwise a missing reply is
        // a plain silence.
        answer.linkLost = wasConnected_ && !exchange.record.linkAlive;
        return answer;
    }
    const std::string text = AnswerLine(FrameText(frame));
    // The frame is deleted here once its text is taken; only the text travels on.
    delete frame;
    if (IsErrorLine(text)) {
        Log("Pelorn", ("终端拒绝了命令：" + text).c_str());
        answer.refused = true;
        return answer;
    }
    answer.line = text;
    return answer;
}

QuietRecord TextRun::AwaitQuiet(const QuietWait& wait)
{
    return controller_ ? controller_->ClientAwaitQuiet(wait) : QuietRecord{};
}

// wasConnected_ is only true with a controller, so the dereference is guarded.
bool TextRun::LinkGone() const { return wasConnected_ && !controller_->ClientControl(kLinkControlQuery, 0); }

void TextRun::Deliver(BroadcastValue value, BroadcastType code)
{
    if (unit_) unit_->Deliver(value, code);
}

void TextRun::Succeed(protocol* lastFrame, BroadcastType lastCode)
{
    if (lastFrame) Deliver(reinterpret_cast<BroadcastValue>(lastFrame), lastCode);
    if (locked_) controller_->Unlock(kDeviceCommandLock);
    if (unit_) unit_->Finish(1);
    CloseLink();
}

void TextRun::Fail(const char* text, bool deliver, BroadcastType code, BroadcastValue sectionValue,
                   BroadcastValue finish)
{
    if (text) Log("Pelorn", text);
    // Every failure sets the caller's result to -1.
    if (result_) *result_ = -1;
    if (locked_) controller_->Unlock(kDeviceCommandLock);
    if (deliver) Deliver(sectionValue, code);
    // The link is queried before CloseLink ends it.
    if (unit_) unit_->Finish(LinkGone() ? kFinishLinkLost : finish);
    CloseLink();
}

void TextRun::CloseLink()
{
    // Both ends call this, and a link already closed is left alone.
    if (controller_ && controller_->IsConnected()) controller_->Disconnect(nullptr, nullptr);
}

} // namespace text4720k
