/*
 * Implements the shared dialog base. The constructor takes the controller and the language from
 * the window services. RegisterViewer and UnregisterViewer pair the broadcast registration with
 * the atomic post handle, so PostToSelf from other threads reaches the window only while it is
 * registered. Unregistration runs from DestroyWindow, OnDestroy and the destructor, and the
 * registered_ flag makes the repeats do nothing. Colours are kept as optional QColors and pushed
 * into the palettes of the widget and its child controls by ApplyColours, with CtlColor as the
 * per-control hook that subclasses extend.
 */
#include "Application/mfc/core/UIBaseClassDialog.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPalette>
#include <QWidget>

#include "Application/mfc/core/UIMessage.h"
#include "core/controller/IController.h"
#include "store/message/PrintMessage.h"

// Either service may be null; the register and unregister paths skip the controller when it is.
CUIBaseClassDialog::CUIBaseClassDialog(UINT templateId, UINT htmlResourceId, CWnd* parent)
    : CDialog(templateId, parent), htmlResourceId_(htmlResourceId)
{
    const WindowServices& services = GetWindowServices();
    m_pController = services.controller;
    m_pLanguage = services.language;
}

CUIBaseClassDialog::~CUIBaseClassDialog()
{
    // An object deleted while its window still exists stops receiving events
    // before it goes.
    UnregisterViewer();
}

int CUIBaseClassDialog::ShowMessageWindows(LPARAM flags)
{
    return CUIMessage::ShowOwnerWindows(this, static_cast<int>(flags));
}

void CUIBaseClassDialog::RegisterViewer()
{
    // The handle is stored before registering, so an event delivered as soon as RegisterBroadcast
    // runs can already be posted; it is refreshed on every call, registered or not.
    postHandle_.store(m_hWnd);
    if (m_pController && !registered_) {
        m_pController->RegisterBroadcast(this, kAllEvents);
        registered_ = true;
    }
}

void CUIBaseClassDialog::UnregisterViewer()
{
    if (m_pController && registered_) {
        // The flag drops first and the handle only after unregistering, so a broadcast racing the
        // unregistration still posts to the live window.
        registered_ = false;
        m_pController->UnRegisterBroadcast(this, kAllEvents);
    }
    postHandle_.store(nullptr);
}

bool CUIBaseClassDialog::PostToSelf(WPARAM wParam, LPARAM lParam)
{
    // The handle kept while registered: event senders' threads never read
    // the window state the UI thread changes.
    return ::PostMessage(postHandle_.load(), WM_USER_CALLBACK, wParam, lParam);
}

void CUIBaseClassDialog::InitPage()
{
    // Without a rectangle from CreatePage the window keeps the position its template gives it.
    if (!pageRect_.IsEmpty()) SetWindowPos(pageRect_, SWP_SHOWWINDOW);
    // Read after the move, so it holds the size the page ends up with.
    layoutRect_ = GetClientRect();
}

BOOL CUIBaseClassDialog::CreatePage(CWnd* parent, UINT templateId, const RECT* rect)
{
    // The rectangle is copied, so the caller's storage need not outlive the call.
    if (rect) pageRect_ = *rect;
    return Create(templateId ? templateId : templateId_, parent);
}

BOOL CUIBaseClassDialog::ClosePage() { return DestroyWindow(); }

int CUIBaseClassDialog::ShowInfo(const char* key, int value, int type, CWnd* owner)
{
    PrintMessage* service = GetWindowServices().messages;
    if (!service) return -1;
    IMessage* window = service->CreateMessageWindow(owner, "CUIBaseClassDialog", kMessageKindInformation);
    if (!window) return -1;
    return window->Show(key, value, type);
}

void CUIBaseClassDialog::OnSized(UINT, int, int) {}

LRESULT CUIBaseClassDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kPageShownOrHidden) {
        ShowMessageWindows(lParam);
        return 1;
    }
    // Any other wParam is left unhandled (0) for subclasses to take.
    return 0;
}

int CUIBaseClassDialog::OnBroadcast(BroadcastType type, BroadcastValue) { return static_cast<int>(type); }

int CUIBaseClassDialog::SetBackgroundColor(COLORREF colour)
{
    const QColor c = ColorFromRef(colour);
    dialogBrush_ = c;
    staticBrush_ = c;
    listBrush_ = c;
    // Without a window the colours wait until OnInitDialog applies them.
    if (HasWindow()) ApplyColours();
    return 1;
}

std::string CUIBaseClassDialog::GetControlTextKey(unsigned controlId)
{
    std::string key;
    // An id with no stored key answers an empty string.
    if (!controlKeys_.lookup(controlId, key)) return {};
    return key;
}

void CUIBaseClassDialog::SetControlTextKey(unsigned controlId, const std::string& key)
{
    controlKeys_.set(controlId, key);
}

// Uses m_hWnd rather than the post handle, so it works whether or not the window is registered.
void CUIBaseClassDialog::PostApplyLanguage() { ::PostMessage(m_hWnd, WM_USER_CALLBACK, kApplyLanguage, 0); }

BOOL CUIBaseClassDialog::OnInitDialog()
{
    ApplyColours();
    return TRUE;
}

BOOL CUIBaseClassDialog::DestroyWindow()
{
    // Unregistered first, so no event is posted to a window that is being torn down.
    UnregisterViewer();
    return CDialog::DestroyWindow();
}

void CUIBaseClassDialog::OnDestroy()
{
    // Also reached when a parent destroys this window, where DestroyWindow of
    // this object does not run.
    UnregisterViewer();
    CUIMessage::CloseOwnerWindows(this);
}

BOOL CUIBaseClassDialog::PreTranslateMessage(MSG* msg)
{
    // Enter and Escape never close a window or press its default button,
    // whichever control has the focus.
    if (msg->message >= WM_KEYDOWN && msg->message <= 0x109 && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        // TRUE consumes the key before the dialog sees it.
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CUIBaseClassDialog::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // OnSized never sees the zero sizes of a minimised window.
    if (HasWindow() && type != SIZE_MINIMIZED) OnSized(type, cx, cy);
}

void CUIBaseClassDialog::ApplyColours()
{
    QWidget* w = GetWidget();
    if (!w) return;
    if (dialogBrush_) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, *dialogBrush_);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    const auto controls = w->findChildren<QWidget*>();
    for (QWidget* c : controls) {
        // Only controls with an id are coloured; child widgets that are windows of their own keep
        // their colours.
        if (ControlIdOf(c) == 0 || c->isWindow()) continue;
        QPalette p = c->palette();
        CtlColor(c, p);
        c->setPalette(p);
    }
}

void CUIBaseClassDialog::CtlColor(QWidget* control, QPalette& palette)
{
    if (listBrush_ && (qobject_cast<QAbstractButton*>(control) || qobject_cast<QListWidget*>(control))) {
        palette.setColor(QPalette::Button, *listBrush_);
        palette.setColor(QPalette::Base, *listBrush_);
    }
}

QString CUIBaseClassDialog::Translate(const char* key, bool* ok) const { return TranslateKey(m_pLanguage, key, ok); }
