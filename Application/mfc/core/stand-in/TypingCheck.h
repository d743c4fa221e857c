#pragma once
// The typing check of an edit: every change is matched, as a whole, against an
// ECMAScript regular expression on the edit's GBK text (the 8-bit text the
// radio and the files hold), optionally with an upper bound on the number the
// text starts with. A change that is refused gets the last accepted text back
// at once; an emptied edit is kept. Range checks belong to the moment the
// focus leaves the edit, not here.
#include <regex>
#include <string>

#include <QString>

class QLineEdit;

class TypingCheck {
public:
    // pattern: 8-bit (GBK) ECMAScript expression. An expression that does not
    // compile accepts nothing but the empty text. maxNumber >= 0 also refuses
    // a text whose leading number (LeadingNumber) is above it.
    explicit TypingCheck(const std::string& pattern, long maxNumber = -1);

    // Whether the whole text is accepted by the expression and the bound.
    bool Matches(const QString& text) const;

    // The check of one change of edit, against the text accepted before it:
    // - unchanged (the edit holds lastAccepted): true;
    // - accepted: lastAccepted becomes the text; true;
    // - refused, the edit emptied: the edit stays empty and so does
    //   lastAccepted; false;
    // - refused otherwise: lastAccepted goes back into the edit (its own
    //   change notice then finds it unchanged); false.
    // After a refusal the caret is at the end of the text.
    bool Check(QLineEdit* edit, QString& lastAccepted) const;

    bool IsValid() const { return valid_; }

private:
    std::regex pattern_;
    bool valid_ = false;
    long maxNumber_ = -1;
};

// The number a text starts with, read the way the C library reads a whole
// number: leading white space, an optional sign, then ASCII digits up to the
// first other character; no digits give 0. Saturates at the bounds of a
// 32-bit int instead of overflowing.
long LeadingNumber(const QString& text);
