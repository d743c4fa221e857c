/*
 * Classifies the text terminal's reply lines. A reply is cut at its first CRLF and trimmed, then
 * matched case-insensitively against upper-case words: "ERROR" or "ERR" as a refusal, and "OK"
 * (upper case only) as an acknowledgement, either one possibly behind an "ACK" word.
 * MayBecomeSettingAnswer also accepts text that could still grow into one of these.
 */
#include "device/text4720k/AnswerLine.h"

#include <algorithm>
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
    // Only the first line counts: "OK\r\nX" gives "OK", and a reply without CRLF is taken whole.
    const std::size_t end = reply.find("\r\n");
    return TrimWhiteSpace(end == std::string::npos ? reply : reply.substr(0, end));
}

namespace {
// `upper` must already be upper case, and the lengths must agree: "ok" equals "OK", but "OKX" does
// not, since i stops at 2 while the text holds 3.
bool EqualsUpper(const std::string& text, const char* upper)
{
    std::size_t i = 0;
    for (; upper[i] != '\0'; ++i) {
        if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
    }
    return i == text.size();
}

bool StartsUpper(const std::string& text, const char* upper)
{
    const std::size_t n = std::char_traits<char>::length(upper);
    return text.size() >= n && EqualsUpper(text.substr(0, n), upper);
}

// `part` begins `upper`, in any case.
bool BeginsUpper(const std::string& part, const char* upper)
{
    const std::size_t n = std::char_traits<char>::length(upper);
    // The part is compared with the word's first part.size() characters: "err" against "ERROR"
    // compares with "ERR". Empty or over-long parts never begin the word.
    return !part.empty() && part.size() <= n && EqualsUpper(part, std::string(upper, part.size()).c_str());
}

// A word still growing that may become the acknowledgement's "OK" (upper
// case only, as IsAcknowledgement takes it) or the refusal's "ERR" or
// "ERROR".
bool BeginsAnswerWord(const std::string& word)
{
    return (!word.empty() && word.size() <= 2 && std::string("OK", word.size()) == word) ||
           BeginsUpper(word, "ERROR");
}

// The line without white space around it and without a leading "ACK" word.
std::string AfterAck(const std::string& line)
{
    std::string text = TrimWhiteSpace(line);
    std::size_t blank = 0;
    while (blank < text.size() && !IsWhiteSpace(text[blank])) ++blank;
    // The ACK word is stripped only when something follows it, so "ack OK" gives "OK" while "ACK"
    // alone stays "ACK".
    if (blank < text.size() && EqualsUpper(text.substr(0, blank), "ACK")) text = TrimWhiteSpace(text.substr(blank));
    return text;
}

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
} // namespace

bool IsErrorLine(const std::string& line)
{
    const std::string text = AfterAck(line);
    // ERROR is tried first, and the first word that prefixes the text decides the result: "ERR:5"
    // is a refusal, while "ERRAND" and "ERRORS" are not.
    for (const char* word : {"ERROR", "ERR"}) {
        // A code or a text may follow; a letter would make it another word.
        if (StartsUpper(text, word)) {
            const std::size_t n = std::char_traits<char>::length(word);
            return text.size() == n || !IsLetter(text[n]);
        }
    }
    return false;
}

bool IsAcknowledgement(const std::string& line)
{
    const std::string text = AfterAck(line);
    // compare on a shorter text returns nonzero, so "O" fails. "OK," passes, while "OKAY" and
    // "OK1" fail.
    return text.compare(0, 2, "OK") == 0 &&
           (text.size() == 2 || (!IsLetter(text[2]) && !std::isdigit(static_cast<unsigned char>(text[2]))));
}

bool MayBecomeSettingAnswer(const std::string& text, bool blankAfter)
{
    if (text.empty() || IsAcknowledgement(text) || IsErrorLine(text)) return true;
    std::size_t blank = 0;
    while (blank < text.size() && !IsWhiteSpace(text[blank])) ++blank;
    if (blank == text.size()) {
        // Text followed by white space is a finished word, and only "ACK" can still be followed by
        // an answer. A word still growing may begin ACK, OK or ERROR, such as "AC" or "ERRO".
        if (blankAfter) return EqualsUpper(text, "ACK");
        return BeginsUpper(text, "ACK") || BeginsAnswerWord(text);
    }
    if (!EqualsUpper(text.substr(0, blank), "ACK")) return false;
    const std::string rest = TrimWhiteSpace(text.substr(blank));
    // Behind ACK there must be a single word that is still growing, such as "ACK ER". "ACK ER X"
    // fails here.
    if (blankAfter || std::any_of(rest.begin(), rest.end(), IsWhiteSpace)) return false;
    return BeginsAnswerWord(rest);
}

} // namespace text4720k
