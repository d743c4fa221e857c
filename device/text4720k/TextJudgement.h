#pragma once
// How a read or write of the 4720K terminal judges what the link hands back:
// whether a step's answer is taken, how long the line must stay quiet behind
// the last answer of a pass, and what a run of sections does once a pass over
// them ended. Plain functions of the link's records, so that every road can
// be tried without a port or a thread.
//
// The terminal's answers do not say which command they answer. A line of its
// own that arrives right before an answer, of the form the command awaits,
// is taken in the answer's place, and every answer after it then answers the
// command before its own. Nothing after such a line can be trusted until the
// line stayed quiet behind the last answer, so the sections of a pass stand
// only at its end, once the line settled; a pass in doubt is asked again once,
// and in doubt again nothing of it is delivered.
#include <chrono>
#include <optional>
#include <string>

#include "core/controller/CallBackViewer.h"
#include "core/serial/ExchangeRecord.h"

namespace text4720k {

// What one command brought back.
struct StepResult {
    std::optional<std::string> line;   // the answer line
    bool refused = false;              // the terminal refused the command
    bool linkLost = false;             // the line hung up
    ExchangeRecord exchange;           // what the link found around it
};

// How a step ends its pass; None when its answer is taken.
enum class StepEnd {
    None,
    Doubt,       // lines nobody asked for: no answer can be told apart from them
    OtherForm,   // an answer of another form than the command awaits
    Unusable,    // an answer came but was cut short
    Silent,      // nothing came in time
    Refused,     // the terminal refused the command
    OverLimit,   // a well-formed answer beyond what the edition holds
    NotSent,     // the step's line could not be made (a value that does not fit it)
    LinkLost,    // the line hung up
};

// `fits`: the answer line (when there is one) has the form its command awaits.
// `firstOfPass`: lines before the first command of a pass answer none of its
// commands, so they cast no doubt on it.
StepEnd JudgeStep(const StepResult& result, bool fits, bool firstOfPass);

// The terminal's timing and the program's own, as a read or write saw them.
struct LineTiming {
    // The longest the terminal took from a command's last byte to the first
    // byte of its answer.
    std::chrono::microseconds slowestTurnaround{0};
    // The longest the program took from an answer until it handed its next
    // command to the port.
    std::chrono::microseconds slowestOwn{0};
    // The bytes of the last command on the wire.
    std::chrono::microseconds lastCommandWire{0};
    std::chrono::microseconds characterTime{0};

    // Adds one exchange; `previous` is the exchange before it in the same
    // pass (null for a pass's first).
    void Add(const ExchangeRecord& exchange, const ExchangeRecord* previous);

    // How long the line must stay quiet behind the last answer of a pass
    // before no answer of it can still be on its way: twice the slowest
    // turnaround (room for the terminal's jitter), plus the slowest own time
    // and the last command's bytes on the wire (when every answer came one
    // command late, the real last answer comes behind the one taken by up to
    // the turnaround the program saw for it, its own time and the last
    // command's bytes), plus three characters for the answer's first bytes;
    // at most `limit`, a command's time-out.
    std::chrono::microseconds QuietTime(std::chrono::microseconds limit) const;
};

// Whether the pass's end needs the line to settle before it is decided: the
// sections taken so far stand only when no line follows the last answer, and
// an answer of another form followed by a line is a pass in doubt.
bool EndNeedsSettling(StepEnd end);

// How the line must settle behind the last answer of a pass that ended with
// `end` (one that EndNeedsSettling) before the pass is decided: `quiet` (the
// pass's QuietTime), or, where a write's setting was refused after another
// setting of the pass (`firstOfPass` false), that setting's whole time-out
// (`refusedTimeout`), the first answer ending the wait. A refusal may be the
// answer of the setting before, a line of the terminal's own having been
// taken in that one's place, and the refused setting's own answer may then
// come as late as its time-out allows; only a line that can answer a setting
// (an acknowledgement, a refusal) shows the slip, so a write's refusal
// counts answers alone, at the first setting too. Where no setting came
// before, no earlier answer can still be on its way: the quiet time does.
// The long wait costs refused writes alone.
QuietWait SettleWait(StepEnd end, bool read, bool firstOfPass, const QuietWait& quiet,
                     std::chrono::milliseconds refusedTimeout);

struct Decision {
    enum class Action { Succeed, AskAgain, Fail };
    Action action = Action::Fail;
    bool sectionsStand = false;       // the sections taken in this pass are delivered
    BroadcastValue sectionValue = 0;  // Fail: under the section in progress (0 nothing came)
    BroadcastValue finish = 0;        // Fail: the command's end (0 failed)
};

// What the sequence does when a pass ended with `end` (None: every section
// was asked), after `linesAfter` (lines came behind the last answer while the
// line settled; only asked where EndNeedsSettling). `askedAgain`: this pass
// was already the second. `read`: a read, which delivers nothing of a pass
// that did not succeed (after a refusal or a silence no earlier answer of it
// can be told from a line of the terminal's own), and whose refused step says
// its answer could not be used; a write keeps the settings acknowledged
// before the step that ended it and says the setting was refused.
Decision Decide(StepEnd end, bool linesAfter, bool askedAgain, bool read);

} // namespace text4720k
