#pragma once
// What the 4720K terminal's answer lines say beyond their words: the line
// itself without its end and the white space around it, and the terminal's
// refusal of a command.
#include <string>

namespace text4720k {

// Blank, tab, CR, LF, vertical tab and form feed.
bool IsWhiteSpace(char c);

// The text without the white space before and after it.
std::string TrimWhiteSpace(const std::string& text);

// The answer line of a reply: the bytes before its first CR LF (all of them
// when there is none), without the white space around them.
std::string AnswerLine(const std::string& reply);

// The terminal refuses the command: the line's first word, after an optional
// "ACK", is "ERROR" or "ERR" in any case, alone or followed by a code or a
// text ("ERROR: 3", "ERR 12", "ERR12"), with white space around. Such a line
// is never a value or an acknowledgement.
bool IsErrorLine(const std::string& line);

// The terminal takes a setting: "OK" stands as a word of its own at the
// line's start, after an optional "ACK" ("OK", "ACK OK"). A word that only
// holds the letters ("NOK", "OKAY") acknowledges nothing.
bool IsAcknowledgement(const std::string& line);

// The beginning of a line (`text`, white space before it gone), followed by
// white space (`blankAfter`) or not, may still become an acknowledgement or
// a refusal, whatever else comes: one already, or the beginning of one, an
// "ACK" in front of it included. Nothing yet (`text` empty) may become one.
bool MayBecomeSettingAnswer(const std::string& text, bool blankAfter);

} // namespace text4720k
