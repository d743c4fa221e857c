/*
 * Checks each edit change by matching the whole text, converted to GBK, against a pattern compiled
 * once, plus an optional cap on its leading number. Check puts the last accepted text back when a
 * change is refused. LeadingNumber parses the integer prefix with saturation.
 */
#include "Application/mfc/core/stand-in/TypingCheck.h"

#include <climits>

#include <QLineEdit>

#include "core/serial/Text.h"

TypingCheck::TypingCheck(const std::string& pattern, long maxNumber) : maxNumber_(maxNumber)
{
    try {
        pattern_ = std::regex(pattern, std::regex::ECMAScript);
        valid_ = true;
    } catch (const std::regex_error&) {
        valid_ = false;
    }
}

bool TypingCheck::Matches(const QString& text) const
{
    if (!valid_) return text.isEmpty();
    try {
        // Converted to GBK before matching, so the pattern sees the same 8-bit text the
        // constructor's expression was written for.
        if (!std::regex_match(ToGbk(text.toStdU16String()), pattern_)) return false;
    } catch (const std::regex_error&) {
        return false;  // a pathological expression on a long text: refuse the change
    }
    // A negative maxNumber_ turns the bound off; with 255, "300x" gives 300 and is refused.
    return maxNumber_ < 0 || LeadingNumber(text) <= maxNumber_;
}

bool TypingCheck::Check(QLineEdit* edit, QString& lastAccepted) const
{
    if (!edit) return false;
    const QString text = edit->text();
    if (text == lastAccepted) return true;
    if (Matches(text)) {
        lastAccepted = text;
        return true;
    }
    if (text.isEmpty()) {
        lastAccepted = text;
    } else {
        // Setting the text raises the edit's change notice again; by then the
        // text is the accepted one and passes unchanged.
        edit->setText(lastAccepted);
    }
    edit->end(false);
    return false;
}

long LeadingNumber(const QString& text)
{
    int i = 0;
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    // A lone sign with no digits after it still yields 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        n = n * 10 + (text[i].unicode() - u'0');
        // Checked after every digit, so n never exceeds INT_MAX before the next multiply. A
        // negative overflow stores INT_MAX+1, so negating it gives exactly INT_MIN.
        if (n > INT_MAX) {
            n = negative ? static_cast<long long>(INT_MAX) + 1 : INT_MAX;
            break;
        }
    }
    return static_cast<long>(negative ? -n : n);
}
