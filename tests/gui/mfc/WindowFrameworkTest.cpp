// The window framework: posted messages across threads, the keyboard filter,
// modal runs, enabling owners, templates.
#include <atomic>
#include <thread>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "gui/mfc/WindowTestSupport.h"

namespace {

// Counts the payloads that are still alive.
struct Tracked {
    explicit Tracked(std::atomic<int>* alive) : alive(alive) { ++*alive; }
    ~Tracked() { --*alive; }
    std::atomic<int>* alive;
    int value = 0;
};

class RecordingDialog : public CDialog {
public:
    explicit RecordingDialog(UINT id = 9001, CWnd* parent = nullptr) : CDialog(id, parent) {}
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override
    {
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
        order.push_back(static_cast<int>(wParam));
        if (lParam) values.push_back(reinterpret_cast<Tracked*>(lParam)->value);
        return 0;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(wParam);
        return TRUE;
    }
    std::vector<int> order;
    std::vector<int> values;
    std::vector<WPARAM> commands;
    bool onUiThread = true;
};

class RecordingPage : public CUIBaseClassDialog {
public:
    explicit RecordingPage(UINT id = 9001, CWnd* parent = nullptr) : CUIBaseClassDialog(id, 0, parent) {}
    BOOL OnInitDialog() override
    {
        CUIBaseClassDialog::OnInitDialog();
        RegisterViewer();
        InitPage();
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(wParam);
        return TRUE;
    }
    void OnSized(UINT type, int cx, int cy) override { sized.push_back({static_cast<int>(type), cx, cy}); }
    void ApplyLanguage() override { ++applied; }
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam == kApplyLanguage) ApplyLanguage();
        return CUIBaseClassDialog::OnUserMessage(wParam, lParam);
    }
    int applied = 0;
    std::vector<WPARAM> commands;
    std::vector<std::array<int, 3>> sized;
};

using PostedMessages = WindowTest;

TEST_F(PostedMessages, FromAPlainThreadArriveOnTheUiThreadInOrderAndPayloadsAreFreed)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(9001, nullptr));
    const HWND target = dialog.GetSafeHwnd();
    std::atomic<int> alive{0};
    constexpr int kCount = 500;
    std::thread poster([&] {
        for (int i = 0; i < kCount; ++i) {
            auto payload = std::make_unique<Tracked>(&alive);
            payload->value = i;
            PostUserCallback(target, static_cast<WPARAM>(i), std::move(payload));
        }
    });
    poster.join();
    ASSERT_TRUE(WaitFor([&] { return dialog.order.size() == kCount; }));
    EXPECT_TRUE(dialog.onUiThread);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(dialog.order[i], i);
        ASSERT_EQ(dialog.values[i], i);
    }
    EXPECT_EQ(alive.load(), 0);
    dialog.DestroyWindow();
}

TEST_F(PostedMessages, ToAWindowThatIsGoneAreDroppedAndTheirPayloadsFreed)
{
    std::atomic<int> alive{0};
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(9001, nullptr));
    const HWND old = dialog.GetSafeHwnd();
    // Posted while the window lives, delivered after it is gone.
    std::thread([&] { PostUserCallback(old, 7, std::make_unique<Tracked>(&alive)); }).join();
    dialog.DestroyWindow();
    EXPECT_FALSE(dialog.HasWindow());
    // The object gets a new window: the old handle must not reach it.
    ASSERT_TRUE(dialog.Create(9001, nullptr));
    EXPECT_NE(dialog.GetSafeHwnd(), old);
    std::thread([&] { PostUserCallback(old, 8, std::make_unique<Tracked>(&alive)); }).join();
    ProcessPostedMessages();
    EXPECT_TRUE(dialog.order.empty());
    EXPECT_EQ(alive.load(), 0);
    // A null handle is refused at once and the payload freed.
    EXPECT_FALSE(PostUserCallback(HWND{}, 1, std::make_unique<Tracked>(&alive)));
    EXPECT_EQ(alive.load(), 0);
    dialog.DestroyWindow();
}

TEST_F(PostedMessages, CommandAndClosePostedReachTheirHandlers)
{
    auto* dialog = new RecordingDialog;
    ASSERT_TRUE(dialog->Create(9001, nullptr));
    ::PostMessage(dialog->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(42771, 1), 0);
    ProcessPostedMessages();
    ASSERT_EQ(dialog->commands.size(), 1u);
    EXPECT_EQ(dialog->commands[0], MAKEWPARAM(42771, 1));
    ::PostMessage(dialog->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ProcessPostedMessages();
    EXPECT_FALSE(dialog->HasWindow());
    delete dialog;
}

// Enter and Escape in an edit beside a default button: a plain dialog lets
// them through (the default button is pressed, Escape cancels), every window
// built on the page base swallows them.
TEST_F(WindowTest, EnterAndEscapeAreSwallowedInEveryPageWindow)
{
    struct Case {
        int key;
        bool page;
        bool buttonPressed;
        bool windowStays;
    };
    const Case cases[] = {
        {Qt::Key_Return, false, true, true},
        {Qt::Key_Escape, false, false, false},
        {Qt::Key_Return, true, false, true},
        {Qt::Key_Enter, true, false, true},
        {Qt::Key_Escape, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " page " << c.page);
        std::unique_ptr<CDialog> dialog;
        std::vector<WPARAM>* commands = nullptr;
        if (c.page) {
            auto* p = new RecordingPage;
            commands = &p->commands;
            dialog.reset(p);
        } else {
            auto* d = new RecordingDialog;
            commands = &d->commands;
            dialog.reset(d);
        }
        ASSERT_TRUE(dialog->Create(9001, nullptr));
        auto* edit = dialog->DlgItem<QLineEdit>(9011);
        ASSERT_NE(edit, nullptr);
        dialog->GetWidget()->activateWindow();
        edit->setFocus();
        QTest::keyClick(edit, static_cast<Qt::Key>(c.key));
        const bool pressed = std::find(commands->begin(), commands->end(), MAKEWPARAM(9012, BN_CLICKED)) != commands->end();
        EXPECT_EQ(pressed, c.buttonPressed);
        if (c.windowStays) {
            EXPECT_TRUE(dialog->HasWindow() && dialog->IsWindowVisible());
        } else {
            EXPECT_TRUE(!dialog->HasWindow() || !dialog->IsWindowVisible());
        }
        dialog->DestroyWindow();
    }
}

TEST_F(WindowTest, ModalRunAnswersTheEndCodeAndDestroysTheWindow)
{
    RecordingDialog dialog;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_EQ(dialog.GetWidget()->windowModality(), Qt::NonModal);  // no parent: nothing else blocked
        dialog.EndDialog(77);
    });
    EXPECT_EQ(dialog.DoModal(), 77);
    EXPECT_FALSE(dialog.HasWindow());

    RecordingDialog unknown(12345);
    EXPECT_EQ(unknown.DoModal(), -1);
}

TEST_F(WindowTest, DisablingAnOwnerLeavesItsTopLevelWindowsUsable)
{
    RecordingPage owner;
    ASSERT_TRUE(owner.Create(9001, nullptr));
    RecordingDialog owned(9001, &owner);
    ASSERT_TRUE(owned.Create(9001, &owner));
    ASSERT_EQ(owned.GetWidget()->parentWidget(), owner.GetWidget());

    owner.EnableWindow(FALSE);
    EXPECT_FALSE(owner.GetDlgItem(9011)->isEnabled());
    EXPECT_TRUE(owned.IsWindowEnabled());
    EXPECT_TRUE(owned.GetDlgItem(9011)->isEnabled());

    // A window created while its owner is disabled is usable too.
    RecordingDialog later(9001, &owner);
    ASSERT_TRUE(later.Create(9001, &owner));
    EXPECT_TRUE(later.IsWindowEnabled());

    owner.EnableWindow(TRUE);
    EXPECT_TRUE(owner.GetDlgItem(9011)->isEnabled());
    later.DestroyWindow();
    owned.DestroyWindow();
    owner.DestroyWindow();
}

// A top-level window belongs to the top-level window it was created over; a
// window without an owner is an application window of its own.
TEST_F(WindowTest, TopLevelWindowsKnowTheWindowThatOwnsThem)
{
    RecordingPage owner;
    ASSERT_TRUE(owner.Create(9001, nullptr));
    AfxSetMainWnd(&owner);  // the message window's owner
    RecordingPage page;
    ASSERT_TRUE(page.Create(9002, &owner));  // a child page inside the owner
    RecordingDialog overPage(9001, &page);
    ASSERT_TRUE(overPage.Create(9001, &page));
    owner.ShowInfo("key.read", 4, 0);
    auto messages = CUIMessage::RegisteredWindows();
    ASSERT_EQ(messages.size(), 1u);

    struct Case {
        const char* what;
        CWnd* window;
        CWnd* ownerWindow;
        Qt::WindowType type;
    } cases[] = {
        {"unowned", &owner, nullptr, Qt::Window},
        {"created over a child page", &overPage, &owner, Qt::Dialog},
        {"message window", messages[0], &owner, Qt::Dialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.window->GetOwnerWindow(), c.ownerWindow);
        EXPECT_EQ(c.window->GetWidget()->windowType(), c.type);
    }
    EXPECT_EQ(page.GetOwnerWindow(), nullptr);  // a child window owns nothing and is owned by nobody
    // The message window has no Qt parent: a modal run over the owner must
    // not block it.
    EXPECT_EQ(messages[0]->GetWidget()->parentWidget(), nullptr);
    overPage.DestroyWindow();
    owner.DestroyWindow();
}

// Activating a disabled owner (a click on it) activates the window it owns
// that was active last, never leaving the operator on a window where nothing
// can be pressed; an enabled owner keeps its activation.
TEST_F(WindowTest, ActivatingADisabledOwnerActivatesItsLastActiveOwnedWindow)
{
    RecordingPage owner;
    ASSERT_TRUE(owner.Create(9001, nullptr));
    AfxSetMainWnd(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.GetWidget(), kWindowWaitMs));
    RecordingDialog tool(9001, &owner);  // an owned window that does not disable its owner
    ASSERT_TRUE(tool.Create(9001, &owner));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.GetWidget(), kWindowWaitMs));

    // The window system activates a window (as after a click on it); once
    // the window has seen its activation, whatever it hands on has run.
    struct ActivationCounter : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::WindowActivate) ++counts[watched];
            return false;
        }
        std::map<QObject*, int> counts;
    } seen;
    for (CWnd* w : std::initializer_list<CWnd*>{&owner, &tool}) w->GetWidget()->installEventFilter(&seen);
    const auto activate = [&seen](CWnd* w) {
        const int before = seen.counts[w->GetWidget()];
        w->GetWidget()->activateWindow();
        EXPECT_TRUE(WaitFor([&] { return seen.counts[w->GetWidget()] > before; }));
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return QApplication::activeWindow();
    };

    EXPECT_EQ(activate(&owner), owner.GetWidget());  // enabled: it keeps the activation

    owner.ShowInfo("key.read", 4, 0);  // the message window disables its owner
    CUIMessage* message = CUIMessage::RegisteredWindows().at(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(message->GetWidget(), kWindowWaitMs));
    ASSERT_FALSE(owner.IsWindowEnabled());
    EXPECT_EQ(owner.GetLastActiveOwnedWindow(), message);  // shown last
    EXPECT_EQ(activate(&owner), message->GetWidget());

    // The other owned window was active last: it gets the activation.
    EXPECT_EQ(activate(&tool), tool.GetWidget());
    EXPECT_EQ(activate(&owner), tool.GetWidget());

    // A hidden owned window is passed over.
    tool.ShowWindow(SW_HIDE);
    EXPECT_EQ(activate(&owner), message->GetWidget());

    // Closing the message window enables the owner, which keeps the
    // activation again.
    CUIMessage::CloseOwnerWindows(nullptr);
    ASSERT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(activate(&owner), owner.GetWidget());
    tool.DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(WindowTest, ControlsReportTheirChangesAsCommandsToTheirDialog)
{
    RecordingDialog dialog;
    ASSERT_TRUE(dialog.Create(9001, nullptr));
    dialog.SetDlgItemText(9011, QStringLiteral("433.125"));
    EXPECT_EQ(dialog.GetDlgItemText(9011), QStringLiteral("433.125"));
    dialog.DlgItem<QPushButton>(9012)->click();
    EXPECT_NE(std::find(dialog.commands.begin(), dialog.commands.end(), MAKEWPARAM(9011, EN_CHANGE)), dialog.commands.end());
    EXPECT_EQ(dialog.commands.back(), MAKEWPARAM(9012, BN_CLICKED));
    EXPECT_EQ(dialog.GetDlgItemText(9012), QStringLiteral("Apply"));
    // A control made later reports once it is handed to the window.
    auto* later = new QPushButton(QStringLiteral("Later"), dialog.GetWidget());
    SetControlId(later, 2001);
    dialog.ReportControlCommands(later);
    later->click();
    EXPECT_EQ(dialog.commands.back(), MAKEWPARAM(2001, BN_CLICKED));
    EXPECT_EQ(dialog.GetDlgItem(2001), later);
    dialog.SetWindowText(QStringLiteral("Title"));
    EXPECT_EQ(dialog.GetWidget()->windowTitle(), QStringLiteral("Title"));
    dialog.DestroyWindow();
}

TEST_F(WindowTest, ViewerIsRegisteredWhileTheWindowExistsOnEveryWayItEnds)
{
    // Closed by its own DestroyWindow.
    {
        RecordingPage page;
        ASSERT_TRUE(page.Create(9001, nullptr));
        EXPECT_TRUE(controller.IsRegistered(&page));
        EXPECT_EQ(controller.lastMask, 0xFFFFFFFFu);
        page.ClosePage();
        EXPECT_FALSE(controller.IsRegistered(&page));
    }
    // Destroyed by its parent.
    {
        RecordingPage parent;
        ASSERT_TRUE(parent.Create(9001, nullptr));
        RecordingPage child(9002);
        const RECT where{10, 20, 110, 80};
        ASSERT_TRUE(child.CreatePage(&parent, 0, &where));
        EXPECT_EQ(child.GetWindowRect(), where);
        EXPECT_TRUE(child.IsWindowVisible());
        EXPECT_TRUE(controller.IsRegistered(&child));
        parent.DestroyWindow();
        EXPECT_FALSE(child.HasWindow());
        EXPECT_FALSE(controller.IsRegistered(&child));
        EXPECT_FALSE(controller.IsRegistered(&parent));
    }
    // Closed with WM_CLOSE.
    {
        RecordingPage page;
        ASSERT_TRUE(page.Create(9001, nullptr));
        page.GetWidget()->close();
        EXPECT_FALSE(page.HasWindow());
        EXPECT_FALSE(controller.IsRegistered(&page));
    }
}

TEST_F(WindowTest, OnSizedIsSkippedWhileMinimised)
{
    RecordingPage page;
    ASSERT_TRUE(page.Create(9001, nullptr));
    page.sized.clear();
    page.OnSize(SIZE_RESTORED, 300, 200);
    page.OnSize(SIZE_MINIMIZED, 0, 0);
    page.OnSize(SIZE_MAXIMIZED, 800, 600);
    ASSERT_EQ(page.sized.size(), 2u);
    EXPECT_EQ(page.sized[0][1], 300);
    EXPECT_EQ(page.sized[1][0], static_cast<int>(SIZE_MAXIMIZED));
    page.DestroyWindow();
}

TEST_F(WindowTest, PostApplyLanguageReachesThePageLaterAndControlKeysAreKept)
{
    RecordingPage page;
    ASSERT_TRUE(page.Create(9001, nullptr));
    page.PostApplyLanguage();
    EXPECT_EQ(page.applied, 0);  // posted, not called
    ProcessPostedMessages();
    EXPECT_EQ(page.applied, 1);

    EXPECT_EQ(page.GetControlTextKey(9012), std::string());
    page.SetControlTextKey(9012, "00000012.0003");
    page.SetControlTextKey(9012, "00000012.0004");
    EXPECT_EQ(page.GetControlTextKey(9012), "00000012.0004");
    page.DestroyWindow();
}

TEST(DialogTemplates, UnitsBecomePixelsWithFixedBaseUnits)
{
    EXPECT_EQ(DialogUnitsToPixels(QRect(4, 8, 40, 16)), QRect(6, 13, 60, 26));
    EXPECT_EQ(DialogUnitsToPixels(QRect(1, 1, 3, 3)), QRect(1, 1, 5, 5));  // edges rounded, not sizes
    const DialogTemplate* message = FindDialogTemplate(134);
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->child);
    std::set<int> ids;
    for (const ControlTemplate& c : message->controls) ids.insert(c.id);
    EXPECT_EQ(ids, (std::set<int>{1176, 1181, 1182, 1186}));
}

TEST(DialogTemplates, MalformedTablesAreRefusedWithTheirLine)
{
    const char* bad[] = {
        "control 1 edit 0 0 10 10 - \"\"",
        "dialog 1 window 10 10 - \"\"",
        "dialog 1 popup 10 10 - \"unclosed",
        "dialog 1 popup 10 10 - \"\"\ncontrol 2 slider 0 0 1 1 - \"\"",
        "dialog 1 popup 10 10 - \"\"\ncontrol x edit 0 0 1 1 - \"\"",
        "dialog 1 popup 0 10 - \"\"",
        "",
    };
    for (const char* text : bad) {
        DialogTemplate t;
        QString error;
        EXPECT_FALSE(ParseDialogTemplate(QString::fromUtf8(text), t, &error)) << text;
        EXPECT_TRUE(error.startsWith(QStringLiteral("line"))) << text;
    }
    DialogTemplate t;
    ASSERT_TRUE(ParseDialogTemplate(QString::fromUtf8("dialog 5 child 10 10 hidden \"A \\\"q\\\" 页\""), t));
    EXPECT_EQ(t.caption, QString::fromUtf8("A \"q\" 页"));
    EXPECT_TRUE(t.Has("hidden"));
}

TEST(Colours, ColorRefHoldsBlueGreenRed)
{
    EXPECT_EQ(ColorFromRef(0x302D2D), QColor(0x2D, 0x2D, 0x30));
    EXPECT_EQ(ColorFromRef(0xFF7D00), QColor(0x00, 0x7D, 0xFF));
    EXPECT_EQ(ColorFromRef(RGB(1, 2, 3)), QColor(1, 2, 3));
}

}  // namespace
