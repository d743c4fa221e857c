#pragma once
// The base of every window of the program except the About box: a dialog that
// is also an event receiver. It registers for every event while its window
// exists, gets its events back on the UI thread as WM_USER_CALLBACK, reaches
// the operator through the message windows, and keeps the language key of
// each control's caption.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <QColor>

#include "Application/mfc/core/Graph.h"
#include "Application/mfc/core/WindowServices.h"
#include "Application/mfc/core/stand-in/Window.h"
#include "core/controller/CallBackViewer.h"
#include "core/sync/SyncMap.h"

class IController;
class QPalette;

class CUIBaseClassDialog : public CDialog, public CallBackViewer {
public:
    // wParam of WM_USER_CALLBACK that a tab control posts when it shows (lParam
    // 0x40) or hides (0x80) a page.
    static constexpr WPARAM kPageShownOrHidden = 0x403;
    // wParam asking a window to re-read its texts.
    static constexpr WPARAM kApplyLanguage = 3;
    static constexpr unsigned kAllEvents = 0xFFFFFFFFu;

    CUIBaseClassDialog(UINT templateId = 0, UINT htmlResourceId = 0, CWnd* parent = nullptr);
    ~CUIBaseClassDialog() override;

    // Shows (bit 0x40 of flags) or hides the message windows this window owns.
    virtual int ShowMessageWindows(LPARAM flags);
    virtual void RegisterViewer();
    // Moves the window to the saved page rectangle (when one was given),
    // shown and on top; then refreshes the layout rectangle.
    virtual void InitPage();
    virtual void ApplyLanguage() {}
    // Creates the window modelessly as a child of parent from templateId, or
    // from the template given to the constructor when it is 0; a rectangle
    // is kept for InitPage.
    virtual BOOL CreatePage(CWnd* parent, UINT templateId, const RECT* rect);
    virtual BOOL ClosePage();
    // Adds or updates a status line in the shared message window of owner
    // (null: the main window). Answers what the window's Show answers, or -1
    // when no message window comes back.
    virtual int ShowInfo(const char* key, int value, int type, CWnd* owner = nullptr);
    // Called after a size change, never while minimised.
    virtual void OnSized(UINT type, int cx, int cy);
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;

    int OnBroadcast(BroadcastType type, BroadcastValue value) override;

    int SetBackgroundColor(COLORREF colour);
    void SetEdition(int edition) { edition_ = edition; }
    int GetEdition() const { return edition_; }
    std::string GetControlTextKey(unsigned controlId);
    void SetControlTextKey(unsigned controlId, const std::string& key);
    // Posts WM_USER_CALLBACK (3, 0) to this window.
    void PostApplyLanguage();

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    void OnDestroy() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnSize(UINT type, int cx, int cy) override;

    UINT GetHtmlResourceId() const { return htmlResourceId_; }
    const RECT& GetLayoutRect() const { return layoutRect_; }
    bool IsViewerRegistered() const { return registered_; }

protected:
    // Colours of the window and its controls, applied when the window is
    // built and whenever the background colour changes. The base gives the
    // window the dialog colour and buttons and list boxes the list/button
    // colour; statics stay transparent.
    virtual void ApplyColours();
    // Sets the colours of one control; palette is the control's palette.
    virtual void CtlColor(QWidget* control, QPalette& palette);
    void UnregisterViewer();
    // Posts WM_USER_CALLBACK to this window while it is registered for
    // events; safe on any thread (the event senders' threads included) while
    // the object exists. False when it is not registered.
    bool PostToSelf(WPARAM wParam, LPARAM lParam);
    // The same with an object the message owns (a copy of a reply frame, a
    // text): lParam is its address while OnUserMessage runs; it is freed
    // afterwards, and also when the message cannot be delivered (not
    // registered, or the window is gone), so nothing leaks.
    template <typename T>
    bool PostToSelf(WPARAM wParam, std::unique_ptr<T> value)
    {
        return PostUserCallback(postHandle_.load(), wParam, std::move(value));
    }
    // The handle events are posted to while registered (null otherwise);
    // safe on any thread.
    HWND PostHandle() const { return postHandle_.load(); }
    QString Translate(const char* key, bool* ok = nullptr) const;

    UINT htmlResourceId_ = 0;
    IController* m_pController = nullptr;
    IWindowLanguage* m_pLanguage = nullptr;
    Graph m_graph;
    int edition_ = 0;
    SyncMap<unsigned, std::string> controlKeys_;
    RECT layoutRect_;
    std::optional<QColor> dialogBrush_;
    std::optional<QColor> staticBrush_;
    std::optional<QColor> listBrush_;
    RECT pageRect_;

private:
    bool registered_ = false;
    std::atomic<HWND> postHandle_{nullptr};
};
