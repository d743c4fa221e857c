#include "device/text4720k/AnswerLine.h"

#include <cctype>

namespace text4720k {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string TrimWhiteSpace(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string AnswerLine(const std::string& reply)
{
    const std::size_t end = reply.find("\r\n");
    return TrimWhiteSpace(end == std::string::npos ? reply : reply.substr(0, end));
}

namespace {
bool EqualsUpper(const std::string& text, const char* upper)
{
    std::size_t i = 0;
    for (; upper[i] != '\0'; ++i) {
        if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
    }
    return i == text.size();
}
} // namespace

bool IsErrorLine(const std::string& line)
{
    std::string word = TrimWhiteSpace(line);
    std::size_t blank = 0;
    while (blank < word.size() && !IsWhiteSpace(word[blank])) ++blank;
    if (blank < word.size() && EqualsUpper(word.substr(0, blank), "ACK")) word = TrimWhiteSpace(word.substr(blank));
    return EqualsUpper(word, "ERROR") || EqualsUpper(word, "ERR");
}

} // namespace text4720k
