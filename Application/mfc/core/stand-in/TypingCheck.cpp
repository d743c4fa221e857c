#include "Application/mfc/core/stand-in/TypingCheck.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "core/serial/Text.h"

TypingCheck::TypingCheck(const std::string& pattern)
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
    if (text.isEmpty()) return true;
    if (!valid_) return false;
    const std::string gbk = ToGbk(text.toStdU16String());
    try {
        return std::regex_match(gbk, pattern_);
    } catch (const std::regex_error&) {
        return false;  // a pathological expression on a long text: refuse the change
    }
}

bool TypingCheck::Check(QLineEdit* edit)
{
    if (!edit) return false;
    const QString text = edit->text();
    if (Matches(text)) {
        last_ = text;
        return true;
    }
    // Put the last accepted text back, with the caret where the refused
    // change began.
    const int grown = static_cast<int>(text.size() - last_.size());
    int caret = edit->cursorPosition() - (grown > 0 ? grown : 0);
    if (caret < 0) caret = 0;
    if (caret > last_.size()) caret = static_cast<int>(last_.size());
    {
        const QSignalBlocker block(edit);
        edit->setText(last_);
        edit->setCursorPosition(caret);
    }
    return false;
}
