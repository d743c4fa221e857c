// The message window: status lines and their states, the summary, the lamp,
// the registry, its owner, and its use while a dialog runs modally.
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "Application/mfc/core/KeyArguments.h"
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "Application/mfc/core/UIMessage.h"
#include "Application/mfc/core/UiHelpers.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"
#include "gui/mfc/WindowTestSupport.h"

namespace {

// Calls RegisterViewer and InitPage after the base OnInitDialog, and records every command wParam
// it receives. The fixture uses one as the main window; tests also use it as a further page or a
// modal dialog.
class Page : public CUIBaseClassDialog {
public:
    explicit Page(UINT id = 9001, CWnd* parent = nullptr) : CUIBaseClassDialog(id, 0, parent) {}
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
    std::vector<WPARAM> commands;
};

// Creates a Page and makes it the application's main window before each test, so message windows
// opened by pages get it as owner. TearDown destroys it after the base teardown.
class MessageWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(main.Create(9001, nullptr));
        AfxSetMainWnd(&main);
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        main.DestroyWindow();
    }

    // The one message window, or null.
    CUIMessage* Only()
    {
        // Zero or several registered windows both give null, so a test expecting exactly one fails
        // at its ASSERT_NE.
        auto all = CUIMessage::RegisteredWindows();
        return all.size() == 1 ? all[0] : nullptr;
    }
    // The text lines of a window.
    static QStringList Lines(CUIMessage* m)
    {
        // Lines are joined by CRLF; SkipEmptyParts drops the empty piece after the trailing
        // separator, and also any line whose text is empty.
        return m->Text().GetText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    Page main;
};

TEST_F(MessageWindow, TwoPagesShowInfoLandsInOneWindowOwnedByTheMainWindow)
{
    Page first, second;
    ASSERT_TRUE(first.Create(9001, nullptr));
    ASSERT_TRUE(second.Create(9001, nullptr));
    // ShowInfo takes a text key, a line number and a state, and returns 0 once the line is shown.
    // Both pages have the main window as owner and the same name, so the second call lands in the
    // window the first one created.
    EXPECT_EQ(first.ShowInfo("key.read", 4, 0), 0);
    EXPECT_EQ(second.ShowInfo("key.write", 9, 0), 0);
    CUIMessage* m = Only();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetOwner(), &main);
    EXPECT_STREQ(m->GetName(), "CUIBaseClassDialog");
    EXPECT_EQ(Lines(m), (QStringList{QStringLiteral("Reading"), QStringLiteral("Writing")}));
    // Top-level without a Qt parent; the owner is disabled while it exists.
    EXPECT_EQ(m->GetWidget()->parentWidget(), nullptr);
    // Control 9011 of the main window shows whether the owner is enabled; it stays disabled as
    // long as the message window exists.
    EXPECT_FALSE(main.GetDlgItem(9011)->isEnabled());
    EXPECT_EQ(m->GetDlgItemText(CUIMessage::kOkId), QStringLiteral("OK"));

    // Once no line is in progress, OK closes it, re-enables the owner and
    // takes it out of the registry.
    first.ShowInfo("key.read.ok", 4, 6);
    second.ShowInfo("key.write.failed", 9, 2);
    m->DlgItem<QPushButton>(CUIMessage::kOkId)->click();
    EXPECT_TRUE(CUIMessage::RegisteredWindows().empty());
    EXPECT_TRUE(main.GetDlgItem(9011)->isEnabled());
    // The next line opens a new window.
    EXPECT_EQ(first.ShowInfo("key.read", 4, 0), 0);
    EXPECT_NE(Only(), nullptr);
    first.DestroyWindow();
    second.DestroyWindow();
}

// A window whose lines are still in progress cannot be dismissed: its OK
// would give the owner back in the middle of the work.
// The window manager's close (title bar button, Alt+F4) as the platform
// delivers it: a close event to the window.
void CloseFromWindowManager(CUIMessage* m)
{
    // The event goes to the QWindow rather than the widget, the way a platform close request
    // arrives; while a line is in progress the message window must refuse it.
    QCloseEvent close;
    QCoreApplication::sendEvent(m->GetWidget()->windowHandle(), &close);
}

TEST_F(MessageWindow, OkAndTheWindowManagersCloseWaitUntilNoLineIsInProgress)
{
    struct Step {
        int line;
        int state;
        bool okEnabled;
    };
    enum class Closer { Ok, WindowManager };
    const struct {
        const char* name;
        bool summaryText;
        Closer closer;
        std::vector<Step> steps;
    } cases[] = {
        {"one line in progress, then done", true, Closer::Ok, {{4, 0, false}, {4, 6, true}}},
        {"a failure beside a line in progress", true, Closer::Ok, {{4, 0, false}, {9, 2, false}, {4, 2, true}}},
        {"a new line in progress after a finished one", true, Closer::Ok, {{4, 6, true}, {0, 0, false}, {0, 6, true}}},
        {"without a summary text", false, Closer::Ok, {{4, 0, false}, {4, 6, true}}},
        {"closed by the window manager once done", true, Closer::WindowManager, {{4, 0, false}, {4, 6, true}}},
        {"a refused second operation beside a read in progress", true, Closer::WindowManager,
         {{4, 0, false}, {40, 2, false}, {4, 6, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the summary format key, OK must still be enabled and disabled the same way. The
        // key stays erased for the remaining cases of this test.
        if (!c.summaryText) language.texts.erase("00000012.0005");
        for (const Step& s : c.steps) {
            // State 0 uses the in-progress key and every other state the finished key; only the
            // states decide OK, not the texts.
            main.ShowInfo(s.state == 0 ? "key.read" : "key.read.ok", s.line, s.state);
            CUIMessage* m = Only();
            ASSERT_NE(m, nullptr);
            auto* ok = m->DlgItem<QPushButton>(CUIMessage::kOkId);
            EXPECT_EQ(ok->isEnabled(), s.okEnabled) << s.line << "/" << s.state;
            // Steps with OK enabled skip the close attempts, so the window survives into the next
            // step.
            if (s.okEnabled) continue;
            // Neither a click, the command itself nor the window manager
            // closes it meanwhile.
            QTest::mouseClick(ok, Qt::LeftButton);
            // Calling the command handler directly shows that the handler itself refuses, not only
            // the disabled button.
            m->OnCommand(CUIMessage::kOkId, 0);
            CloseFromWindowManager(m);
            // After all three attempts the same window is still registered and visible, and its
            // owner stays disabled.
            EXPECT_EQ(Only(), m);
            EXPECT_TRUE(m->IsWindowVisible());
            EXPECT_FALSE(main.GetDlgItem(9011)->isEnabled());
        }
        // Once no line pends, either way of closing must unregister the window and re-enable the
        // owner.
        if (c.closer == Closer::Ok) {
            Only()->DlgItem<QPushButton>(CUIMessage::kOkId)->click();
        } else {
            CloseFromWindowManager(Only());
        }
        EXPECT_TRUE(CUIMessage::RegisteredWindows().empty());
        EXPECT_TRUE(main.GetDlgItem(9011)->isEnabled());
        // Lets the closed window be deleted before the next case opens a new one.
        FlushDeferredDeletes();
    }

    // The main window going still takes a window with a line in progress.
    main.ShowInfo("key.read", 4, 0);
    CUIMessage::CloseOwnerWindows(nullptr);
    EXPECT_TRUE(CUIMessage::RegisteredWindows().empty());
}

TEST_F(MessageWindow, NoServiceOrNoWindowAnswersMinusOne)
{
    Page page;
    // Without the messages service ShowInfo answers -1 instead of 0; the service is put back
    // before the next check.
    GetWindowServices().messages = nullptr;
    EXPECT_EQ(page.ShowInfo("key.read", 4, 0), -1);
    GetWindowServices().messages = &messages;
    // Kind 0x12 has no layout, so no window is created; kind 0x11 works in the tests below.
    EXPECT_EQ(messages.CreateMessageWindow(&main, "x", 0x12), nullptr);  // no layout for that kind
}

// Sequences of (line, state) and what the window shows after the last one.
TEST_F(MessageWindow, LineStatesDecideSummaryAndLamp)
{
    struct Step {
        int line;
        int state;
    };
    // textLines counts the shown text lines, stateEntries the line numbers tracked by LineStates,
    // summary the expected summary (empty while any line pends), animating whether the lamp runs,
    // and frame the lamp frame expected when it is checked.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int textLines;
        int stateEntries;
        const char* summary;
        bool animating;
        int frame;  // -1: not checked
    };
    const std::vector<Case> cases = {
        {"in progress", {{4, 0}}, 1, 1, "", true, -1},
        {"in progress then done", {{4, 0}, {4, 6}}, 2, 1, "Done 1, failed 0", false, 24},
        {"in progress then failed", {{9, 0}, {9, 2}}, 2, 1, "Done 0, failed 1", false, 23},
        {"failure while another line pends", {{4, 0}, {9, 2}}, 2, 2, "", true, -1},
        {"then the pending line is done", {{4, 0}, {9, 2}, {4, 6}}, 3, 2, "Done 1, failed 1", false, 24},
        {"a shown failure frame stays for a new pending line", {{9, 2}, {4, 0}}, 2, 2, "", false, 23},
        {"done then a new operation starts", {{4, 6}, {0, 0}}, 2, 2, "", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each ShowInfo appends a text line even for a line number already shown, while LineStates
        // keeps one entry per number; so {4,0},{4,6} gives two text lines and one entry.
        for (const Step& s : c.steps) main.ShowInfo(s.state == 0 ? "key.read" : "key.read.ok", s.line, s.state);
        CUIMessage* m = Only();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Lines(m).size(), c.textLines);
        EXPECT_EQ(static_cast<int>(m->LineStates().size()), c.stateEntries);
        EXPECT_EQ(m->SummaryText(), QString::fromUtf8(c.summary));
        EXPECT_EQ(m->Lamp().IsAnimating(), c.animating);
        if (c.frame >= 0) {
            EXPECT_TRUE(m->Lamp().IsShowingFrame(static_cast<unsigned char>(c.frame)));
            EXPECT_STREQ(m->Lamp().ShownFrameName(), std::to_string(c.frame).c_str());
        }
        // Every window is closed between cases, so each case starts with a fresh window and zero
        // counts.
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
    }
}

TEST_F(MessageWindow, UntranslatedKeysGiveAnEmptyLineAndNoSummary)
{
    // The key has no text: the line is empty, yet its CRLF is still written, so the whole text is
    // exactly "\r\n".
    main.ShowInfo("no.such.key", 4, 6);
    CUIMessage* m = Only();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text().GetText(), QStringLiteral("\r\n"));
    // With the summary format gone, a window with no pending line shows an empty summary rather
    // than any fallback.
    language.texts.erase("00000012.0005");
    main.ShowInfo("key.read.ok", 9, 6);
    EXPECT_EQ(m->SummaryText(), QString());
}

TEST_F(MessageWindow, LanguageEventReappliesEveryLine)
{
    main.ShowInfo("key.read", 4, 0);
    main.ShowInfo("key.read.ok", 4, 6);
    CUIMessage* m = Only();
    ASSERT_NE(m, nullptr);
    // The checks below show that "00000012.0005" is the summary format and "00000012.0003" the OK
    // caption.
    language.texts["key.read"] = QString::fromUtf8("正在读取");
    language.texts["key.read.ok"] = QString::fromUtf8("读取成功");
    language.texts["00000012.0005"] = QString::fromUtf8("成功 %d 个，失败 %d 个");
    language.texts["00000012.0003"] = QString::fromUtf8("确定");
    // Event 3 arrives on a worker thread and is posted to the window.
    std::thread([&] { controller.SendBroadcast(3, 0); }).join();
    ASSERT_TRUE(WaitFor([&] { return m->Text().GetText().startsWith(QString::fromUtf8("正在读取")); }));
    EXPECT_EQ(Lines(m), (QStringList{QString::fromUtf8("正在读取"), QString::fromUtf8("读取成功")}));
    EXPECT_EQ(m->SummaryText(), QString::fromUtf8("成功 1 个，失败 0 个"));
    EXPECT_EQ(m->GetDlgItemText(CUIMessage::kOkId), QString::fromUtf8("确定"));
}

// A line's values (a path longer than any key, a text holding "%1" of its
// own) reach the window whole, are filled in once, and stay with the line
// when the language changes.
TEST_F(MessageWindow, ALineKeepsItsValuesWholeAndAcrossALanguageChange)
{
    // The path is 22 + 150 + 5 = 177 characters long.
    const std::string path = "/dev/serial/by-id/usb-" + std::string(150, 'p') + "-if00";
    language.texts["key.port"] = QStringLiteral("Port %1: %2 (%3)");
    // The values are filled in for %1 and %2 only once, so the "%1" inside "reason %1" stays
    // literal, and %3, having no value, stays in the text.
    main.ShowInfo(KeyWithArguments("key.port", {path, "reason %1"}).c_str(), 1, 2);
    CUIMessage* m = Only();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Lines(m), QStringList{QString::fromStdString("Port " + path + ": reason %1 (%3)")});
    // The new format drops %3; the line is rebuilt from the stored values, again leaving "reason
    // %1" untouched.
    language.texts["key.port"] = QString::fromUtf8("串口 %1：%2");
    std::thread([&] { controller.SendBroadcast(3, 0); }).join();
    ASSERT_TRUE(WaitFor([&] { return m->Text().GetText().startsWith(QString::fromUtf8("串口")); }));
    EXPECT_EQ(Lines(m), QStringList{QString::fromStdString(path).prepend(QString::fromUtf8("串口 ")) +
                                    QString::fromUtf8("：reason %1")});
}

TEST_F(MessageWindow, PageShownOrHiddenShowsOrHidesTheWindowsItOwns)
{
    Page page;
    ASSERT_TRUE(page.Create(9001, nullptr));
    // This window is owned by the page itself, apart from the one ShowInfo opens for the main
    // window.
    IMessage* own = messages.CreateMessageWindow(&page, "page", 0x11);
    ASSERT_NE(own, nullptr);
    own->Show("key.read", 4, 0);
    main.ShowInfo("key.write", 9, 0);  // the main window's: never touched by the page
    auto* pageWindow = static_cast<CUIMessage*>(own);
    CUIMessage* mainWindow = nullptr;
    for (CUIMessage* m : CUIMessage::RegisteredWindows()) {
        if (m->GetOwner() == &main) mainWindow = m;
    }
    ASSERT_NE(mainWindow, nullptr);

    ::PostMessage(page.GetSafeHwnd(), WM_USER_CALLBACK, 0x403, 0x80);
    ProcessPostedMessages();
    EXPECT_FALSE(pageWindow->IsWindowVisible());
    EXPECT_TRUE(mainWindow->IsWindowVisible());
    // Called directly, 0x403 with 0x40 shows it again and returns 1; 0x404 with 0x80 returns 0 and
    // changes nothing.
    EXPECT_EQ(page.OnUserMessage(0x403, 0x40), 1);
    EXPECT_TRUE(pageWindow->IsWindowVisible());
    EXPECT_EQ(page.OnUserMessage(0x404, 0x80), 0);
    EXPECT_TRUE(pageWindow->IsWindowVisible());

    // The page's destruction closes the windows it owns, and only those.
    page.DestroyWindow();
    EXPECT_EQ(CUIMessage::RegisteredWindows(), std::vector<CUIMessage*>{mainWindow});
}

TEST_F(MessageWindow, RegistryFindsByOwnerNameAndKindWithNamesCutTo99)
{
    const std::string longName(120, 'n');
    CUIMessage* a = CUIMessage::FindOrCreate(&main, longName.c_str(), 0x11);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->GetName()), longName.substr(0, 99));
    // A 120-character name is cut to 99, so the same owner, its 99-character prefix and the same
    // kind find the same object; a different name gives a new one, and kind 0x02 gives none.
    EXPECT_EQ(CUIMessage::FindOrCreate(&main, longName.substr(0, 99).c_str(), 0x11), a);
    EXPECT_NE(CUIMessage::FindOrCreate(&main, "other", 0x11), a);
    EXPECT_EQ(CUIMessage::FindOrCreate(&main, "other", 0x02), nullptr);
    EXPECT_EQ(CUIMessage::RegisteredWindows().size(), 2u);
    // Objects that never got a window leave the registry when closed.
    auto objects = CUIMessage::RegisteredWindows();
    CUIMessage::CloseOwnerWindows(nullptr);
    EXPECT_TRUE(CUIMessage::RegisteredWindows().empty());
    for (CUIMessage* m : objects) delete m;
}

// The message window stays readable and closable while a dialog runs modally
// over its owner; the owner itself is blocked.
TEST_F(MessageWindow, StaysUsableWhileAModalDialogRunsOverTheMainWindow)
{
    // The main window is shown so that the message window gets exposed and the clicks below reach
    // real windows.
    main.ShowWindow(SW_SHOW);
    main.ShowInfo("key.read.ok", 4, 6);
    CUIMessage* m = Only();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m->GetWidget(), kWindowWaitMs));

    Page dialog(9001, &main);
    bool okClosedIt = false;
    bool mainBlocked = false;
    // A zero-delay timer fires inside the loop DoModal runs, so everything here happens while the
    // dialog is modal.
    QTimer::singleShot(0, [&] {
        // A dialog with a parent runs window-modal, which blocks the main window but not the
        // separate top-level message window.
        EXPECT_EQ(dialog.GetWidget()->windowModality(), Qt::WindowModal);
        // The message window disabled its owner; enable it again so that only
        // the modal run can block the click below.
        main.EnableWindow(TRUE);
        auto* mainButton = main.DlgItem<QPushButton>(9012);
        const std::size_t before = main.commands.size();
        // The click is sent to the QWindow at the button's centre, in window coordinates; if no
        // command is recorded, the modal run blocked it.
        QTest::mouseClick(main.GetWidget()->windowHandle(), Qt::LeftButton, {},
                          mainButton->mapTo(main.GetWidget(), mainButton->rect().center()));
        mainBlocked = main.commands.size() == before;
        // A click on the message window's OK goes through and closes it.
        auto* ok = m->DlgItem<QPushButton>(CUIMessage::kOkId);
        QTest::mouseClick(m->GetWidget()->windowHandle(), Qt::LeftButton, {},
                          ok->mapTo(m->GetWidget(), ok->rect().center()));
        okClosedIt = CUIMessage::RegisteredWindows().empty();
        // DoModal returns this IDOK, so the outer checks run after its loop ends.
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(mainBlocked);
    EXPECT_TRUE(okClosedIt);
}

TEST_F(MessageWindow, ScreenshotsInChineseAndRussianShowTheirGlyphs)
{
    struct Case {
        const char* language;
        const char* lines[3];
        const char* summary;
    };
    const Case cases[] = {
        {"Chinese", {"正在读取参数", "读取成功", "正在写入参数"}, "成功 %d 个，失败 %d 个"},
        {"Russian", {"Чтение параметров", "Чтение выполнено", "Запись параметров"}, "Успешно: %d, ошибок: %d"},
    };
    const QString outDir = qEnvironmentVariable("PELORN_SCREENSHOT_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        language.texts["l1"] = QString::fromUtf8(c.lines[0]);
        language.texts["l2"] = QString::fromUtf8(c.lines[1]);
        language.texts["l3"] = QString::fromUtf8(c.lines[2]);
        language.texts["00000012.0005"] = QString::fromUtf8(c.summary);
        main.ShowInfo("l1", 4, 0);
        main.ShowInfo("l2", 4, 6);
        main.ShowInfo("l3", 9, 6);
        CUIMessage* m = Only();
        ASSERT_NE(m, nullptr);
        const QImage shot = m->GetWidget()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // The text area holds glyph pixels in the text colour's hue, not just
        // the background.
        auto* text = m->DlgItem<QPlainTextEdit>(CUIMessage::kTextId);
        const QRect area(text->mapTo(m->GetWidget(), QPoint(0, 0)), text->size());
        int ink = 0;
        for (int y = area.top(); y < area.bottom(); ++y) {
            for (int x = area.left(); x < area.right(); ++x) {
                const QColor px = shot.pixelColor(x, y);
                // A pixel counts as ink when its green exceeds its red by more than 30 and is
                // above 90; more than 200 such pixels in the text area means the glyphs were
                // drawn.
                if (px.green() > px.red() + 30 && px.green() > 90) ++ink;
            }
        }
        EXPECT_GT(ink, 200);
        // Images are saved only when PELORN_SCREENSHOT_DIR is set, as message-Chinese.png or
        // message-Russian.png.
        if (!outDir.isEmpty()) shot.save(QDir(outDir).filePath(QStringLiteral("message-%1.png").arg(c.language)));
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
    }
}

// With the language files that ship with the program.
TEST_F(MessageWindow, ShippedLanguageFilesGiveCaptionAndSummary)
{
    struct Case {
        const char* language;
        const char* ok;
        const char* summary;
    };
    const Case cases[] = {
        {"Chinese", "确定", "成功 1 项，失败 1 项"},
        {"English", "OK", "1 done, 1 failed"},
        {"Russian", "ОК", "Выполнено: 1, ошибок: 1"},
    };
    RegisterRiniStoresForTest();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        CLanguage service(nullptr);
        service.Load(c.language, true);
        // The loaded language is wrapped and installed as the texts service for this case; the
        // fixture's own language is put back at the end of each case.
        LanguageServiceTexts texts(&service);
        EXPECT_EQ(texts.CurrentName(), c.language);
        GetWindowServices().language = &texts;
        Page page;
        ASSERT_TRUE(page.Create(9001, nullptr));
        // One failed and one succeeded line give the summary counts 1 and 1 in each language.
        page.ShowInfo(StatusKeyReadFailed(), 4, 2);
        page.ShowInfo(StatusKeyWriteSucceeded(), 9, 6);
        CUIMessage* m = Only();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetDlgItemText(CUIMessage::kOkId), QString::fromUtf8(c.ok));
        EXPECT_EQ(m->SummaryText(), QString::fromUtf8(c.summary));
        EXPECT_EQ(Lines(m).size(), 2);
        EXPECT_FALSE(Lines(m)[0].isEmpty());
        page.DestroyWindow();
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
        GetWindowServices().language = &language;
    }
}

TEST(SummaryText, TwoCountsAreSubstitutedNeverFormatted)
{
    struct Case {
        const char* format;
        const char* expected;
    };
    // Widths and '-' are honoured ("%3d" gives "  3", "%-3d" gives "1  "). %s, %n and %x stay as
    // text, and once both counts are used any further field, like %03d or a third %d, stays
    // literal. %% becomes % and a lone trailing % is kept.
    const Case cases[] = {
        {"Done %d, failed %d", "Done 3, failed 1"},
        {"%d/%d", "3/1"},
        {"%3d|%-3d|%03d", "  3|1  |%03d"},
        {"100%% done: %i failed: %u", "100% done: 3 failed: 1"},
        {"%s%n%x %d %d %d", "%s%n%x 3 1 %d"},
        {"no fields", "no fields"},
        {"trailing %", "trailing %"},
        {"成功 %d 个，失败 %d 个", "成功 3 个，失败 1 个"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTwoCounts(QString::fromUtf8(c.format), 3, 1), QString::fromUtf8(c.expected)) << c.format;
    }
}

}  // namespace
