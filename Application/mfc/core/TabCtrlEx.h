#pragma once
// The tab control of the model pages, over a QTabBar (bound with
// SubclassWidget / SubclassDlgItem to a "tab" control of a template). The
// parameter pages are child windows of the tab control; the control keeps
// their handles only and never creates or destroys them.
//
// A page is registered (AddPage) before it can get a tab. Every change of
// tabs rebuilds the whole tab strip from the list of pages with a tab, in
// tab order: each tab's caption is its page's window text, shown whole (the
// control grows to hold every tab and its widest page); every page is
// first hidden, then the selected one is shown fitted below the tabs. Each
// page is told by a posted WM_USER_CALLBACK with wParam 0x403 and lParam
// SWP_HIDEWINDOW (0x80) or SWP_SHOWWINDOW (0x40). Picking a tab with the
// mouse or keyboard rebuilds the tabs with that page shown.
//
// UI thread only.
#include <memory>

#include <QString>

#include "Application/mfc/core/stand-in/Window.h"
#include "core/sync/SyncList.h"

class QTabBar;

// How a shown page is fitted below the tabs.
enum PagePlacement : int {
    kPlaceAsIs = 0,     // the page area's left, right and bottom
    kPlaceInset = 1,    // one pixel in from the left, three from right and bottom
    kPlaceCentred = 2,  // 2 to 5: as 1, the top centred on the page's height
};

class CTabCtrlEx : public CWnd {
public:
    // wParam of the WM_USER_CALLBACK that tells a page it was shown or hidden.
    static constexpr WPARAM kPageShownOrHidden = 0x403;

    explicit CTabCtrlEx(int placement = kPlaceInset);
    ~CTabCtrlEx() override;

    static const char* RuntimeClassName() { return "CTabCtrlEx"; }
    QTabBar* TabBar() const;

    // 0 for a null handle, else 1 (also when already registered).
    int AddPage(HWND page);
    BOOL IsRegisteredPage(HWND page);
    // Gives a registered page a tab before position (-1 or past the end: at
    // the end) and selects it; 0 when not registered or already with a tab.
    int InsertTab(HWND page, int position);
    // Moves a registered page between the tabs and the hidden pages and
    // rebuilds the tabs (show: with that page selected); 0 when the page is
    // not registered or has neither a tab nor a hidden place.
    int SetTabVisible(HWND page, int show);
    // SetTabVisible for the page of a tab; 0 for an index outside the tabs.
    int SetTabVisibleAt(int index, int show);
    // Every tab removed and every page hidden; the pages stay registered.
    int RemoveAllTabs();
    // Re-reads every tab caption from its page and rebuilds the tabs with
    // the same tab selected.
    int RefreshTabTitles();
    // Recreates all tabs and shows selected (null, or a page without a tab:
    // the first tab's page). Answers 1.
    int RebuildTabs(HWND selected);
    // Positions a page and posts it the shown/hidden notice; answers 1.
    int PlacePage(HWND page, const RECT* rect, UINT swpFlags);

    int GetPlacement() const { return placement_; }
    int GetItemCount() const;
    int GetCurSel() const;
    QString GetItemText(int index) const;
    RECT GetItemRect(int index) const;
    // The page of a tab, or null.
    HWND GetTabPage(int index);

    void PreSubclassWindow() override;

private:
    // The operator picked another tab.
    void OnSelChange(int index);
    // Grows the control (see GrowControl) to show every tab whole and to
    // hold the widest page below them.
    void FitToTabsAndPages();

    int placement_;
    SyncList<HWND> visible_;
    SyncList<HWND> hidden_;
    SyncList<HWND> registered_;
    bool rebuilding_ = false;
    std::unique_ptr<class TabBarFilter> filter_;
    // Keeps the tab bar's scroll buttons in the tab row.
    std::unique_ptr<class TabScrollButtons> scrollButtons_;
};
