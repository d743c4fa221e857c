#pragma once
// The text area of the message window: text is handed in bit by bit and kept
// at no more than kTextCap characters by dropping the oldest ones. Lengths
// count UTF-16 units with a line break as the two characters CR LF, the way
// the text is handed in.
#include "Application/mfc/core/stand-in/Window.h"
#include "core/sync/SyncLock.h"

class QPlainTextEdit;

class CUI01Edit : public CWnd {
public:
    static constexpr int kTextCap = 8000000;

    CUI01Edit();
    ~CUI01Edit() override;

    int SetMode(int mode);
    int Mode() const { return mode_; }
    // Appends text (nothing happens without a window).
    void AppendText(const QString& text);
    void ClearText();

    // The text as handed in (CR LF line breaks) and its length.
    QString GetText() const { return text_; }
    int GetTextLength() const { return static_cast<int>(text_.size()); }

    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    void FlushToEdit();
    QPlainTextEdit* Edit() const;

    QString m_stringTextBuffer;
    int mode_ = 0;
    SyncLock bufferLock_;
    QString text_;  // what the edit holds, counted as the cap counts it
};
