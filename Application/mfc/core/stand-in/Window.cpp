#include "Application/mfc/core/stand-in/Window.h"

#include <atomic>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "Application/mfc/core/stand-in/DialogTemplate.h"

#if PELORN_WITH_XCB
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#endif

namespace {

// Control ids by widget: asked for at every control lookup, so kept where
// finding one costs no property search. An entry goes with its widget.
QHash<const QWidget*, int>& ControlIds()
{
    static QHash<const QWidget*, int> ids;
    return ids;
}

// Live windows by handle and by widget; touched on the UI thread only.
std::map<HWND, CWnd*>& Handles()
{
    static std::map<HWND, CWnd*> handles;
    return handles;
}
std::map<const QWidget*, CWnd*>& Widgets()
{
    static std::map<const QWidget*, CWnd*> widgets;
    return widgets;
}

HWND NextHandle()
{
    // Handles count up and are never reused; they look like addresses so
    // that code comparing them with null works as expected.
    static std::atomic<std::uintptr_t> next{0x10000};
    return reinterpret_cast<HWND>(next.fetch_add(4));
}

CWnd* g_mainWindow = nullptr;

// Orders the top-level windows by when they were last shown or activated.
unsigned long long NextActiveStamp()
{
    static unsigned long long stamp = 0;
    return ++stamp;
}

// Tells the window manager that `owner` owns the top-level `window`
// (WM_TRANSIENT_FOR), so that it keeps the window above its owner and raises
// them together. Only the window manager learns it: inside Qt the window stays
// no transient of the owner, since Qt blocks every transient of a window that
// a window-modal dialog runs over. Qt rewrites the property each time it maps
// a window, so this is done again after every show. Nothing to do on other
// platforms (offscreen has no window manager).
void TellWindowManagerOwner(QWidget* window, QWidget* owner)
{
#if PELORN_WITH_XCB
    if (!window || !owner || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (!window->testAttribute(Qt::WA_WState_Created) || !owner->testAttribute(Qt::WA_WState_Created)) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto self = static_cast<xcb_window_t>(window->winId());
    const auto ownerId = static_cast<xcb_window_t>(owner->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, self, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &ownerId);
    xcb_flush(connection);
#else
    (void)window;
    (void)owner;
#endif
}

const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessageEvent final : public QEvent {
public:
    PostedMessageEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<PostedPayload> payload)
        : QEvent(kPostedMessageEvent), window(window), message(message), wParam(wParam), lParam(lParam),
          payload(std::move(payload))
    {
    }
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::unique_ptr<PostedPayload> payload;  // freed with the event
};

WPARAM VirtualKeyOf(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Control:
        return VK_CONTROL;
    default:
        break;
    }
    const int k = key->key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9) || k == Qt::Key_Space) {
        return static_cast<WPARAM>(k);
    }
    return static_cast<WPARAM>(k & 0xFFFF);
}

}  // namespace

// The dispatcher: lives on the UI thread, receives every posted message and
// hands it to the window that still has the handle; also the application-wide
// filter that offers input events to PreTranslateMessage.
class WindowDispatcher final : public QObject {
public:
    WindowDispatcher() = default;
    ~WindowDispatcher() override;

    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static WindowDispatcher*& Instance()
    {
        static WindowDispatcher* instance = nullptr;
        return instance;
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != kPostedMessageEvent) return;
        auto* posted = static_cast<PostedMessageEvent*>(event);
        CWnd* window = CWnd::FromHandle(posted->window);
        if (!window) return;  // gone: the event (and its payload) is freed by Qt
        switch (posted->message) {
        case WM_USER_CALLBACK:
            window->OnUserMessage(posted->wParam, posted->lParam);
            break;
        case WM_COMMAND:
            window->OnCommand(posted->wParam, posted->lParam);
            break;
        case WM_CLOSE:
            window->OnClose();
            break;
        default:
            window->OnPostedMessage(posted->message, posted->wParam, posted->lParam);
            break;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseMove) return false;
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A key event that one widget ignored travels on to its parents; it
        // is offered to the filters only once, at its first receiver.
        if (event == lastEvent_ && type == lastType_ && lastReceiver_ && lastReceiver_ != widget &&
            widget->isAncestorOf(lastReceiver_)) {
            return false;
        }
        lastEvent_ = event;
        lastType_ = type;
        lastReceiver_ = widget;

        MSG msg;
        msg.widget = widget;
        if (type == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            msg.message = WM_MOUSEMOVE;
            msg.pt = mouse->globalPosition().toPoint();
            msg.control = mouse->modifiers().testFlag(Qt::ControlModifier);
        } else {
            auto* key = static_cast<QKeyEvent*>(event);
            msg.message = type == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
            msg.wParam = VirtualKeyOf(key);
            msg.control = key->modifiers().testFlag(Qt::ControlModifier);
            msg.pt = QCursor::pos();
        }
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (CWnd* wnd = CWnd::FromWidget(w)) {
                msg.hwnd = wnd->GetSafeHwnd();
                if (wnd->PreTranslateMessage(&msg)) {
                    lastEvent_ = nullptr;
                    lastReceiver_ = nullptr;
                    return true;
                }
            }
            if (w->isWindow()) break;
        }
        return false;
    }

private:
    const QEvent* lastEvent_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    QPointer<QWidget> lastReceiver_;
};

WindowDispatcher::~WindowDispatcher()
{
    std::lock_guard<std::mutex> g(Mutex());
    if (Instance() == this) Instance() = nullptr;
}

void InitWindowDispatcher()
{
    if (!qApp) return;
    std::lock_guard<std::mutex> g(WindowDispatcher::Mutex());
    if (WindowDispatcher::Instance()) return;
    auto* dispatcher = new WindowDispatcher;
    dispatcher->moveToThread(qApp->thread());
    dispatcher->setParent(qApp);  // goes with the application object
    qApp->installEventFilter(dispatcher);
    WindowDispatcher::Instance() = dispatcher;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<PostedPayload> payload)
{
    if (!window) return false;
    std::lock_guard<std::mutex> g(WindowDispatcher::Mutex());
    WindowDispatcher* dispatcher = WindowDispatcher::Instance();
    if (!dispatcher) return false;  // payload freed on return
    QCoreApplication::postEvent(dispatcher,
                                new PostedMessageEvent(window, message, wParam, lParam, std::move(payload)));
    return true;
}

void ProcessPostedMessages()
{
    WindowDispatcher* dispatcher = nullptr;
    {
        std::lock_guard<std::mutex> g(WindowDispatcher::Mutex());
        dispatcher = WindowDispatcher::Instance();
    }
    if (dispatcher) QCoreApplication::sendPostedEvents(dispatcher, kPostedMessageEvent);
}

CWnd* AfxGetMainWnd() { return g_mainWindow; }
void AfxSetMainWnd(CWnd* window) { g_mainWindow = window; }

// --- the link between a window object and its widget -----------------------

class WindowLink final : public QObject {
public:
    WindowLink(CWnd* owner, QWidget* widget) : owner_(owner), widget_(widget)
    {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [this] {
            if (CWnd* o = owner_) o->WidgetGone();
        });
    }

    // Cuts the link at once; the object itself goes later, since it may be
    // in the middle of delivering a signal or an event.
    void Detach()
    {
        owner_ = nullptr;
        if (widget_) widget_->removeEventFilter(this);
        for (QObject* c : watched_) {
            if (c) c->removeEventFilter(this);
        }
        disconnect();
        deleteLater();
    }

    // Reports the controls of a dialog to it as WM_COMMAND notifications.
    void WireControls(QWidget* window)
    {
        const auto controls = window->findChildren<QWidget*>();
        for (QWidget* c : controls) WireControl(c);
    }

    void WireControl(QWidget* c)
    {
        const int id = ControlIdOf(c);
        if (id == 0) return;
        if (auto* button = qobject_cast<QAbstractButton*>(c)) {
            connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id, BN_CLICKED); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            connect(edit, &QLineEdit::textChanged, this, [this, id] { Command(id, EN_CHANGE); });
            Watch(c);
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(c)) {
            connect(text, &QPlainTextEdit::textChanged, this, [this, id] { Command(id, EN_CHANGE); });
            Watch(c);
        } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
            connect(combo, &QComboBox::currentIndexChanged, this, [this, id] { Command(id, CBN_SELCHANGE); });
            connect(combo, &QComboBox::editTextChanged, this, [this, id] { Command(id, CBN_EDITCHANGE); });
            Watch(c);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CWnd* owner = owner_;
        if (!owner) return false;
        if (watched != widget_) {
            // A control of this dialog gaining or losing the focus.
            if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
                auto* c = static_cast<QWidget*>(watched);
                const bool combo = qobject_cast<QComboBox*>(c) != nullptr;
                const bool in = event->type() == QEvent::FocusIn;
                Command(ControlIdOf(c), combo ? (in ? 3u : CBN_KILLFOCUS) : (in ? EN_SETFOCUS : EN_KILLFOCUS));
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(widget_);
            return owner->OnPaint(painter);
        }
        case QEvent::Resize: {
            auto* resize = static_cast<QResizeEvent*>(event);
            const UINT type = widget_->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
            if (!widget_->isMinimized()) owner->OnSize(type, resize->size().width(), resize->size().height());
            return false;
        }
        case QEvent::WindowStateChange:
            if (widget_->isMinimized()) owner->OnSize(SIZE_MINIMIZED, 0, 0);
            return false;
        case QEvent::Show:
            if (widget_->isWindow()) owner->TopLevelShown();
            return false;
        case QEvent::WindowActivate:
            if (widget_->isWindow()) owner->TopLevelActivated();
            return false;
        case QEvent::Close:
            if (widget_->isWindow()) {
                event->ignore();
                owner->OnCloseRequest();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    void Command(int id, UINT code)
    {
        if (CWnd* o = owner_) o->OnCommand(MAKEWPARAM(static_cast<unsigned>(id), code), 0);
    }
    void Watch(QWidget* c)
    {
        c->installEventFilter(this);
        watched_.push_back(c);
    }

    CWnd* owner_;
    QPointer<QWidget> widget_;
    std::vector<QPointer<QObject>> watched_;
};

// --- CWnd ---------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // No virtual calls from here on: the window just goes.
    for (auto& t : timers_) delete t.second;
    timers_.clear();
    if (m_hWnd) {
        Handles().erase(m_hWnd);
        m_hWnd = nullptr;
    }
    if (widget_) {
        Widgets().erase(widget_.data());
        QWidget* w = widget_.data();
        widget_.clear();
        if (link_) link_.release()->Detach();
        if (ownsWidget_) {  // a window of its own; a bound control stays with its dialog
            w->hide();
            w->deleteLater();
        }
    }
    if (link_) link_.release()->Detach();
    if (g_mainWindow == this) g_mainWindow = nullptr;
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (!window) return nullptr;
    auto it = Handles().find(window);
    return it == Handles().end() ? nullptr : it->second;
}

CWnd* CWnd::FromWidget(const QWidget* widget)
{
    if (!widget) return nullptr;
    auto it = Widgets().find(widget);
    return it == Widgets().end() ? nullptr : it->second;
}

void CWnd::AttachWidget(QWidget* widget, int controlId)
{
    InitWindowDispatcher();
    widget_ = widget;
    controlId_ = controlId;
    m_hWnd = NextHandle();
    Handles()[m_hWnd] = this;
    Widgets()[widget] = this;
    link_ = std::make_unique<WindowLink>(this, widget);
    if (!controlId) link_->WireControls(widget);
}

bool CWnd::SubclassWidget(QWidget* widget)
{
    if (!widget || m_hWnd || FromWidget(widget)) return false;
    AttachWidget(widget, ControlIdOf(widget) ? ControlIdOf(widget) : -1);
    PreSubclassWindow();
    return true;
}

void CWnd::ReportControlCommands(QWidget* control)
{
    if (link_ && control) link_->WireControl(control);
}

bool CWnd::SubclassDlgItem(int id, CWnd* parent)
{
    return parent && SubclassWidget(parent->GetDlgItem(id));
}

void CWnd::DestroyTree()
{
    // Every window object inside this window, this one first.
    std::vector<CWnd*> tree{this};
    const auto children = widget_->findChildren<QWidget*>();
    for (QWidget* c : children) {
        if (CWnd* o = FromWidget(c)) tree.push_back(o);
    }
    std::vector<HWND> handles;
    for (CWnd* o : tree) handles.push_back(o->m_hWnd);

    for (std::size_t i = 0; i < tree.size(); ++i) {
        // An object whose window went during an earlier OnDestroy is skipped.
        if (FromHandle(handles[i]) == tree[i]) tree[i]->OnDestroy();
    }
    QWidget* window = widget_.data();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        CWnd* o = tree[i];
        if (FromHandle(handles[i]) != o) {
            tree[i] = nullptr;
            continue;
        }
        for (auto& t : o->timers_) delete t.second;
        o->timers_.clear();
        Handles().erase(o->m_hWnd);
        if (o->widget_) Widgets().erase(o->widget_.data());
        o->m_hWnd = nullptr;
        o->widget_.clear();
        if (o->link_) o->link_.release()->Detach();
        if (auto* dialog = dynamic_cast<CDialog*>(o); dialog && dialog->IsModal()) dialog->EndDialog(dialog->endCode_);
    }
    if (window) {
        window->hide();
        window->setParent(nullptr);
        window->deleteLater();
    }
    // Children first, this object last: PostNcDestroy may delete the object.
    for (std::size_t i = tree.size(); i-- > 1;) {
        if (tree[i]) tree[i]->PostNcDestroy();
    }
    if (tree[0]) tree[0]->PostNcDestroy();
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd || !widget_) return FALSE;
    DestroyTree();
    return TRUE;
}

void CWnd::WidgetGone()
{
    // The widget was deleted by someone else (its Qt parent, the application
    // going down): the object loses its window the same way.
    if (!m_hWnd) return;
    for (auto& t : timers_) delete t.second;
    timers_.clear();
    Handles().erase(m_hWnd);
    for (auto it = Widgets().begin(); it != Widgets().end();) {
        if (it->second == this) it = Widgets().erase(it); else ++it;
    }
    m_hWnd = nullptr;
    widget_.clear();
    if (link_) link_.release()->Detach();
    OnDestroy();
    PostNcDestroy();
}

void CWnd::SetWindowText(const QString& text)
{
    if (widget_) SetWindowTextOf(widget_, text);
}

QString CWnd::GetWindowText() const { return widget_ ? WindowText(widget_) : QString(); }

QWidget* CWnd::GetDlgItem(int id) const { return widget_ ? FindControl(widget_, id) : nullptr; }

void CWnd::SetDlgItemText(int id, const QString& text)
{
    if (QWidget* c = GetDlgItem(id)) SetWindowTextOf(c, text);
}

QString CWnd::GetDlgItemText(int id) const
{
    QWidget* c = GetDlgItem(id);
    return c ? WindowText(c) : QString();
}

BOOL CWnd::ShowWindow(int command)
{
    if (!widget_) return FALSE;
    const BOOL was = widget_->isVisible();
    widget_->setVisible(command != SW_HIDE);
    return was;
}

BOOL CWnd::IsWindowVisible() const { return widget_ && widget_->isVisible(); }

BOOL CWnd::EnableWindow(BOOL enable)
{
    const BOOL wasDisabled = wantDisabled_;
    wantDisabled_ = !enable;
    if (!widget_) return wasDisabled;
    widget_->setEnabled(enable != FALSE);
    if (!enable) {
        // Qt disables child windows with their parent; the top-level windows
        // this window owns keep the state they had.
        const auto children = widget_->findChildren<QWidget*>();
        for (QWidget* c : children) {
            if (!c->isWindow()) continue;
            CWnd* o = FromWidget(c);
            c->setEnabled(!(o && o->wantDisabled_));
        }
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled(); }

RECT CWnd::GetClientRect() const
{
    RECT r;
    if (widget_) {
        r.right = widget_->width();
        r.bottom = widget_->height();
    }
    return r;
}

RECT CWnd::GetWindowRect() const
{
    RECT r;
    if (widget_) {
        const QRect g = widget_->geometry();
        r = {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    return r;
}

void CWnd::MoveWindow(const RECT& rect, BOOL)
{
    if (widget_) widget_->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

void CWnd::SetWindowPos(const RECT& rect, UINT flags)
{
    if (!widget_) return;
    if (!(flags & SWP_NOMOVE)) widget_->move(rect.left, rect.top);
    if (!(flags & SWP_NOSIZE)) widget_->resize(rect.Width(), rect.Height());
    if (!(flags & SWP_NOZORDER)) widget_->raise();
    if (flags & SWP_SHOWWINDOW) widget_->show();
    if (flags & SWP_HIDEWINDOW) widget_->hide();
}

void CWnd::CenterWindow(CWnd* over)
{
    if (!widget_) return;
    QRect area;
    // The frame the window manager puts around a window: known once the
    // window is on the screen; before that, a framed window will get one
    // like its owner's.
    QMargins frame;
    if (widget_->isVisible()) {
        const QRect outer = widget_->frameGeometry();
        const QRect inner = widget_->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    if (over && over->widget_) {
        const QWidget* o = over->widget_->window();
        area = o->frameGeometry();
        if (!widget_->isVisible() && widget_->isWindow() && !(widget_->windowFlags() & Qt::FramelessWindowHint)) {
            const QRect inner = o->geometry();
            frame = QMargins(inner.left() - area.left(), inner.top() - area.top(), area.right() - inner.right(),
                             area.bottom() - inner.bottom());
        }
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    QRect g = widget_->geometry().marginsAdded(frame);
    g.moveCenter(area.center());
    // Placed by its client area: a position given for the frame of a window
    // that has none yet is taken for the client area by a later resize.
    widget_->setGeometry(g.marginsRemoved(frame));
}

void CWnd::Invalidate(BOOL) { if (widget_) widget_->update(); }

void CWnd::UpdateWindow() { if (widget_) widget_->repaint(); }

void CWnd::SetTimer(UINT id, UINT periodMs)
{
    if (!widget_) return;
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [this, id] { OnTimer(id); });
    }
    timer->start(static_cast<int>(periodMs));
}

void CWnd::KillTimer(UINT id)
{
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
}

CWnd* CWnd::GetParent() const
{
    if (!widget_) return nullptr;
    for (QWidget* w = widget_->parentWidget(); w; w = w->parentWidget()) {
        if (CWnd* o = FromWidget(w)) return o;
    }
    return nullptr;
}

CWnd* CWnd::GetLastActiveOwnedWindow() const
{
    if (!m_hWnd) return nullptr;
    CWnd* last = nullptr;
    for (const auto& entry : Handles()) {
        CWnd* o = entry.second;
        if (o == this || o->ownerWindow_ != m_hWnd) continue;
        if (!o->widget_ || !o->widget_->isWindow() || !o->widget_->isVisible()) continue;
        if (!last || o->activeStamp_ > last->activeStamp_) last = o;
    }
    return last;
}

void CWnd::TopLevelShown()
{
    activeStamp_ = NextActiveStamp();
    if (!widget_ || widget_->parentWidget() || !GetOwnerWindow()) return;
    // Queued: the window is mapped right after its show event.
    const HWND self = m_hWnd;
    QTimer::singleShot(0, widget_.data(), [self] {
        CWnd* window = FromHandle(self);
        CWnd* owner = window ? window->GetOwnerWindow() : nullptr;
        if (owner && window->widget_ && window->widget_->isVisible() && owner->widget_) {
            TellWindowManagerOwner(window->widget_, owner->widget_->window());
        }
    });
}

void CWnd::TopLevelActivated()
{
    activeStamp_ = NextActiveStamp();
    if (!widget_ || widget_->isEnabled()) return;
    // A disabled window passes the activation on to the window that disabled
    // it (a message window, say); queued, as the window system is still in
    // the middle of this activation.
    const HWND self = m_hWnd;
    QTimer::singleShot(0, widget_.data(), [self] {
        CWnd* window = FromHandle(self);
        if (!window || !window->widget_ || window->widget_->isEnabled() || !window->widget_->isActiveWindow()) return;
        if (CWnd* owned = window->GetLastActiveOwnedWindow()) {
            owned->widget_->raise();
            owned->widget_->activateWindow();
        }
    });
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
LRESULT CWnd::OnCellEditorNotify(WPARAM, LPARAM) { return 0; }
LRESULT CWnd::OnUserMessage(WPARAM, LPARAM) { return 0; }
LRESULT CWnd::OnPostedMessage(UINT, WPARAM, LPARAM) { return 0; }
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnCloseRequest() { OnClose(); }
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnTimer(UINT) {}
bool CWnd::OnPaint(QPainter&) { return false; }

// --- CDialog ------------------------------------------------------------------

namespace {

// The widget of a dialog: Enter and Escape of Qt's dialog map to the
// object's OnOK and OnCancel.
class DialogWidget final : public QDialog {
public:
    DialogWidget(CDialog* owner, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), owner_(owner) {}
    void Forget() { owner_ = nullptr; }
    void accept() override
    {
        if (CDialog* o = Owner()) o->OnOK();
    }
    void reject() override
    {
        if (CDialog* o = Owner()) o->OnCancel();
    }

private:
    CDialog* Owner() const
    {
        return CWnd::FromWidget(this) == owner_ ? owner_ : nullptr;
    }
    CDialog* owner_;
};

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog()
{
    if (loop_) loop_->exit();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent, const RECT* rect)
{
    return CreateFromTemplate(templateId, parent, rect, false);
}

BOOL CDialog::CreateFromTemplate(UINT templateId, CWnd* parent, const RECT* rect, bool modal)
{
    if (m_hWnd) return FALSE;
    const DialogTemplate* tpl = FindDialogTemplate(static_cast<int>(templateId ? templateId : templateId_));
    if (!tpl) return FALSE;
    if (parent) parent_ = parent;
    QWidget* parentWidget = parent && parent->GetWidget() ? parent->GetWidget() : nullptr;
    if (!tpl->child && unparented_) parentWidget = nullptr;
    if (!tpl->child && parentWidget) parentWidget = parentWidget->window();
    if (tpl->child && !parentWidget) return FALSE;
    ownerWindow_ = nullptr;
    if (!tpl->child && parent && parent->GetWidget()) {
        if (CWnd* top = FromWidget(parent->GetWidget()->window())) ownerWindow_ = top->m_hWnd;
    }

    // An owned top-level window is a dialog of its owner; one without an
    // owner (the main window) is an application window of its own.
    Qt::WindowFlags flags = tpl->child ? Qt::Widget : (ownerWindow_ ? Qt::Dialog : Qt::Window);
    if (!tpl->child && tpl->Has("nocaption")) flags |= Qt::FramelessWindowHint;
    auto* widget = new DialogWidget(this, parentWidget, flags);
    if (tpl->child) widget->setWindowFlags(Qt::Widget);  // QDialog makes itself a window otherwise
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    BuildDialogControls(*tpl, widget);
    widget->setWindowTitle(tpl->caption);
    if (!tpl->child) {
        widget->setWindowModality(modal && parentWidget ? Qt::WindowModal : Qt::NonModal);
        // A new top-level window under a disabled owner is not disabled.
        widget->setEnabled(true);
    }
    if (rect && !rect->IsNull()) widget->setGeometry(rect->left, rect->top, rect->Width(), rect->Height());
    AttachWidget(widget, 0);
    ownsWidget_ = true;
    const HWND handle = m_hWnd;
    OnInitDialog();
    if (FromHandle(handle) != this) return FALSE;  // destroyed while initialising
    // The texts are in place: every control gets the room its text needs.
    FitDialogControls(widget);
    // A dialog opens centred on its owner unless it was given its place.
    if (ownerWindow_ && !widget->testAttribute(Qt::WA_Moved) && !(rect && !rect->IsNull()))
        CenterWindow(FromHandle(ownerWindow_));
    if (!tpl->Has("hidden") && !widget->isVisible() && !ended_) widget->show();
    return TRUE;
}

std::intptr_t CDialog::DoModal()
{
    ended_ = false;
    endCode_ = -1;
    QEventLoop loop;
    loop_ = &loop;
    if (!CreateFromTemplate(templateId_, parent_, nullptr, true)) {
        loop_ = nullptr;
        return ended_ ? endCode_ : -1;
    }
    if (!ended_) loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
    DestroyWindow();
    return endCode_;
}

void CDialog::EndDialog(std::intptr_t result)
{
    endCode_ = result;
    ended_ = true;
    if (loop_) {
        loop_->exit();
    } else if (widget_) {
        widget_->hide();
    }
}

void CDialog::OnClose()
{
    if (loop_) {
        OnCancel();
    } else {
        DestroyWindow();
    }
}

// --- texts and ids of controls ------------------------------------------------

QString WindowText(const QWidget* widget)
{
    if (!widget) return {};
    if (auto* l = qobject_cast<const QLabel*>(widget)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(widget)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(widget)) return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(widget)) return e->text();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(widget)) return t->toPlainText();
    if (auto* c = qobject_cast<const QComboBox*>(widget)) return c->currentText();
    return widget->windowTitle();
}

void SetWindowTextOf(QWidget* widget, const QString& text)
{
    if (!widget) return;
    // A caption that grew longer gets the room it needs.
    if (auto* l = qobject_cast<QLabel*>(widget)) {
        l->setText(text);
        return OnControlTextChanged(l);
    }
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(text);
        return OnControlTextChanged(b);
    }
    if (auto* g = qobject_cast<QGroupBox*>(widget)) {
        g->setTitle(text);
        return OnControlTextChanged(g);
    }
    if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->setText(text);
    if (auto* t = qobject_cast<QPlainTextEdit*>(widget)) return t->setPlainText(text);
    if (auto* c = qobject_cast<QComboBox*>(widget)) {
        if (c->isEditable()) return c->setEditText(text);
        const int i = c->findText(text);
        if (i >= 0) c->setCurrentIndex(i);
        return;
    }
    widget->setWindowTitle(text);
    if (widget->isWindow()) OnControlTextChanged(widget);
}

int ControlIdOf(const QWidget* widget)
{
    if (!widget) return 0;
    return ControlIds().value(widget, 0);
}

void SetControlId(QWidget* widget, int id)
{
    if (!widget) return;
    auto& ids = ControlIds();
    if (!ids.contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { ControlIds().remove(widget); });
    ids.insert(widget, id);
}

namespace {

// The first of `parent`'s descendants, depth first in child order, whose id
// is `id`.
QWidget* FindDescendant(const QObject* parent, int id)
{
    for (QObject* child : parent->children()) {
        if (child->isWidgetType() && ControlIdOf(static_cast<QWidget*>(child)) == id)
            return static_cast<QWidget*>(child);
        if (QWidget* found = FindDescendant(child, id)) return found;
    }
    return nullptr;
}

} // namespace

QWidget* FindControl(const QWidget* window, int id)
{
    if (!window || id == 0) return nullptr;
    return FindDescendant(window, id);
}
