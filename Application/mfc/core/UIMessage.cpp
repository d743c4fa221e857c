/*
 * Implements the message window. A registry of CUIMessage objects, matched by owner, name and kind
 * under one lock, lets the installed factory find or create a window and lets an owner close, show
 * or hide its windows. Show creates the window on first use; OnInitDialog binds the summary, lamp
 * and text controls, and InitPage replays the stored first line, while later Show calls go
 * straight to AddLine. Per-line states drive the lamp, the OK button and the translated
 * done/failed summary. While the window is open its owner is disabled; destruction enables the
 * owner again and unlists the object, which deletes itself once both Show and PostNcDestroy have
 * finished.
 */
#include "Application/mfc/core/UIMessage.h"

#include <cstring>
#include <string>

#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QWidget>

#include "core/serial/Paths.h"
#include "core/sync/SyncLock.h"
#include "store/message/PrintMessage.h"

namespace {

// The open message windows; plain pointers, owning nothing.
SyncList<CUIMessage*>& Registry()
{
    static SyncList<CUIMessage*> registry;
    return registry;
}
SyncLock& RegistryLock()
{
    static SyncLock lock;
    return lock;
}

// Copies at most 99 characters and zero-fills the rest, so out always ends in a terminator; a null
// in gives an empty result.
void CopyCut(char (&out)[100], const char* in)
{
    char cut[100] = {};
    if (in) std::strncpy(cut, in, sizeof cut - 1);  // in may be out itself
    std::memcpy(out, cut, sizeof out);
}

IMessage* FindOrCreateMessageWindow(CWnd* owner, const char* name, int kind)
{
    // A null owner stands for the main window, so lookups for "no owner" and for the main window
    // find the same windows.
    return CUIMessage::FindOrCreate(owner ? owner : AfxGetMainWnd(), name, kind);
}

// Registered when the program's windows are linked in.
[[maybe_unused]] const bool g_factoryInstalled = (InstallMessageWindowFactory(), true);

QString FramePath(int frame)
{
    // Builds the path, under the module's folder, of one frame image of the lamp animation.
    const std::string name = "Skin-pelorn\\map-mdpi\\Breathing\\" + std::to_string(frame) + ".png";
    return QString::fromStdString(ObtainModulPathFile(nullptr, name.c_str()).string());
}

}  // namespace

void InstallMessageWindowFactory() { RegisterMessageWindowFactory(&FindOrCreateMessageWindow); }

// Fills at most two integer conversions (%d, %i or %u, with flags and a width) with first and then
// second; "%%" gives "%". Example: "%d done, %03d failed" with 5 and 2: the first gives "5"; the
// second reads flag '0' and width 3, so it pads "2" to "002". A third conversion, or one of
// another type, is copied literally.
QString FormatTwoCounts(const QString& format, int first, int second)
{
    QString out;
    int used = 0;
    const int n = static_cast<int>(format.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // %[flags][width]d|i|u
        int j = i + 1;
        bool left = false, zero = false;
        while (j < n && QStringLiteral("-+ 0#").contains(format[j])) {
            if (format[j] == u'-') left = true;
            if (format[j] == u'0') zero = true;
            ++j;
        }
        int width = 0;
        while (j < n && format[j].isDigit()) width = width * 10 + format[j++].digitValue();
        if (used < 2 && j < n && (format[j] == u'd' || format[j] == u'i' || format[j] == u'u')) {
            QString number = QString::number(used == 0 ? first : second);
            if (number.size() < width) {
                // Zeros pad only when right-aligned; '-' pads with spaces on the right. The other
                // flags are read past and have no effect.
                const QString pad(width - number.size(), zero && !left ? u'0' : u' ');
                number = left ? number + pad : pad + number;
            }
            out += number;
            ++used;
            i = j;
            continue;
        }
        out += c;
    }
    return out;
}

CUIMessage::CUIMessage(int kind, const char* name, UINT templateId, UINT htmlId, CWnd* owner)
    : CUIBaseClassDialog(templateId, htmlId, owner), kind_(kind)
{
    SetOwner(owner);
    CopyCut(name_, name);
    lastLine_ = 0;
    // No window exists yet, so the colour is only stored here and applied in OnInitDialog.
    SetBackgroundColor(kBackground);
}

CUIMessage::~CUIMessage() { Unlist(); }

CUIMessage* CUIMessage::FindOrCreate(CWnd* owner, const char* name, int kind)
{
    // Only kinds whose low four bits are 1 get a window; every other kind answers null.
    if ((kind & 0xF) != 1) return nullptr;
    char cut[100];
    // The name is cut the way the constructor cuts name_, so a name longer than 99 characters
    // still matches its own window.
    CopyCut(cut, name);
    // The lock is held through the search and the insertion, so two callers cannot create twins.
    SyncLockGuard g(&RegistryLock());
    CUIMessage* found = nullptr;
    Registry().forEach([&](CUIMessage* m) {
        if (!found && m->GetOwner() == owner && std::strcmp(m->name_, cut) == 0 && m->kind_ == kind) found = m;
    });
    if (found) return found;
    // Only the object is made here; its window is created by the first Show.
    auto* created = new CUIMessage(kind, cut, kTemplateId, kHtmlId, owner);
    Registry().pushBack(created);
    return created;
}

void CUIMessage::CloseOwnerWindows(CWnd* owner)
{
    SyncLockGuard g(&RegistryLock());
    // The registry is emptied and the windows that stay are put back, so the ones being closed are
    // unlisted before SendClose runs. A null owner closes every window.
    std::list<CUIMessage*> all = Registry().takeAll();
    std::vector<CUIMessage*> closing;
    for (CUIMessage* m : all) {
        if (!owner || m->GetOwner() == owner) {
            closing.push_back(m);
        } else {
            Registry().pushBack(m);
        }
    }
    for (CUIMessage* m : closing) m->SendClose();
}

int CUIMessage::ShowOwnerWindows(CWnd* owner, int flags)
{
    SyncLockGuard g(&RegistryLock());
    Registry().forEach([&](CUIMessage* m) {
        // The flag bit is the SWP_SHOWWINDOW bit that a tab control posts when it shows a page;
        // windows not yet created are skipped.
        if (m->GetOwner() == owner && m->HasWindow()) m->ShowWindow((flags & 0x40) ? SW_SHOW : SW_HIDE);
    });
    return 0;
}

std::vector<CUIMessage*> CUIMessage::RegisteredWindows()
{
    // A copy, so callers can walk it while windows come and go.
    auto all = Registry().snapshot();
    return {all.begin(), all.end()};
}

void CUIMessage::Unlist()
{
    SyncLockGuard g(&RegistryLock());
    Registry().remove(this);
}

int CUIMessage::Show(const char* key, int lineNumber, int state)
{
    // Once the window exists each call only adds a line and answers 0.
    if (HasWindow()) {
        AddLine(key, lineNumber, name_, kind_, state);
        return 0;
    }
    // Stored so that InitPage, which runs inside the window's creation, can add this first line.
    CopyCut(lastKey_, key);
    lastState_ = state;
    lastLine_ = lineNumber;
    handOff_.clear();
    CreateWithOwner(GetOwner(), kTemplateId);
    // Whichever of this call and the window's final destruction finishes
    // second deletes the object.
    if (!handOff_.empty()) {
        handOff_.clear();
        delete this;
        return 0;
    }
    handOff_.pushBack(this);
    return 0;
}

BOOL CUIMessage::CreateWithOwner(CWnd* owner, UINT templateId)
{
    SetOwner(owner);
    // Marks the window as created through its owner.
    unparented_ = true;
    return CreatePage(owner, templateId, nullptr);
}

BOOL CUIMessage::OnInitDialog()
{
    // The base applies colours first; the controls are bound before InitPage, which uses lamp_,
    // text_ and summary_.
    CUIBaseClassDialog::OnInitDialog();
    summary_.SubclassDlgItem(kSummaryId, this);
    lamp_.SubclassDlgItem(kLampId, this);
    text_.SubclassDlgItem(kTextId, this);
    if (auto* text = qobject_cast<QPlainTextEdit*>(text_.GetWidget())) {
        // The scroll bar shows only while the pointer is over the text.
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    if (QWidget* w = GetWidget()) {
        // Mouse moves without a button pressed drive the text's scroll bar.
        w->setMouseTracking(true);
        for (QWidget* c : w->findChildren<QWidget*>()) c->setMouseTracking(true);
    }
    RegisterViewer();
    InitPage();
    return TRUE;
}

void CUIMessage::RegisterViewer()
{
    CUIBaseClassDialog::RegisterViewer();
    CWnd* owner = GetOwner();
    if (owner) {
        // The owned window is centred on its owner; without an owner it is moved to the top-left
        // corner and shown.
        CenterWindow(owner);
    } else if (QWidget* w = GetWidget()) {
        w->move(0, 0);
        w->show();
    }
    lamp_.SetBackgroundColour(kBackground);
    if (owner) {
        // Disables the owner while the window is up; DestroyWindow and OnDestroy enable it again.
        owner->EnableWindow(FALSE);
    } else if (CWnd* parent = GetParent()) {
        parent->EnableWindow(TRUE);
    }
}

void CUIMessage::InitPage()
{
    CUIBaseClassDialog::InitPage();
    lamp_.LoadFirstFrame(FramePath(0));
    // Frames 0 to 31 make the 32-frame loop that runs while work is in progress.
    for (int frame = 1; frame < 32; ++frame) lamp_.AddFrame(FramePath(frame));
    lamp_.Start();
    // Adds the line that Show stored before the window existed.
    AddLine(lastKey_, lastLine_, name_, kind_, lastState_);
}

void CUIMessage::AppendLineText(const std::string& key)
{
    // The line break is CR LF, the way the text control counts its cap.
    text_.AppendText(Translate(key.c_str()) + QStringLiteral("\r\n"));
}

void CUIMessage::ApplyOkCaption()
{
    bool ok = false;
    const QString caption = Translate("00000012.0003", &ok);
    // Without a translation the OK button keeps its template caption.
    if (ok) SetDlgItemText(kOkId, caption);
}

void CUIMessage::AddLine(const char* key, int lineNumber, const char* name, int kind, int state)
{
    CopyCut(lastKey_, key);
    CopyCut(name_, name);
    kind_ = kind;
    lastLine_ = lineNumber;
    lastState_ = state;
    // Every key is kept so that ApplyLanguage can rebuild the text in another language.
    lineKeys_.pushBack(lastKey_);
    AppendLineText(lastKey_);
    ApplyOkCaption();
    const int settled = UpdateLineCounts(state, lineNumber);
    // The lamp changes only when all lines have settled, or while it is neither animating nor
    // showing the failed frame. Once it shows the failed frame, later lines leave it there until
    // everything settles. State 2 ends on the failed frame, 6 on the done frame, and 0 restarts
    // the animation.
    if (settled == 1 || (!lamp_.IsAnimating() && !lamp_.IsShowingFrame(kFailedFrame))) {
        if (state == 2) {
            lamp_.Stop(kFailedFrame);
        } else if (state == 6) {
            lamp_.Stop(kDoneFrame);
        } else if (state == 0) {
            lamp_.Start();
        }
    }
}

int CUIMessage::UpdateLineCounts(int state, int lineNumber)
{
    int done = 0, failed = 0, pending = 0;
    const auto count = [&](unsigned s) {
        if (s == 2) ++failed;
        if (s == 6) ++done;
        if (s == 0) ++pending;
    };
    const unsigned line = static_cast<unsigned>(lineNumber) & 0xFFFFu;
    const unsigned st = static_cast<unsigned>(state) & 0xFFFFu;
    bool found = false;
    lineStates_.forEach([&](unsigned& entry) {
        if ((entry >> 16) == line) {
            entry = (line << 16) | st;
            found = true;
        }
        count(entry & 0xFFFFu);
    });
    if (!found) {
        lineStates_.pushBack((line << 16) | st);
        count(st);
    }
    // While a line is in progress the window cannot be dismissed: closing it
    // would give the owner back in the middle of the work it reports on.
    if (QWidget* ok = GetDlgItem(kOkId)) ok->setEnabled(pending == 0);

    bool ok = false;
    const QString format = Translate("00000012.0005", &ok);
    if (!ok) {
        summary_.SetWindowText(QString());
        return 0;
    }
    // Answers 1 only when a translation exists and no line is pending; the summary is empty
    // otherwise.
    if (pending == 0) {
        summary_.SetWindowText(FormatTwoCounts(format, done, failed));
        return 1;
    }
    summary_.SetWindowText(QString());
    return 0;
}

bool CUIMessage::HasLineInProgress()
{
    bool pending = false;
    // A line whose low 16 bits are 0 is still in progress.
    lineStates_.forEach([&](unsigned& entry) { pending = pending || (entry & 0xFFFFu) == 0; });
    return pending;
}

void CUIMessage::ApplyLanguage()
{
    // Cleared first so that replaying the stored keys does not double the text.
    text_.ClearText();
    for (const std::string& key : lineKeys_.snapshot()) AppendLineText(key);
    ApplyOkCaption();
    // Re-storing the last line's own state leaves the counts unchanged and only re-translates the
    // summary and the OK state.
    UpdateLineCounts(lastState_, lastLine_);
}

LRESULT CUIMessage::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kApplyLanguage) {
        ApplyLanguage();
        return 0;
    }
    return CUIBaseClassDialog::OnUserMessage(wParam, lParam);
}

int CUIMessage::OnBroadcast(BroadcastType type, BroadcastValue)
{
    // Broadcasts arrive on the senders' threads, so the texts are re-read later on the UI thread
    // through a posted message.
    if (type == 3) PostToSelf(kApplyLanguage, 0);
    return static_cast<int>(type);
}

BOOL CUIMessage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A click (notification code 0) on OK; the pending check repeats the button's disabled state.
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == static_cast<unsigned>(kOkId)) {
        if (!HasLineInProgress()) ClosePage();
        return TRUE;
    }
    return CUIBaseClassDialog::OnCommand(wParam, lParam);
}

void CUIMessage::OnCloseRequest()
{
    // Like OK: closing now would hand the owner back in the middle of the
    // work, and the work's end would later open a window of its own. The
    // program's own close (its main window going) still takes it down.
    if (HasLineInProgress()) return;
    CUIBaseClassDialog::OnCloseRequest();
}

BOOL CUIMessage::DestroyWindow()
{
    // Without a window nothing is done and FALSE is answered.
    if (!HasWindow()) return FALSE;
    lamp_.Stop(-1);
    // Unlisted so that FindOrCreate cannot hand out a window that is going away.
    Unlist();
    if (CWnd* owner = GetOwner()) owner->EnableWindow(TRUE);
    return CUIBaseClassDialog::DestroyWindow();
}

void CUIMessage::OnDestroy()
{
    // The base unregisters the window and closes the message windows this one owns.
    CUIBaseClassDialog::OnDestroy();
    // Also when the window goes without DestroyWindow of this object.
    Unlist();
    if (CWnd* owner = GetOwner()) owner->EnableWindow(TRUE);
}

void CUIMessage::PostNcDestroy()
{
    CUIBaseClassDialog::PostNcDestroy();
    // When Show has already parked the object here, this call is the second to finish and deletes
    // it. Otherwise it parks the object so that Show deletes it, as when the window goes during
    // CreateWithOwner.
    if (!handOff_.empty()) {
        handOff_.clear();
        delete this;
        return;
    }
    handOff_.pushBack(this);
}

BOOL CUIMessage::PreTranslateMessage(MSG* msg)
{
    if (auto* text = qobject_cast<QPlainTextEdit*>(text_.GetWidget())) {
        // The text's area in screen coordinates, compared with each message's point.
        const QRect area(text->mapToGlobal(QPoint(0, 0)), text->size());
        if (msg->message == WM_MOUSEMOVE) {
            // Moving over the text shows its scroll bar as needed; moving elsewhere, or any other
            // message outside the text, hides it.
            text->setVerticalScrollBarPolicy(area.contains(msg->pt) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        } else if (!area.contains(msg->pt)) {
            text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    return CUIBaseClassDialog::PreTranslateMessage(msg);
}

void CUIMessage::CtlColor(QWidget* control, QPalette& palette)
{
    CUIBaseClassDialog::CtlColor(control, palette);
    // The summary uses its own text colour; every other control uses kText.
    const QColor text = ColorFromRef(ControlIdOf(control) == kSummaryId ? kSummaryText : kText);
    if (qobject_cast<QLabel*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, ColorFromRef(kBackground));
    } else if (qobject_cast<QPushButton*>(control)) {
        palette.setColor(QPalette::ButtonText, ColorFromRef(kText));
        // OK waits while a line is in progress, and looks it.
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, ColorFromRef(kDisabledText));
    }
}
