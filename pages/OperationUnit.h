#pragma once
// The unit of work that carries a model page's radio operation and tells the
// page when it has gone, whatever its command reported.
#include "Application/mfc/core/stand-in/Window.h"
#include "core/affair/CCommitAffair.h"

// Messages a unit of work posts to its window as it goes (WM_USER_CALLBACK,
// lParam the operation's ticket): a command script's unit, and the unit of a
// link request.
inline constexpr WPARAM kScriptUnitEnded = 0x410;
inline constexpr WPARAM kLinkUnitEnded = 0x411;

// A unit of work that, whatever its command did or failed to report, posts
// (message, ticket) to `window` when it is deleted. A window that is gone by
// then drops it. Without owner its results reach every registered window.
template <typename R>
class OperationUnit : public CCommitAffair<R> {
public:
    OperationUnit(int code, HWND window, WPARAM message, unsigned ticket, CallBackViewer* owner = nullptr)
        : CCommitAffair<R>(owner, code), window_(window), message_(message), ticket_(ticket)
    {
    }
    ~OperationUnit() override
    {
        if (window_) ::PostMessage(window_, WM_USER_CALLBACK, message_, static_cast<LPARAM>(ticket_));
    }

private:
    HWND window_;
    WPARAM message_;
    unsigned ticket_;
};
