#pragma once
// Checks what the operator types into an edit: every change is matched, as a
// whole, against an ECMAScript regular expression on the edit's GBK text (the
// 8-bit text the radio and the files hold). A change that does not match gets
// the last accepted text back at once; an emptied edit is accepted. Range
// checks belong to the moment the focus leaves the edit, not here.
#include <regex>
#include <string>

#include <QString>

class QLineEdit;

class TypingCheck {
public:
    // pattern: 8-bit (GBK) ECMAScript expression. An expression that does not
    // compile accepts nothing but the empty text.
    explicit TypingCheck(const std::string& pattern);

    // Call on every change of the edit (its EN_CHANGE). True when the text is
    // accepted and remembered; false when the last accepted text was put back
    // (without a further change notice).
    bool Check(QLineEdit* edit);
    // Whether a text would be accepted.
    bool Matches(const QString& text) const;
    // Remembers a text the program itself put into the edit.
    void Accept(const QString& text) { last_ = text; }
    const QString& LastAccepted() const { return last_; }
    bool IsValid() const { return valid_; }

private:
    std::regex pattern_;
    bool valid_ = false;
    QString last_;
};
