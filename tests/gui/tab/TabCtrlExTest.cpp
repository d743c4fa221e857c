// The model pages' tab control: tabs built from the registered pages, one
// page shown below the tabs, and every page told when it is shown or hidden.
#include <memory>
#include <vector>

#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "Application/mfc/core/TabCtrlEx.h"
#include "Application/mfc/core/stand-in/Window.h"
#include "gui/mfc/WindowTestSupport.h"

namespace {

// (page number, lParam) of every shown/hidden notice, in arrival order.
using NoticeLog = std::vector<std::pair<int, LPARAM>>;

class Page : public CWnd {
public:
    Page(int number, NoticeLog* log) : number_(number), log_(log) {}
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam == CTabCtrlEx::kPageShownOrHidden) log_->emplace_back(number_, lParam);
        return 0;
    }

private:
    int number_;
    NoticeLog* log_;
};

class TabFixture : public ::testing::Test {
protected:
    void SetUp() override { Make(kPlaceInset, 3); }

    void Make(int placement, int pages)
    {
        InitWindowDispatcher();
        tabs = std::make_unique<CTabCtrlEx>(placement);
        this->pages.clear();
        window = std::make_unique<QWidget>();
        window->resize(560, 460);
        auto* bar = new QTabBar(window.get());
        SetControlId(bar, 1006);
        bar->setGeometry(10, 10, 500, 400);
        for (int i = 0; i < pages; ++i) {
            auto* w = new QWidget(bar);
            w->resize(300, 200);
            w->hide();
            auto page = std::make_unique<Page>(i, &log);
            ASSERT_TRUE(page->SubclassWidget(w));
            page->SetWindowText(QStringLiteral("Page %1").arg(i));
            this->pages.push_back(std::move(page));
        }
        ASSERT_TRUE(host.SubclassWidget(window.get()));
        ASSERT_TRUE(tabs->SubclassDlgItem(1006, &host));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWindowWaitMs));
    }

    HWND H(int i) const { return pages[static_cast<std::size_t>(i)]->m_hWnd; }
    bool Shown(int i) const { return pages[static_cast<std::size_t>(i)]->IsWindowVisible(); }
    // The one page visible, or -1 when none or several are.
    int ShownPage() const
    {
        int shown = -1;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i]->IsWindowVisible()) {
                if (shown != -1) return -2;
                shown = static_cast<int>(i);
            }
        }
        return shown;
    }
    void RegisterAndInsertAll()
    {
        for (std::size_t i = 0; i < pages.size(); ++i) ASSERT_EQ(tabs->AddPage(H(static_cast<int>(i))), 1);
        for (std::size_t i = 0; i < pages.size(); ++i) ASSERT_EQ(tabs->InsertTab(H(static_cast<int>(i)), -1), 1);
    }
    NoticeLog TakeLog()
    {
        ProcessPostedMessages();
        NoticeLog out;
        out.swap(log);
        return out;
    }

    NoticeLog log;
    std::unique_ptr<QWidget> window;
    CWnd host;
    std::vector<std::unique_ptr<Page>> pages;
    std::unique_ptr<CTabCtrlEx> tabs;
};

class TabPages : public TabFixture {};

TEST_F(TabPages, InsertedTabsKeepTheirOrderAndTheLastIsSelected)
{
    RegisterAndInsertAll();
    ASSERT_EQ(tabs->GetItemCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs->GetItemText(i), QStringLiteral("Page %1").arg(i));
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(ShownPage(), 2);

    TakeLog();
    EXPECT_EQ(tabs->SetTabVisible(H(0), 1), 1);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(ShownPage(), 0);
    // In tab order every page is hidden, and the selected one then shown.
    const NoticeLog expected{{0, 0x80}, {0, 0x40}, {1, 0x80}, {2, 0x80}};
    EXPECT_EQ(TakeLog(), expected);
}

TEST_F(TabPages, AHiddenTabComesBackAsTheLastTab)
{
    RegisterAndInsertAll();
    tabs->SetTabVisible(H(0), 1);

    EXPECT_EQ(tabs->SetTabVisible(H(1), 0), 1);
    EXPECT_EQ(tabs->GetItemCount(), 2);
    EXPECT_EQ(tabs->GetItemText(1), QStringLiteral("Page 2"));
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(ShownPage(), 0);
    // Hiding it again only rebuilds.
    EXPECT_EQ(tabs->SetTabVisible(H(1), 0), 1);
    EXPECT_EQ(tabs->GetItemCount(), 2);

    EXPECT_EQ(tabs->SetTabVisible(H(1), 1), 1);
    ASSERT_EQ(tabs->GetItemCount(), 3);
    EXPECT_EQ(tabs->GetItemText(2), QStringLiteral("Page 1"));
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(ShownPage(), 1);
    EXPECT_EQ(tabs->GetTabPage(2), H(1));
}

TEST_F(TabPages, PickingATabHidesEveryPageThenShowsTheChosenOne)
{
    RegisterAndInsertAll();
    tabs->SetTabVisible(H(0), 1);
    TakeLog();

    QTabBar* bar = tabs->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(ShownPage(), 1);
    const NoticeLog expected{{0, 0x80}, {1, 0x80}, {1, 0x40}, {2, 0x80}};
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_TRUE(tabs->TabBar()->isVisible());

    // The keyboard picks the same way.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(ShownPage(), 2);
    EXPECT_EQ(TakeLog().back(), (std::pair<int, LPARAM>{2, 0x40}));
}

TEST_F(TabPages, RefusedRequestsChangeNothing)
{
    Page stray(9, &log);
    QWidget strayWidget;
    ASSERT_TRUE(stray.SubclassWidget(&strayWidget));
    tabs->AddPage(H(0));
    tabs->AddPage(H(1));
    ASSERT_EQ(tabs->InsertTab(H(0), -1), 1);
    TakeLog();

    EXPECT_EQ(tabs->AddPage(nullptr), 0);
    EXPECT_FALSE(tabs->IsRegisteredPage(nullptr));
    EXPECT_EQ(tabs->AddPage(H(0)), 1);  // again: still one registration
    struct Case {
        const char* what;
        int answer;
    } cases[] = {
        {"InsertTab unregistered", tabs->InsertTab(stray.m_hWnd, -1)},
        {"InsertTab again", tabs->InsertTab(H(0), 0)},
        {"SetTabVisible unregistered", tabs->SetTabVisible(stray.m_hWnd, 1)},
        {"SetTabVisible never inserted", tabs->SetTabVisible(H(1), 1)},
        {"SetTabVisible never inserted, hide", tabs->SetTabVisible(H(1), 0)},
        {"SetTabVisibleAt past the end", tabs->SetTabVisibleAt(1, 1)},
        {"SetTabVisibleAt negative", tabs->SetTabVisibleAt(-1, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, 0) << c.what;
    EXPECT_EQ(tabs->GetItemCount(), 1);
    EXPECT_EQ(ShownPage(), 0);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(TabPages, RemoveAllTabsHidesEveryPageAndKeepsThemRegistered)
{
    RegisterAndInsertAll();
    TakeLog();
    EXPECT_EQ(tabs->RemoveAllTabs(), 1);
    EXPECT_EQ(tabs->GetItemCount(), 0);
    EXPECT_EQ(ShownPage(), -1);
    const NoticeLog expected{{0, 0x80}, {1, 0x80}, {2, 0x80}};
    EXPECT_EQ(TakeLog(), expected);

    EXPECT_EQ(tabs->SetTabVisible(H(1), 1), 0);
    EXPECT_TRUE(tabs->IsRegisteredPage(H(1)));
    EXPECT_EQ(tabs->InsertTab(H(1), -1), 1);
    EXPECT_EQ(tabs->GetItemCount(), 1);
    EXPECT_EQ(ShownPage(), 1);
}

TEST_F(TabPages, NewPageTextsBecomeTheCaptionsAndTheSelectionStays)
{
    RegisterAndInsertAll();
    tabs->SetTabVisible(H(1), 1);
    pages[0]->SetWindowText(QStringLiteral("Base information"));
    pages[2]->SetWindowText(QString(200, QLatin1Char('x')));
    EXPECT_EQ(tabs->RefreshTabTitles(), 1);
    EXPECT_EQ(tabs->GetItemText(0), QStringLiteral("Base information"));
    EXPECT_EQ(tabs->GetItemText(2), QString(126, QLatin1Char('x')));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(ShownPage(), 1);

    // With no tab left there is nothing to select.
    tabs->RemoveAllTabs();
    EXPECT_EQ(tabs->RefreshTabTitles(), 1);
    EXPECT_EQ(ShownPage(), -1);
}

TEST_F(TabPages, AGoneSelectedPageLeavesTheFirstTabShown)
{
    RegisterAndInsertAll();
    // A page that has no tab asked for: the first tab's page is shown.
    Page outside(7, &log);
    QWidget w;
    ASSERT_TRUE(outside.SubclassWidget(&w));
    EXPECT_EQ(tabs->RebuildTabs(outside.m_hWnd), 1);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(ShownPage(), 0);

    // A page window destroyed while it has a tab is skipped, not touched.
    tabs->SetTabVisible(H(2), 1);
    ASSERT_TRUE(pages[2]->DestroyWindow());
    EXPECT_EQ(tabs->SetTabVisibleAt(0, 1), 1);
    EXPECT_EQ(ShownPage(), 0);
}

// A tab row longer than the control gets scroll buttons: they stay in the
// tab row, at its right end, clear of the shown page, and scroll the tabs.
TEST_F(TabPages, ScrollButtonsStayInTheTabRowAndScrollTheTabs)
{
    RegisterAndInsertAll();
    // A control that may not grow (the control grows to show its tabs
    // otherwise): the tabs overflow it.
    tabs->TabBar()->setMaximumWidth(tabs->TabBar()->width());
    for (auto& p : pages) p->SetWindowText(QStringLiteral("A long caption of a parameter page"));
    tabs->RefreshTabTitles();
    tabs->SetTabVisible(H(0), 1);
    QTabBar* bar = tabs->TabBar();
    std::vector<QToolButton*> buttons;
    for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->isVisible()) buttons.push_back(b);
    }
    ASSERT_EQ(buttons.size(), 2u) << "the tabs should overflow the control";
    const int row = tabs->GetItemRect(0).Height();
    const QRect page = pages[0]->GetWidget()->geometry();
    for (QToolButton* b : buttons) {
        EXPECT_EQ(b->geometry().top(), 0);
        EXPECT_EQ(b->height(), row);
        EXPECT_LE(b->geometry().right(), bar->width() - 1);
        EXPECT_FALSE(b->geometry().intersects(page));
    }
    // A rebuild (a language change, another tab) keeps them there.
    tabs->SetTabVisible(H(1), 1);
    for (QToolButton* b : buttons) EXPECT_EQ(b->height(), row);

    QToolButton* left = buttons[0]->x() < buttons[1]->x() ? buttons[0] : buttons[1];
    QToolButton* right = left == buttons[0] ? buttons[1] : buttons[0];
    ASSERT_GT(bar->tabRect(2).right(), left->x());
    for (int i = 0; i < 10 && bar->tabRect(2).right() > left->x(); ++i) QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_LE(bar->tabRect(2).right(), left->x());
    // Scrolling picks no page.
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(ShownPage(), 1);
}

class TabPlacement : public TabFixture {
protected:
    void SetUp() override {}
};

TEST_F(TabPlacement, TheShownPageFitsBelowTheTabs)
{
    struct Case {
        int placement;
    } cases[] = {{kPlaceInset}, {kPlaceAsIs}, {kPlaceCentred}, {5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        tabs.reset();
        pages.clear();
        host.DestroyWindow();
        window.release();
        Make(c.placement, 2);
        RegisterAndInsertAll();
        pages[0]->GetWidget()->resize(300, 100);
        const int ph = pages[0]->GetClientRect().Height();  // as the page is before it is placed
        tabs->SetTabVisible(H(0), 1);
        const int th = tabs->GetItemRect(0).Height();
        ASSERT_GT(th, 0);
        QRect expected;
        switch (c.placement) {
        case kPlaceInset:
            expected = QRect(1, th + 3, 496, 400 - 3 - (th + 3));
            break;
        case kPlaceAsIs:
            expected = QRect(0, th + 3, 499, 399 - (th + 3));
            break;
        default: {
            // Centred on the page's height, but never over the tabs.
            const int top = std::max(200 - ph / 2 + th / 2, th + 3);
            expected = QRect(1, top, 496, 397 - top);
            break;
        }
        }
        EXPECT_EQ(pages[0]->GetWidget()->geometry(), expected);
    }
}

// Captions longer than the strip: the control grows to show every tab
// whole, without scroll buttons, and what stands right of it moves away; a
// page grown wider than the control widens it too.
TEST_F(TabPlacement, TheControlGrowsToShowEveryTabAndItsWidestPage)
{
    Make(kPlaceInset, 3);
    auto* beside = new QWidget(window.get());
    SetControlId(beside, 1187);
    beside->setGeometry(512, 40, 40, 20);
    RegisterAndInsertAll();
    QTabBar* bar = tabs->TabBar();
    const QString longest = QStringLiteral("A page caption long enough to need room %1");
    for (int i = 0; i < 3; ++i) pages[i]->SetWindowText(longest.arg(i));
    tabs->RefreshTabTitles();
    for (QObject* child : bar->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && !CWnd::FromWidget(w)) {
            EXPECT_FALSE(w->isVisible()) << "scroll button";
        }
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
        EXPECT_EQ(bar->tabText(i), longest.arg(i));
    }
    EXPECT_GE(beside->x(), bar->x() + bar->width());
    EXPECT_TRUE(window->rect().contains(beside->geometry()));

    pages[1]->GetWidget()->setMinimumWidth(bar->width() + 100);
    tabs->SetTabVisible(H(1), 1);
    EXPECT_GE(bar->width(), pages[1]->GetWidget()->minimumWidth() + 4);
    EXPECT_TRUE(bar->rect().contains(pages[1]->GetWidget()->geometry()));
}

}  // namespace
