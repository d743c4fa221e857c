// The program's windows under a window manager on a real X display: a message
// window stays above the owner it disables and takes the owner's activation,
// stays usable under a modal dialog, and the tab control's scroll buttons are
// drawn in the tab row and scroll the tabs. They run on the display that
// scripts/with-display.sh provides (QT_QPA_PLATFORM=xcb); elsewhere they skip.
#if PELORN_WITH_XCB

#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Application/mfc/core/TabCtrlEx.h"
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "gui/mfc/WindowTestSupport.h"
#include "gui/realdisplay/RealDisplay.h"

namespace {

using namespace realdisplay;

class Page : public CUIBaseClassDialog {
public:
    explicit Page(UINT id, CWnd* parent = nullptr) : CUIBaseClassDialog(id, 0, parent) {}
    BOOL OnInitDialog() override
    {
        CUIBaseClassDialog::OnInitDialog();
        RegisterViewer();
        InitPage();
        return TRUE;
    }
};

class RealDisplayTest : public WindowTest {
protected:
    void SetUp() override
    {
        PELORN_NEED_REAL_DISPLAY();
        WindowTest::SetUp();
        // A main window large enough that the message window centred over it
        // leaves its corners free.
        ASSERT_TRUE(RegisterDialogTemplate(QStringLiteral(
            "dialog 9101 popup 500 300 - \"Main\"\n"
            "control 9111 button 10 10 60 14 - \"Press\"\n")));
    }

    // Shows a window and waits until the window manager manages it.
    static void ShowManaged(CWnd* window)
    {
        window->ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->GetWidget(), kWindowWaitMs));
        ASSERT_TRUE(WaitFor([window] { return IsManaged(window->GetWidget()); }));
    }

    static CUIMessage* OnlyMessageWindow()
    {
        auto all = CUIMessage::RegisteredWindows();
        return all.size() == 1 ? all[0] : nullptr;
    }

    // Shows `main` as the program's main window with a read in progress: its
    // message window, shown too, or null when either could not be made.
    static CUIMessage* ShowWithReadInProgress(Page& main)
    {
        if (!main.Create(9101, nullptr)) return nullptr;
        AfxSetMainWnd(&main);
        ShowManaged(&main);
        main.ShowInfo("key.read", 4, 0);
        CUIMessage* message = OnlyMessageWindow();
        if (message) ShowManaged(message);
        return message;
    }
};

using MessageWindowRealDisplay = RealDisplayTest;

TEST_F(MessageWindowRealDisplay, StaysAboveItsDisabledOwnerAndTakesItsActivation)
{
    Page main(9101);
    CUIMessage* message = ShowWithReadInProgress(main);
    ASSERT_NE(message, nullptr);
    ASSERT_FALSE(main.IsWindowEnabled());
    QWidget* m = message->GetWidget();
    EXPECT_TRUE(WaitFor([&] { return StackedAbove(m, main.GetWidget()); }));
    SaveScreen(QStringLiteral("message-window-shown"));

    // The operator clicks the disabled main window beside the message window.
    const QPoint corner = main.GetWidget()->mapToGlobal(QPoint(8, main.GetWidget()->height() - 8));
    ASSERT_FALSE(m->frameGeometry().contains(corner));
    ASSERT_TRUE(ClickAt(corner));
    // The window manager keeps the message window above its owner, and the
    // activation the click gave the owner goes on to the message window.
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == IdOf(m) && QApplication::activeWindow() == m; }))
        << "active: " << ActiveWindow() << " message window: " << IdOf(m);
    EXPECT_TRUE(StackedAbove(m, main.GetWidget()));
    SaveScreen(QStringLiteral("message-window-after-click-on-owner"));

    // Once the read has ended, OK closes it and gives the owner back.
    main.ShowInfo("key.read", 4, 6);
    auto* ok = message->DlgItem<QPushButton>(CUIMessage::kOkId);
    ASSERT_TRUE(ClickAt(ok->mapToGlobal(ok->rect().center())));
    EXPECT_TRUE(WaitFor([] { return CUIMessage::RegisteredWindows().empty(); }));
    EXPECT_TRUE(main.IsWindowEnabled());
    main.DestroyWindow();
}

TEST_F(MessageWindowRealDisplay, StaysUsableAndAboveItsOwnerWhileAModalDialogRuns)
{
    Page main(9101);
    CUIMessage* message = ShowWithReadInProgress(main);
    ASSERT_NE(message, nullptr);

    Page dialog(9001, &main);
    bool okUncovered = false;
    bool closedByOk = false;
    bool aboveOwner = false;
    QTimer::singleShot(0, [&] {
        QWidget* d = dialog.GetWidget();
        ShowManaged(&dialog);
        // Out of the way of the message window's OK button.
        d->move(main.GetWidget()->mapToGlobal(QPoint(0, 0)));
        auto* ok = message->DlgItem<QPushButton>(CUIMessage::kOkId);
        const QPoint okAt = ok->mapToGlobal(ok->rect().center());
        okUncovered = WaitFor([&] { return !d->frameGeometry().contains(okAt); });
        aboveOwner = WaitFor([&] { return StackedAbove(message->GetWidget(), main.GetWidget()); });
        SaveScreen(QStringLiteral("message-window-under-modal-dialog"));
        main.ShowInfo("key.read", 4, 6);  // the read ends: OK takes clicks again
        if (ClickAt(okAt)) closedByOk = WaitFor([] { return CUIMessage::RegisteredWindows().empty(); });
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(okUncovered);
    EXPECT_TRUE(aboveOwner);
    EXPECT_TRUE(closedByOk);
    main.DestroyWindow();
}

// A tab row too long for its control gets scroll buttons: drawn as buttons in
// the tab row (not strips down the page) and scrolling the tabs.
using TabControlRealDisplay = RealDisplayTest;

// How a button shows on a screen shot: dark pixels on its border, the grey of
// its face (the median inside), and pixels clearly darker than the face (the
// arrow, grey on the button that cannot scroll further).
struct ButtonLook {
    int frame = 0;
    int face = 0;
    long arrow = 0;
    bool IsAButton(int height) const { return frame > height && face > 200 && arrow >= 6; }
};

ButtonLook LookOf(const QImage& screen, const QRect& onScreen)
{
    const QImage shot = screen.copy(onScreen);
    ButtonLook look;
    std::vector<int> inner;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const int gray = qGray(shot.pixel(x, y));
            if (x == 0 || y == 0 || x == shot.width() - 1 || y == shot.height() - 1) look.frame += gray < 215;
            if (x >= 3 && y >= 3 && x < shot.width() - 3 && y < shot.height() - 3) inner.push_back(gray);
        }
    }
    if (inner.empty()) return look;
    std::sort(inner.begin(), inner.end());
    look.face = inner[inner.size() / 2];
    look.arrow = std::count_if(inner.begin(), inner.end(), [&](int g) { return g < look.face - 25; });
    return look;
}

TEST_F(TabControlRealDisplay, ScrollButtonsAreDrawnInTheTabRowAndScroll)
{
    auto* window = new QWidget;  // goes with the host's window
    window->resize(460, 320);
    auto* bar = new QTabBar(window);
    SetControlId(bar, 1006);
    bar->setGeometry(10, 10, 420, 280);
    // A control that may not grow (the control grows to show its tabs
    // otherwise): the tabs overflow it.
    bar->setMaximumWidth(420);
    std::vector<std::unique_ptr<CWnd>> pages;
    for (int i = 0; i < 6; ++i) {
        auto* w = new QWidget(bar);  // pages paint no background of their own
        w->hide();
        auto page = std::make_unique<CWnd>();
        ASSERT_TRUE(page->SubclassWidget(w));
        page->SetWindowText(QStringLiteral("Parameters %1").arg(i));
        pages.push_back(std::move(page));
    }
    CWnd host;
    ASSERT_TRUE(host.SubclassWidget(window));
    CTabCtrlEx tabs(kPlaceInset);
    ASSERT_TRUE(tabs.SubclassDlgItem(1006, &host));
    for (auto& p : pages) tabs.AddPage(p->m_hWnd);
    for (auto& p : pages) tabs.InsertTab(p->m_hWnd, -1);
    tabs.SetTabVisible(pages.front()->m_hWnd, 1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kWindowWaitMs));
    ASSERT_TRUE(WaitFor([&] { return IsManaged(window); }));

    std::vector<QToolButton*> buttons;
    for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (b->isVisible()) buttons.push_back(b);
    }
    ASSERT_EQ(buttons.size(), 2u) << "the tabs should overflow the control";
    const int row = tabs.GetItemRect(0).Height();
    for (QToolButton* b : buttons) {
        EXPECT_EQ(b->geometry().top(), 0);
        EXPECT_EQ(b->height(), row);
    }
    // Drawn as buttons: a frame around a light face with an arrow on it. The
    // screen shows them once the window manager and Qt have painted.
    const auto onScreen = [](QToolButton* b) { return QRect(b->mapToGlobal(QPoint(0, 0)), b->size()); };
    QImage screen;
    WaitFor([&] {
        screen = Screen();
        return std::all_of(buttons.begin(), buttons.end(),
                           [&](QToolButton* b) { return LookOf(screen, onScreen(b)).IsAButton(b->height()); });
    });
    SaveScreen(QStringLiteral("tab-scroll-buttons"));
    for (QToolButton* b : buttons) {
        const ButtonLook look = LookOf(screen, onScreen(b));
        const std::string where = std::to_string(onScreen(b).x()) + "," + std::to_string(onScreen(b).y());
        EXPECT_GT(look.frame, b->height()) << where;
        EXPECT_GT(look.face, 200) << where;
        EXPECT_GE(look.arrow, 6) << where;
    }

    // Clicking the right-hand button brings the last tab into view.
    QToolButton* left = buttons[0]->x() < buttons[1]->x() ? buttons[0] : buttons[1];
    QToolButton* right = left == buttons[0] ? buttons[1] : buttons[0];
    const int last = tabs.GetItemCount() - 1;
    ASSERT_GT(bar->tabRect(last).right(), left->x());
    for (int i = 0; i < 10 && bar->tabRect(last).right() > left->x(); ++i) {
        const int before = bar->tabRect(last).right();
        ASSERT_TRUE(ClickAt(right->mapToGlobal(right->rect().center())));
        // Each click, once it has come through the server, scrolls the tabs.
        ASSERT_TRUE(WaitFor([&] { return bar->tabRect(last).right() < before; }));
    }
    EXPECT_LE(bar->tabRect(last).right(), left->x());
    SaveScreen(QStringLiteral("tab-scroll-buttons-scrolled"));
    host.DestroyWindow();
}

}  // namespace

#endif
