#pragma once
// One run of a 4720K device command on its commit worker: numbered lock 1
// from start to end, the exchanges of text commands, the reports through the
// unit of work, and the link closed again at the end.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/controller/CallBackViewer.h"
#include "device/text4720k/TextJudgement.h"

class DataModel;
class IController;
class IThreadAffair;
class protocol;

namespace text4720k {

class TextRun {
public:
    // Takes lock 1, waiting at most lockWaitMs (negative: without limit), and
    // notes whether the link was open.
    TextRun(DataModel* model, IThreadAffair* unit, std::intptr_t* result, int lockWaitMs = -1);

    // False when lock 1 was not free in time: the caller sends nothing and
    // ends the run with Fail, which then releases no lock.
    bool HoldsLock() const { return locked_; }

    // Sends a line awaiting `expected` (null: any line holding a letter or
    // digit) and waits for its answer: the answer line without its end and
    // the white space around it, or why none came.
    StepResult Ask(const std::string& line, const char* expected);

    // Waits until the line stayed quiet behind the last answer as `wait`
    // says, and answers what it found.
    QuietRecord AwaitQuiet(const QuietWait& wait);
    // The link was open when the run began: a link found dead since then
    // hung up under it.
    bool LinkWasOpen() const { return wasConnected_; }
    // The link this run started on hung up: a failed step failed for want of
    // the line, not for the terminal's answer.
    bool LinkGone() const;

    void Deliver(BroadcastValue value, BroadcastType code);
    // Success: the last section (when given) is delivered first.
    void Succeed(protocol* lastFrame = nullptr, BroadcastType lastCode = 0);
    // Failure: logs the step's text, reports `sectionValue` under the section
    // in progress (when `deliver`), then ends with `finish`, or with
    // kFinishLinkLost when the link hung up.
    void Fail(const char* text, bool deliver = false, BroadcastType code = 0, BroadcastValue sectionValue = 0,
              BroadcastValue finish = 0);

private:
    void CloseLink();

    IController* controller_;
    IThreadAffair* unit_;
    std::intptr_t* result_;
    bool wasConnected_ = false;
    bool locked_ = false;
};

} // namespace text4720k
