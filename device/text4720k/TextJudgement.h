#pragma once
// How a read or write of the 4720K terminal judges what the link hands back:
// whether a step's answer is taken, and what a run of sections does once a
// pass over them ended. Plain functions of the results, so that every road
// can be tried without a port or a thread.
//
// The terminal's answers do not say which command they answer. A line of its
// own that arrives right before an answer, of the form the command awaits,
// is taken in the answer's place, and every answer after it then answers the
// command before its own. Nothing after such a line can be trusted until the
// line stayed quiet behind the last answer, so the sections of a pass stand
// only at its end, once the line settled; a pass in doubt is asked again once,
// and in doubt again nothing of it is delivered.
#include <optional>
#include <string>

#include "core/controller/CallBackViewer.h"

namespace text4720k {

// What one command brought back.
struct StepResult {
    std::optional<std::string> line;   // the answer line
    bool refused = false;              // the terminal refused the command
    bool unusable = false;             // an answer came but was cut short
    bool linesAround = false;          // lines came before or beside it that no command took
    bool linkLost = false;             // the line hung up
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
StepEnd JudgeStep(const StepResult& result, bool fits);

// Whether the pass's end needs the line to settle before it is decided: the
// sections taken so far stand only when no line follows the last answer, and
// an answer of another form followed by a line is a pass in doubt.
bool EndNeedsSettling(StepEnd end);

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
// was already the second. `read`: a read, whose refused step says its answer
// could not be used; a write says the setting was refused.
Decision Decide(StepEnd end, bool linesAfter, bool askedAgain, bool read);

} // namespace text4720k
