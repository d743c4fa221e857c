#include "Application/mfc/core/UI01Edit.h"

#include <cstdio>
#include <new>

#include <QPlainTextEdit>
#include <QTextCursor>

#include "core/serial/Log.h"

namespace {

// The edit shows a line break as one paragraph break.
QString ForDisplay(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.remove(u'\r');
    return out;
}

}  // namespace

CUI01Edit::CUI01Edit() { SetMode(0); }

CUI01Edit::~CUI01Edit() = default;

int CUI01Edit::SetMode(int mode)
{
    const int old = mode_;
    mode_ = mode;
    return old;
}

QPlainTextEdit* CUI01Edit::Edit() const { return qobject_cast<QPlainTextEdit*>(GetWidget()); }

void CUI01Edit::PreSubclassWindow()
{
    if (QPlainTextEdit* e = Edit()) {
        text_ = e->toPlainText();
        text_.replace(u'\n', QStringLiteral("\r\n"));
        if (text_.size() > kTextCap) text_.clear();
    }
}

void CUI01Edit::AppendText(const QString& text)
{
    if (!HasWindow() || !Edit()) return;
    {
        SyncLockGuard g(&bufferLock_);
        try {
            m_stringTextBuffer += text;
        } catch (const std::bad_alloc&) {
            char line[256];
            std::snprintf(line, sizeof line, "CString CMemoryException for m_stringTextBuffer=%d,Text=%d,size=%d",
                          static_cast<int>(m_stringTextBuffer.size()), static_cast<int>(text.size()),
                          static_cast<int>(m_stringTextBuffer.size() + text.size()));
            Log("Pelorn", line);
            m_stringTextBuffer.clear();
        }
    }
    FlushToEdit();
}

void CUI01Edit::FlushToEdit()
{
    SyncLockGuard g(&bufferLock_);
    QPlainTextEdit* e = Edit();
    if (!e) return;
    const int len = GetTextLength();
    const int n = static_cast<int>(m_stringTextBuffer.size());
    if (n == 0) return;
    e->setUpdatesEnabled(false);
    QTextCursor cursor(e->document());
    if (static_cast<long long>(len) + n > kTextCap) {
        // Exactly as many characters as the new text has leave the start
        // (all of them when the new text alone passes the cap).
        const int cut = n < len ? n : len;
        // The edit shows no CR (a CR LF pair is one break, the LF), so the
        // characters shown for the cut part are those that are no CR.
        int shown = cut;
        for (int i = 0; i < cut; ++i) {
            if (text_[i] == u'\r') --shown;
        }
        cursor.setPosition(0);
        cursor.setPosition(shown, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        text_.remove(0, cut);
    }
    QString incoming = m_stringTextBuffer;
    if (incoming.size() > kTextCap) incoming = incoming.right(kTextCap);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ForDisplay(incoming));
    text_ += incoming;
    m_stringTextBuffer.clear();
    e->setUpdatesEnabled(true);
    e->setTextCursor(cursor);
    e->ensureCursorVisible();
}

void CUI01Edit::ClearText()
{
    SyncLockGuard g(&bufferLock_);
    m_stringTextBuffer.clear();
    text_.clear();
    if (QPlainTextEdit* e = Edit()) {
        e->clear();
        e->moveCursor(QTextCursor::Start);
    }
}

BOOL CUI01Edit::PreTranslateMessage(MSG* msg)
{
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_CHAR && (msg->wParam == 65 || msg->wParam == 97) &&
        msg->control) {
        if (QPlainTextEdit* e = Edit()) {
            e->selectAll();
            e->ensureCursorVisible();
        }
    }
    return FALSE;
}
