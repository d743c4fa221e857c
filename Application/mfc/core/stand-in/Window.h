#pragma once
// The window framework the program's windows stand on: a window object (CWnd)
// that exists apart from its window (a QWidget), dialogs created from template
// tables, a modal run with an end code, and one dispatcher that carries
// messages posted from any thread to the UI thread.
//
// Rules:
// - A CWnd is built without a window. Create (or attaching a control of a
//   built template) gives it one; DestroyWindow takes it away again and the
//   object lives on. m_hWnd is null exactly while there is no window.
// - Window handles are never reused, so something posted to a window that is
//   gone is dropped (its payload freed) instead of reaching another window.
// - WM_COMMAND and WM_CELL_EDITOR_NOTIFY are plain calls on the UI thread
//   (SendCommand, SendCellEditorNotify); WM_USER_CALLBACK, WM_COMMAND and
//   WM_CLOSE can also be posted (PostMessage) from any thread.
// - Modal runs are window-modal to their parent; a run without a parent
//   blocks no other window. Message windows and other top-level windows that
//   should stay usable have no Qt parent.
// - A top-level window created over another window is owned by that window's
//   top-level window. The window system keeps it above its owner (on X11 it
//   is the owner's transient also when it has no Qt parent), and activating a
//   disabled owner activates the owned window that was active last instead,
//   so an operator never faces a disabled window with nothing to press. A
//   top-level window without an owner is a plain application window.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QString>

#include "Application/mfc/core/stand-in/WinTypes.h"

class QWidget;
class QPainter;
class QEvent;
class QEventLoop;
class QTimer;
class CWnd;
struct DialogTemplate;

// What the keyboard and mouse filters see of an input event.
struct MSG {
    HWND hwnd = nullptr;       // the window the event is for
    UINT message = 0;          // WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, ...
    WPARAM wParam = 0;         // virtual key for keyboard messages
    LPARAM lParam = 0;
    QPoint pt;                 // pointer position in global coordinates
    bool control = false;      // Ctrl held
    QWidget* widget = nullptr; // the widget that receives the event
};

// Something a poster hands over with a posted message. The message owns it:
// it is freed after the handler ran, or when the message is dropped.
class PostedPayload {
public:
    virtual ~PostedPayload() = default;
    virtual void* Address() = 0;
};

template <typename T>
class OwnedPayload final : public PostedPayload {
public:
    explicit OwnedPayload(std::unique_ptr<T> value) : value_(std::move(value)) {}
    void* Address() override { return value_.get(); }

private:
    std::unique_ptr<T> value_;
};

// Posts a message to a window; callable from any thread. Answers false (and
// frees the payload) when the message cannot be queued: no dispatcher exists
// or the handle is null. A message for a window that is gone by the time the
// UI thread reaches it is dropped there and its payload freed. Messages from
// one thread arrive in the order they were posted.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                 std::unique_ptr<PostedPayload> payload = nullptr);

// Posts WM_USER_CALLBACK with a heap object as its value: lParam is the
// object's address while the handler runs; the object is freed afterwards.
template <typename T>
bool PostUserCallback(HWND window, WPARAM wParam, std::unique_ptr<T> value)
{
    const LPARAM address = reinterpret_cast<LPARAM>(value.get());
    return PostMessage(window, WM_USER_CALLBACK, wParam, address,
                       std::make_unique<OwnedPayload<T>>(std::move(value)));
}

// Creates the dispatcher on the UI thread (done by the first window too).
void InitWindowDispatcher();
// Runs what has been posted so far (tests and nested loops).
void ProcessPostedMessages();

// The application's main window (null until the program sets it).
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* window);

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    bool HasWindow() const { return m_hWnd != nullptr; }
    QWidget* GetWidget() const { return widget_; }

    // The object of a live window, or null.
    static CWnd* FromHandle(HWND window);
    // The object attached to a widget, or null.
    static CWnd* FromWidget(const QWidget* widget);

    // Gives this object an existing widget as its window (binding a control
    // of a built template); PreSubclassWindow runs afterwards. False when the
    // object already has a window or the widget is null or taken.
    bool SubclassWidget(QWidget* widget);
    bool SubclassDlgItem(int id, CWnd* parent);
    // Reports a control made after the window was built (it must carry an
    // id, see SetControlId) to this window's OnCommand like the template's
    // own controls.
    void ReportControlCommands(QWidget* control);

    // Destroys the window and the windows inside it: every object in the tree
    // gets OnDestroy (this one first), the widgets go, and then every object
    // gets PostNcDestroy. False when there is no window.
    virtual BOOL DestroyWindow();

    // Window text of this window (title of a top-level window, caption of a
    // control).
    void SetWindowText(const QString& text);
    QString GetWindowText() const;

    // Controls of this window by id.
    QWidget* GetDlgItem(int id) const;
    template <typename W>
    W* DlgItem(int id) const { return qobject_cast<W*>(GetDlgItem(id)); }
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    int GetDlgCtrlID() const { return controlId_; }

    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    // Enabling or disabling a window affects its own controls and menu, never
    // the top-level windows it owns (dialogs run over it stay usable).
    BOOL EnableWindow(BOOL enable);
    BOOL IsWindowEnabled() const;

    RECT GetClientRect() const;
    // In the coordinates of the parent (screen coordinates for a top-level).
    RECT GetWindowRect() const;
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    // Moves and sizes (unless SWP_NOMOVE / SWP_NOSIZE), raises, and shows
    // or hides (SWP_SHOWWINDOW / SWP_HIDEWINDOW).
    void SetWindowPos(const RECT& rect, UINT flags);
    // Centres the window's frame on the frame of over's top-level window, or
    // on the screen's free area without one.
    void CenterWindow(CWnd* over = nullptr);
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();

    // Timers call OnTimer(id) on the UI thread.
    void SetTimer(UINT id, UINT periodMs);
    void KillTimer(UINT id);

    CWnd* GetOwner() const { return owner_; }
    void SetOwner(CWnd* owner) { owner_ = owner; }
    CWnd* GetParent() const;
    // The top-level window that owns this top-level window (see the rules
    // above), or null.
    CWnd* GetOwnerWindow() const { return FromHandle(ownerWindow_); }
    // Of the visible top-level windows this window owns, the one that was
    // activated or shown last; null when there is none.
    CWnd* GetLastActiveOwnedWindow() const;

    // Direct message calls (UI thread).
    LRESULT SendCommand(WPARAM wParam, LPARAM lParam = 0) { return OnCommand(wParam, lParam); }
    LRESULT SendCellEditorNotify(WPARAM wParam, LPARAM lParam) { return OnCellEditorNotify(wParam, lParam); }
    void SendClose() { OnClose(); }
    // Posts to this window (any thread that knows the handle may use
    // ::PostMessage instead).
    BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Filters every keyboard and mouse-move event of this window and of the
    // controls inside it before they are delivered, innermost object first;
    // TRUE swallows the event.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // Handlers.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCellEditorNotify(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam);
    // A posted message other than WM_USER_CALLBACK, WM_COMMAND and WM_CLOSE.
    virtual LRESULT OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_CLOSE: destroys the window.
    virtual void OnClose();
    // The window manager asks to close this top-level window (its close
    // button, Alt+F4): WM_CLOSE, unless the window refuses the request.
    virtual void OnCloseRequest();
    virtual void OnDestroy() {}
    virtual void PostNcDestroy() {}
    virtual void PreSubclassWindow() {}
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnTimer(UINT id);
    // Paints the window; answer true when it painted everything itself (the
    // widget's own painting is then skipped).
    virtual bool OnPaint(QPainter& painter);

protected:
    // Makes `widget` this object's window (Create and subclassing).
    void AttachWidget(QWidget* widget, int controlId);
    // Tears down a whole tree of window objects; used by DestroyWindow.
    void DestroyTree();

    QPointer<QWidget> widget_;
    CWnd* owner_ = nullptr;
    int controlId_ = 0;
    // Handle of the owning top-level window of a top-level window.
    HWND ownerWindow_ = nullptr;

private:
    friend class WindowLink;
    friend class WindowDispatcher;
    void WidgetGone();
    // A top-level window was shown or activated: it becomes the last active
    // one among its owner's windows; a disabled window hands the activation
    // on to its last active owned window.
    void TopLevelShown();
    void TopLevelActivated();
    unsigned long long activeStamp_ = 0;

    std::unique_ptr<class WindowLink> link_;
    std::map<UINT, QTimer*> timers_;
    bool wantDisabled_ = false;

protected:
    bool ownsWidget_ = false;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the window modelessly from a template table, as a child of
    // parent when the template is a child template, else as a top-level
    // window owned by parent. With a rectangle the window is placed there;
    // an owned window without one opens centred on its owner.
    // Runs OnInitDialog. False when the template is unknown or the object
    // already has a window.
    virtual BOOL Create(UINT templateId, CWnd* parent, const RECT* rect = nullptr);
    // Creates the window, runs it window-modal to the parent (no other window
    // blocked when there is no parent) until EndDialog, destroys the window
    // and answers the end code (-1 when it could not be created).
    virtual std::intptr_t DoModal();
    void EndDialog(std::intptr_t result);
    bool IsModal() const { return loop_ != nullptr; }

    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // WM_CLOSE: a modal run ends with IDCANCEL; a modeless window is destroyed.
    void OnClose() override;

    UINT GetTemplateId() const { return templateId_; }

protected:
    BOOL CreateFromTemplate(UINT templateId, CWnd* parent, const RECT* rect, bool modal);

    UINT templateId_ = 0;
    CWnd* parent_ = nullptr;
    // A top-level window made without a Qt parent (its owner kept apart), so
    // that no modal run over the owner blocks it.
    bool unparented_ = false;

private:
    friend class CWnd;
    QEventLoop* loop_ = nullptr;
    std::intptr_t endCode_ = 0;
    bool ended_ = false;
};

// Window text of any control or window widget: the title of a top-level
// window, the caption of a label, button or group box, the text of an edit or
// of a combo box's current item.
QString WindowText(const QWidget* widget);
void SetWindowTextOf(QWidget* widget, const QString& text);
// The id a template gave a control (0 when none).
int ControlIdOf(const QWidget* widget);
void SetControlId(QWidget* widget, int id);
// The control with that id inside window (itself excluded), or null.
QWidget* FindControl(const QWidget* window, int id);
