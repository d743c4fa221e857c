#pragma once
// Helpers of the dialog tests: a modal run driven from inside its own loop,
// and the status lines of the message windows.
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

#include "Application/mfc/core/UIMessage.h"
#include "Application/mfc/core/stand-in/Window.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace dialogtest {

// Runs the dialog modally; `inside` runs once the modal loop turns and is
// expected to end the dialog. A dialog still open after a generous deadline
// is ended with -99, so a broken dialog fails the test instead of hanging it.
inline std::intptr_t RunModal(CDialog& dialog, const std::function<void()>& inside)
{
    QTimer::singleShot(0, [&] { inside(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (dialog.IsModal()) dialog.EndDialog(-99);
    });
    watchdog.start(60000);
    return dialog.DoModal();
}

// The status lines of every message window, in order.
inline QStringList StatusLines()
{
    QStringList lines;
    for (CUIMessage* m : CUIMessage::RegisteredWindows())
        lines += m->Text().GetText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines;
}

// The (line number << 16 | state) entries of every message window.
inline std::vector<unsigned> StatusStates()
{
    std::vector<unsigned> states;
    for (CUIMessage* m : CUIMessage::RegisteredWindows()) {
        const auto s = m->LineStates();
        states.insert(states.end(), s.begin(), s.end());
    }
    return states;
}

} // namespace dialogtest
