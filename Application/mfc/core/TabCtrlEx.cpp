#include "Application/mfc/core/TabCtrlEx.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QTabBar>
#include <QToolButton>

#include "Application/mfc/core/stand-in/DialogTemplate.h"

namespace {

// The most characters of a page's text that become its tab's caption.
constexpr int kMaxCaption = 126;

QString PageText(HWND page)
{
    CWnd* window = CWnd::FromHandle(page);
    return window ? window->GetWindowText().left(kMaxCaption) : QString();
}

std::vector<HWND> Pages(SyncList<HWND>& list)
{
    const std::list<HWND> copy = list.snapshot();
    return {copy.begin(), copy.end()};
}

}  // namespace

// The tab bar turns no pages on wheel turns: a wheel turn over a page that
// the page does not use reaches the tab bar, and switching pages then would
// surprise the operator.
class TabBarFilter final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Wheel; }
};

// The tab bar is the whole tab control, the pages inside it, and QTabBar
// sizes its scroll buttons to its own height: they would run down the whole
// page, their arrows hidden behind it. They are kept to the height of the tab
// row instead, at the place the tab bar gives them in it.
class TabScrollButtons final : public QObject {
public:
    explicit TabScrollButtons(QTabBar* bar) : bar_(bar)
    {
        for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            button->installEventFilter(this);
            Fit(button);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
            Fit(static_cast<QToolButton*>(watched));
        }
        return false;
    }

private:
    int RowHeight() const
    {
        if (!bar_) return 0;
        return bar_->count() > 0 ? bar_->tabRect(0).height() : 0;
    }

    void Fit(QToolButton* button)
    {
        const int row = RowHeight();
        const QRect g = button->geometry();
        if (fitting_ || row <= 0 || (g.top() == 0 && g.height() == row)) return;
        fitting_ = true;
        button->setGeometry(g.x(), 0, g.width(), row);
        button->raise();
        fitting_ = false;
    }

    QPointer<QTabBar> bar_;
    bool fitting_ = false;
};

CTabCtrlEx::CTabCtrlEx(int placement) : placement_(placement) {}

CTabCtrlEx::~CTabCtrlEx()
{
    scrollButtons_.reset();
    visible_.clear();
    hidden_.clear();
}

QTabBar* CTabCtrlEx::TabBar() const { return qobject_cast<QTabBar*>(widget_.data()); }

void CTabCtrlEx::PreSubclassWindow()
{
    QTabBar* bar = TabBar();
    if (!bar) return;
    filter_ = std::make_unique<TabBarFilter>();
    bar->installEventFilter(filter_.get());
    bar->setExpanding(false);
    bar->setElideMode(Qt::ElideNone);
    bar->setUsesScrollButtons(true);
    scrollButtons_ = std::make_unique<TabScrollButtons>(bar);
    QObject::connect(bar, &QTabBar::currentChanged, filter_.get(), [this](int index) { OnSelChange(index); });
}

int CTabCtrlEx::AddPage(HWND page)
{
    if (!page) return 0;
    if (!registered_.contains(page)) registered_.pushBack(page);
    return 1;
}

BOOL CTabCtrlEx::IsRegisteredPage(HWND page) { return page && registered_.contains(page); }

int CTabCtrlEx::InsertTab(HWND page, int position)
{
    if (!IsRegisteredPage(page) || visible_.contains(page)) return 0;
    visible_.insert(position, page);
    SetTabVisible(page, 1);
    return 1;
}

int CTabCtrlEx::SetTabVisible(HWND page, int show)
{
    if (!IsRegisteredPage(page)) return 0;
    if (show == 0) {
        if (visible_.contains(page)) {
            visible_.remove(page);
            hidden_.pushBack(page);
            return RebuildTabs(nullptr);
        }
        if (hidden_.contains(page)) return RebuildTabs(nullptr);
        return 0;
    }
    if (visible_.contains(page)) return RebuildTabs(page);
    if (hidden_.contains(page)) {
        hidden_.remove(page);
        visible_.pushBack(page);
        return RebuildTabs(page);
    }
    return 0;
}

int CTabCtrlEx::SetTabVisibleAt(int index, int show)
{
    if (index < 0) return 0;
    const std::vector<HWND> pages = Pages(visible_);
    if (static_cast<std::size_t>(index) >= pages.size()) return 0;
    return SetTabVisible(pages[static_cast<std::size_t>(index)], show);
}

int CTabCtrlEx::RemoveAllTabs()
{
    for (HWND page : Pages(visible_)) hidden_.pushBack(page);
    visible_.clear();
    RebuildTabs(nullptr);
    hidden_.clear();
    return 1;
}

int CTabCtrlEx::RefreshTabTitles()
{
    QTabBar* bar = TabBar();
    const std::vector<HWND> pages = Pages(visible_);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (bar && static_cast<int>(i) < bar->count()) bar->setTabText(static_cast<int>(i), PageText(pages[i]));
    }
    SetTabVisibleAt(GetCurSel(), 1);
    return 1;
}

int CTabCtrlEx::RebuildTabs(HWND selected)
{
    QTabBar* bar = TabBar();
    const bool wasRebuilding = rebuilding_;
    rebuilding_ = true;  // the tab bar's own selection changes are no operator's choice
    if (bar) {
        while (bar->count() > 0) bar->removeTab(bar->count() - 1);
    }
    const std::vector<HWND> pages = Pages(visible_);
    // Every tab's caption is its page's text, shown whole: the strip is
    // wide enough for all of them (no scrolling), and for the widest page.
    if (bar) {
        for (std::size_t n = 0; n < pages.size(); ++n) bar->insertTab(static_cast<int>(n), PageText(pages[n]));
        FitToTabsAndPages();
    }
    const RECT client = GetClientRect();
    RECT r = client;
    for (HWND page : Pages(hidden_)) PlacePage(page, &r, SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW);
    r.right -= 1;
    r.bottom -= 1;

    bool shown = false;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const int i = static_cast<int>(n);
        HWND page = pages[n];
        PlacePage(page, &r, SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW);
        const int th = GetItemRect(i).Height();
        r.top = client.top + th + 3;
        switch (placement_) {
        case 1:
            r = {client.left + 1, client.top + th + 3, client.right - 3, client.bottom - 3};
            break;
        case 2:
        case 3:
        case 4:
        case 5: {
            CWnd* window = CWnd::FromHandle(page);
            const int ph = window ? window->GetClientRect().Height() : 0;
            r.top = std::max(client.top + client.Height() / 2 - ph / 2 + th / 2, client.top + th + 3);
            r.left = client.left + 1;
            r.right = client.right - 3;
            r.bottom = client.bottom - 3;
            break;
        }
        default:
            break;
        }
        if (page == selected || (!selected && i == 0)) {
            if (bar) bar->setCurrentIndex(i);
            PlacePage(page, &r, SWP_SHOWWINDOW);
            shown = true;
        }
    }
    if (!shown && !pages.empty()) {
        // The page to show has no tab: the first tab's page is shown.
        if (bar) bar->setCurrentIndex(0);
        PlacePage(pages.front(), &r, SWP_SHOWWINDOW);
    }
    rebuilding_ = wasRebuilding;
    return 1;
}

void CTabCtrlEx::FitToTabsAndPages()
{
    QTabBar* bar = TabBar();
    if (!bar) return;
    // What a placement leaves around a page: see RebuildTabs.
    const int besideWidth = placement_ >= kPlaceInset && placement_ <= 5 ? 4 : 1;
    const int tabHeight = bar->count() > 0 ? bar->tabRect(0).height() : 0;
    // The tabs side by side, each as wide as its caption asks.
    QSize need(bar->count() > 0 ? bar->sizeHint().width() : 0, 0);
    for (HWND page : Pages(visible_)) {
        CWnd* window = CWnd::FromHandle(page);
        QWidget* widget = window ? window->GetWidget() : nullptr;
        if (!widget) continue;
        need = need.expandedTo(QSize(widget->minimumWidth() + besideWidth, widget->minimumHeight() + tabHeight + 6));
    }
    GrowControl(bar, need);
}

int CTabCtrlEx::PlacePage(HWND page, const RECT* rect, UINT swpFlags)
{
    if (CWnd* window = CWnd::FromHandle(page)) window->SetWindowPos(rect ? *rect : RECT{}, swpFlags);
    ::PostMessage(page, WM_USER_CALLBACK, kPageShownOrHidden, static_cast<LPARAM>(swpFlags & 0xC0u));
    return 1;
}

int CTabCtrlEx::GetItemCount() const
{
    QTabBar* bar = TabBar();
    return bar ? bar->count() : 0;
}

int CTabCtrlEx::GetCurSel() const
{
    QTabBar* bar = TabBar();
    return bar ? bar->currentIndex() : -1;
}

QString CTabCtrlEx::GetItemText(int index) const
{
    QTabBar* bar = TabBar();
    return bar ? bar->tabText(index) : QString();
}

RECT CTabCtrlEx::GetItemRect(int index) const
{
    RECT r;
    QTabBar* bar = TabBar();
    if (!bar || index < 0 || index >= bar->count()) return r;
    const QRect q = bar->tabRect(index);
    r = {q.x(), q.y(), q.x() + q.width(), q.y() + q.height()};
    return r;
}

HWND CTabCtrlEx::GetTabPage(int index)
{
    if (index < 0) return nullptr;
    const std::vector<HWND> pages = Pages(visible_);
    return static_cast<std::size_t>(index) < pages.size() ? pages[static_cast<std::size_t>(index)] : nullptr;
}

void CTabCtrlEx::OnSelChange(int index)
{
    if (rebuilding_ || index < 0) return;
    SetTabVisibleAt(index, 1);
}
