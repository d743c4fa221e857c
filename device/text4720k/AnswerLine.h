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

// The terminal refuses the command: "ERROR" or "ERR", in any case, alone or
// after "ACK", with white space around. Such a line is never a value or an
// acknowledgement.
bool IsErrorLine(const std::string& line);

} // namespace text4720k
