#pragma once
// A read or write of the 4720K terminal as a run of sections of commands, in
// which a line is taken as an answer only when it can only be that answer
// (device/text4720k/TextJudgement.h says how each result is judged).
//
// A pass asks every section in order and keeps what they bring. The sections
// stand, and are delivered in order, only once the pass ended and the line
// stayed quiet behind its last answer; a pass in doubt is asked again from
// the start once, and in doubt again the sequence fails delivering none of
// it. Silence, a refusal or a value beyond a limit ends the sequence with the
// sections before the failed step standing; a write's refusal only once no
// answer came behind it within the refused setting's whole time-out (it may
// be the answer of the setting before: SettleWait says why), or within the
// quiet time where it refused the pass's first setting.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/controller/CallBackViewer.h"
#include "device/text4720k/TextJudgement.h"

namespace text4720k {

class TextRun;

class TextSequence {
public:
    // `read`: a read (a refused step says its answer could not be used); a
    // write says its setting was refused.
    TextSequence(TextRun& run, bool read) : run_(run), read_(read) {}

    using Fits = std::function<bool(const std::string&)>;
    // Sends `line` awaiting `expected` (null: any line holding a letter or
    // digit) and answers the answer line when it came clean and `fits` it
    // (when given). Otherwise nothing: the section in progress ends, and
    // `failure` is the text its failure logs.
    std::optional<std::string> Ask(const std::string& line, const char* expected, const char* failure,
                                   const Fits& fits = {});
    // Ends the section in progress without an answer to take: `end` is
    // StepEnd::OverLimit (its answer came clean but is beyond a limit) or
    // StepEnd::NotSent. Answers false, for the section to return.
    bool Refuse(const char* failure, StepEnd end);

    struct Section {
        BroadcastType code;
        // Asks the section's commands, collecting what they bring in `text`;
        // false when a step ended the section (Ask or Refuse).
        std::function<bool(TextSequence&, std::string& text)> ask;
    };
    using Stand = std::function<void(std::size_t index, const std::string& text)>;
    // Runs the sections, calling `stand` for each section that stands, in
    // order, except the last: when every section was asked, `last` holds the
    // last one's text and the caller ends the run with it (true). On failure
    // the run has been ended and false comes back.
    bool Run(const std::vector<Section>& sections, const Stand& stand, std::string& last);

private:
    TextRun& run_;
    bool read_;
    StepEnd end_ = StepEnd::None;
    const char* failure_ = nullptr;
    LineTiming timing_;                          // over every pass of the run
    std::optional<ExchangeRecord> previous_;     // the last exchange of this pass
    bool lastWasFirst_ = false;                  // that exchange was the pass's first
};

} // namespace text4720k
