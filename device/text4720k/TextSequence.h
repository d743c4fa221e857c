#pragma once
// A read or write of the 4720K terminal as a run of sections of commands, in
// which a line is taken as an answer only when it can only be that answer.
//
// Every line the terminal sends is either the answer to the command in
// flight or a line nobody asked for; the answers themselves (a firmware
// text, an "OK") do not say which command they answer. So an answer is taken
// only when no line came beside it that no command took, and when it has the
// form its command expects; otherwise the answers before it are in doubt as
// well, since a line of the terminal's own may have shifted them by one. A
// section therefore stands, and is delivered, only once the exchange after
// its last one came clean (the last section, once its own last one did).
// Sections in doubt are asked again once; in doubt again, the sequence fails
// and none of them is delivered.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/controller/CallBackViewer.h"

namespace text4720k {

class TextRun;

class TextSequence {
public:
    // `reasons`: a failed section reports why it brought nothing (a read);
    // otherwise it reports a null frame (a write).
    TextSequence(TextRun& run, bool reasons) : run_(run), reasons_(reasons) {}

    using Fits = std::function<bool(const std::string&)>;
    // Sends `line` awaiting `expected` (null: any line holding a letter or
    // digit) and answers the answer line when it came clean and `fits` it
    // (when given). Otherwise nothing: the section in progress ends, and
    // `failure` is the text its failure logs.
    std::optional<std::string> Ask(const std::string& line, const char* expected, const char* failure,
                                   const Fits& fits = {});
    // Ends the section in progress although its answers came clean: what they
    // say cannot be taken (`reason`). Answers false, for the section to return.
    bool Refuse(const char* failure, BroadcastValue reason);

    struct Section {
        BroadcastType code;
        // Asks the section's commands, collecting what they bring in `text`;
        // false when a step ended the section (Ask or Refuse).
        std::function<bool(TextSequence&, std::string& text)> ask;
    };
    using Stand = std::function<void(std::size_t index, const std::string& text)>;
    // Runs the sections in order, calling `stand` for each section that
    // stands, in order, except the last: when every section was asked, `last`
    // holds the last one's text and the caller ends the run with it (true).
    // On failure the run has been ended and false comes back.
    bool Run(const std::vector<Section>& sections, const Stand& stand, std::string& last);

private:
    enum class Ending { None, Stray, OtherForm, Final };
    struct Held {
        std::size_t index;
        std::string text;
    };
    void StandHeld();

    TextRun& run_;
    bool reasons_;
    const Stand* stand_ = nullptr;
    std::vector<Held> held_;
    Ending ending_ = Ending::None;
    const char* failure_ = nullptr;
    BroadcastValue reason_ = 0;
};

} // namespace text4720k
