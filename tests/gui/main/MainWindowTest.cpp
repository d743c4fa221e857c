// The main window: menu, logo and page chosen by the package's edition, menu
// commands turned into model events, the language event, the About box and
// the order in which closing takes things down.
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "Application/PelornApp.h"
#include "Application/mfc/core/AboutDlg.h"
#include "core/app/AppUtilities.h"
#include "gui/main/MainWindowTestSupport.h"
#include "pages/CheckVersionDialog.h"

namespace {

// A model page on a small child template; it records what it was built for
// and what it saw when it was closed.
class RecordingPage : public CUIBaseClassDialog {
public:
    // The page is built on child template 9002 and remembers the edition the factory was asked
    // for.
    explicit RecordingPage(int edition) : CUIBaseClassDialog(9002), edition(edition) {}
    BOOL OnInitDialog() override
    {
        CUIBaseClassDialog::OnInitDialog();
        InitPage();
        return TRUE;
    }
    void OnClose() override
    {
        // State is captured before the base OnClose runs, to show what had already been torn down
        // when the page closed.
        closed = true;
        messageWindowsAtClose = CUIMessage::RegisteredWindows().size();
        if (CWnd* main = AfxGetMainWnd(); main && main->GetWidget()) {
            mainPropertyAtClose = main->GetWidget()->property("PelornV001.02.12");
        }
        CUIBaseClassDialog::OnClose();
    }
    int edition;
    bool closed = false;
    // 99 is a start value that a missed OnClose cannot be mistaken for, since the expected count
    // is 0.
    std::size_t messageWindowsAtClose = 99;
    QVariant mainPropertyAtClose;
};

// Takes the links the About box would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE lets QDesktopServices call this method by its name, "open".
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
    QList<QUrl> urls;
};

// Editions each page factory call was made with. RegisterRecordingPages clears it.
std::vector<int> g_pageEditions;

// Backslashes become slashes, so path-suffix checks pass with either separator.
QString Slashed(QString path) { return path.replace(u'\\', u'/'); }

void RegisterRecordingPages()
{
    g_pageEditions.clear();
    // The factory installed in the main window parts records each edition and returns a
    // RecordingPage.
    GetMainWindowParts().makeModelPage = [](int edition) -> std::unique_ptr<CUIBaseClassDialog> {
        g_pageEditions.push_back(edition);
        return std::make_unique<RecordingPage>(edition);
    };
}

struct EditionCase {
    int edition;
    std::vector<int> firstPopupIds;  // command ids by position (0: separator or popup)
    bool has4720KMenu;
    const char* logoFile;            // file of the "Chinese" node, empty: no logo
    std::vector<QString> otherLogos; // files of the further nodes in order
};

// Runs the menu, logo and page checks once for each EditionCase below.
class MainWindowByEdition : public MainWindowTest, public ::testing::WithParamInterface<EditionCase> {};

TEST_P(MainWindowByEdition, ChoosesMenuLogoAndPage)
{
    const EditionCase& c = GetParam();
    RegisterRecordingPages();
    auto window = OpenMainWindow(c.edition);
    ASSERT_TRUE(window->HasWindow());

    QMenuBar* bar = GetMenu(window.get());
    ASSERT_NE(bar, nullptr);
    // The first popup's command ids are compared in order, with 0 standing for separators and
    // popups.
    EXPECT_EQ(CommandIds(SubMenu(bar, 0)), c.firstPopupIds);
    // The edition picks exactly one of the 4720K menu and the byte frame menu.
    EXPECT_EQ(window->Menu4720K().Menu() != nullptr, c.has4720KMenu);
    EXPECT_EQ(window->ByteFrameMenu().Menu() != nullptr, !c.has4720KMenu);
    // The language submenu sits after the help item.
    EXPECT_EQ(CommandIdOf(MenuItemAt(SubMenu(bar, 1), 0)), 32776);
    EXPECT_NE(SubMenu(SubMenu(bar, 1), 1), nullptr);

    const Graph& logo = window->Logo();
    // The first logo node is always named "Chinese". An empty logoFile means it has no picture.
    EXPECT_STREQ(logo.Name(), "Chinese");
    EXPECT_EQ(logo.HasPicture(), c.logoFile[0] != '\0');
    if (logo.HasPicture()) {
        EXPECT_TRUE(Slashed(logo.Path()).endsWith(QString::fromUtf8(c.logoFile))) << logo.Path().toStdString();
    }
    std::vector<QString> others;
    std::vector<std::string> names;
    // Further nodes are followed through Next, comparing the last two path segments. Names are
    // checked only when such nodes exist.
    for (Graph* n = logo.Next(); n; n = n->Next()) {
        others.push_back(Slashed(n->Path()).section(u'/', -2));
        names.push_back(n->Name());
    }
    EXPECT_EQ(others, c.otherLogos);
    if (!others.empty()) {
        EXPECT_EQ(names, (std::vector<std::string>{"English", "Russian"}));
    }

    // The page factory was called exactly once, with the window's edition.
    ASSERT_EQ(g_pageEditions, std::vector<int>{c.edition});
    auto* page = static_cast<RecordingPage*>(window->ModelPage());
    ASSERT_TRUE(page->HasWindow());
    EXPECT_EQ(page->GetParent(), window.get());
    const QRect frame = window->GetDlgItem(CPelornDlg::kPageFrameId)->geometry();
    // The page fills the frame control except its bottom 2 pixels.
    EXPECT_EQ(page->GetWidget()->geometry(), frame.adjusted(0, 0, 0, -2));
    // The version text and the instance property are set.
    EXPECT_EQ(window->GetDlgItemText(CPelornDlg::kVersionId), QString::fromStdU16String(GetVersionText()));
    EXPECT_EQ(window->GetWidget()->property("PelornV001.02.12"), QVariant(1));
    window->DestroyWindow();
}

// Three menu layouts by command id. kMenu133 lacks kMenu132's trailing 32792, and kMenu134 adds
// 32793 to 32795 and further separators.
const std::vector<int> kMenu132{32771, 0, 32772, 32773, 32777, 0, 32792};
const std::vector<int> kMenu133{32771, 0, 32772, 32773, 32777, 0};
const std::vector<int> kMenu134{32771, 32793, 32794, 32795, 32772, 32773, 0, 0, 0, 32777, 0, 32792};

// Edition 10's further nodes reuse its Chinese file. Edition 9 and the case with no package (-1)
// have no logo at all.
INSTANTIATE_TEST_SUITE_P(
    Editions, MainWindowByEdition,
    ::testing::Values(
        EditionCase{1, kMenu133, false, "map-mdpi-Chinese/qv-logo-tesmar.png",
                    {"map-mdpi-English/qv-logo-tesmar.png", "map-mdpi-Russian/qv-logo-tesmar.png"}},
        EditionCase{5, kMenu132, false, "map-mdpi-Chinese/qv-logo-lorvi.png",
                    {"map-mdpi-English/qv-logo-lorvi.png", "map-mdpi-Russian/qv-logo-lorvi.png"}},
        EditionCase{9, kMenu134, true, "", {}},
        EditionCase{10, kMenu133, false, "map-mdpi-Chinese/qv-logo-zal.png",
                    {"map-mdpi-Chinese/qv-logo-zal.png", "map-mdpi-Chinese/qv-logo-zal.png"}},
        EditionCase{-1, kMenu133, false, "", {}}),
    [](const ::testing::TestParamInfo<EditionCase>& info) {
        // Test names come from the edition, and a negative edition is named NoPackage.
        return info.param.edition < 0 ? std::string("NoPackage") : "Edition" + std::to_string(info.param.edition);
    });

TEST_F(MainWindowTest, WithoutARegisteredPageTheWindowStillShowsMenuLogoAndVersion)
{
    auto window = OpenMainWindow(5);
    // No page factory is registered in this test, so there is no model page, yet the rest of the
    // window is built.
    EXPECT_EQ(window->ModelPage(), nullptr);
    EXPECT_NE(GetMenu(window.get()), nullptr);
    EXPECT_TRUE(window->Logo().HasPicture());
    EXPECT_FALSE(window->GetDlgItemText(CPelornDlg::kVersionId).isEmpty());
    window->DestroyWindow();
}

TEST_F(MainWindowTest, MenuCommandsBecomeModelEventsWithTheirCodes)
{
    struct Case {
        int id;
        int code;
    };
    const Case cases[] = {{32771, 3}, {32793, 4}, {32794, 5}, {32795, 6}, {32772, 1}, {32773, 2}};
    auto window = OpenMainWindow(9);
    QMenuBar* bar = GetMenu(window.get());
    // Earlier posts are cleared, so only the posts made by these triggers are counted.
    queue.posted.clear();
    for (const Case& c : cases) {
        QAction* item = FindMenuCommand(bar, c.id);
        ASSERT_NE(item, nullptr) << c.id;
        item->trigger();
        ASSERT_FALSE(queue.Posted().empty()) << c.id;
        // Each command posts message 19 with its own code, and exactly one post per command.
        EXPECT_EQ(queue.Posted().back(), (std::pair<unsigned, int>(19u, c.code))) << c.id;
    }
    EXPECT_EQ(queue.Posted().size(), std::size(cases));

    // The model item posts nothing.
    FindMenuCommand(bar, 32779)->trigger();
    // Item 32779 adds no post and requests no restart.
    EXPECT_EQ(queue.Posted().size(), std::size(cases));
    EXPECT_EQ(restarts, 0);
    window->DestroyWindow();
}

TEST_F(MainWindowTest, RestartAndUpgradeItemsReachTheirServices)
{
    CWnd* upgradeParent = nullptr;
    // The upgrade hook only records its parent, so item 32777 can be checked without a dialog
    // appearing.
    GetMainWindowParts().runUpgradeDialog = [&](CWnd* parent) { upgradeParent = parent; };
    auto window = OpenMainWindow(5);
    QMenuBar* bar = GetMenu(window.get());
    FindMenuCommand(bar, 32777)->trigger();
    EXPECT_EQ(upgradeParent, window.get());
    EXPECT_EQ(restarts, 0);
    FindMenuCommand(bar, 32792)->trigger();
    // Item 32792 goes to the restart requester, and neither item posts an event.
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(queue.Posted().empty());
    window->DestroyWindow();
}

TEST_F(MainWindowTest, UpgradeItemRunsTheUpgradeDialogOverTheMainWindow)
{
    auto window = OpenMainWindow(5);
    bool sawDialog = false;
    // trigger blocks in the dialog's modal loop. The zero timer fires inside that loop, records
    // what it sees, and ends the dialog.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<CUICheckVersionDialog*>(CWnd::FromWidget(w));
            if (!dialog || !w->isVisible()) continue;
            sawDialog = dialog->IsModal() && w->parentWidget() == window->GetWidget() &&
                        w->windowModality() == Qt::WindowModal;
            dialog->EndDialog(IDCANCEL);
        }
    });
    FindMenuCommand(GetMenu(window.get()), 32777)->trigger();  // returns when the dialog ended
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(restarts, 0);
    window->DestroyWindow();
}

TEST_F(MainWindowTest, LanguageEventShowsThatLanguagesLogoAndTitle)
{
    texts.texts["00000000"] = QStringLiteral("Radio Configurator");
    auto window = OpenMainWindow(5);
    EXPECT_STREQ(window->Logo().Current()->Name(), "Chinese");
    EXPECT_EQ(window->GetWindowText(), QStringLiteral("Radio Configurator"));

    texts.name = "Russian";
    texts.texts["00000000"] = QStringLiteral("Настройка");
    texts.texts["00000001.0001"] = QStringLiteral("Действия");
    // Broadcast 2 is ignored. Broadcast 3 applies the language asynchronously, so the test waits
    // for the title to change.
    queue.SendBroadcast(2, 0);  // not a language event: ignored
    queue.SendBroadcast(3, 0);
    ASSERT_TRUE(WaitFor([&] { return window->GetWindowText() == QStringLiteral("Настройка"); }));
    EXPECT_STREQ(window->Logo().Current()->Name(), "Russian");
    EXPECT_TRUE(Slashed(window->Logo().Current()->Path()).endsWith(QStringLiteral("map-mdpi-Russian/qv-logo-lorvi.png")));
    // The first menu item is relabelled from the text table under its key.
    EXPECT_EQ(MenuItemAt(GetMenu(window.get()), 0)->text(), QStringLiteral("Действия"));

    // A title key that no longer translates leaves the title empty.
    texts.texts.erase("00000000");
    // Called directly, ApplyLanguage rereads the title key. It is now missing, so the title
    // becomes empty.
    window->ApplyLanguage();
    EXPECT_TRUE(window->GetWindowText().isEmpty());
    window->DestroyWindow();
}

// Qt's own dialogs (file open and save) follow the interface language, also
// when the 4720K menu switches it while the program runs.
TEST_F(MainWindowTest, QtDialogsSpeakTheInterfaceLanguage)
{
    // A non-native file dialog is built each time and its Cancel button's text is read. The result
    // is empty if there is no button box.
    const auto fileDialogCancel = [] {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* box = dialog.findChild<QDialogButtonBox*>();
        return box && box->button(QDialogButtonBox::Cancel) ? box->button(QDialogButtonBox::Cancel)->text() : QString();
    };
    struct Case {
        const char* language;
        const char* cancel;
    } cases[] = {{"Russian", "Отмена"}, {"Chinese", "取消"}, {"English", "Cancel"}};
    texts.name = "English";
    auto window = OpenMainWindow(9);
    EXPECT_EQ(fileDialogCancel(), QStringLiteral("Cancel"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        texts.name = c.language;
        queue.SendBroadcast(3, 0);
        // The ampersand is removed because a translated label may carry a mnemonic marker.
        ASSERT_TRUE(WaitFor([&] { return fileDialogCancel().remove(u'&') == QString::fromUtf8(c.cancel); }))
            << fileDialogCancel().toStdString();
    }
    window->DestroyWindow();
}

TEST_F(MainWindowTest, TheMainWindowPaintsTheLogoBelowTheMenu)
{
    auto window = OpenMainWindow(5);
    window->GetWidget()->show();
    const QImage shot = window->GetWidget()->grab().toImage();
    // The logo is drawn starting at the menu bar's height, so that is the y offset used when
    // comparing against the grab.
    const int top = GetMenu(window.get())->height();
    // The logo is opaque somewhere in its first rows; the window colour
    // elsewhere.
    QImage logo(QString::fromStdString((home.path() / "Skin-pelorn/map-mdpi-Chinese/qv-logo-lorvi.png").string()));
    ASSERT_FALSE(logo.isNull());
    int matching = 0, opaque = 0;
    // Every fourth pixel in each direction is sampled, comparing only fully opaque logo pixels.
    for (int y = 0; y < logo.height(); y += 4) {
        for (int x = 0; x < logo.width(); x += 4) {
            const QColor l = logo.pixelColor(x, y);
            if (l.alpha() != 255) continue;
            ++opaque;
            if (shot.pixelColor(x, top + y).rgb() == l.rgb()) ++matching;
        }
    }
    ASSERT_GT(opaque, 0);
    // More than nine in ten sampled opaque pixels must match, using integer arithmetic. For
    // example, 50 opaque pixels need more than 45 matches.
    EXPECT_GT(matching, opaque * 9 / 10);
    // A point 3 pixels in from the right edge and 2 below the menu, away from the logo, must show
    // the background colour.
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, top + 2), ColorFromRef(CPelornDlg::kBackground));
    window->DestroyWindow();
}

// The help popup's About item (in every edition's menu) runs the About box
// modally over the main window.
TEST_F(MainWindowTest, HelpAboutItemOpensTheAboutBoxWithTitleVersionAndLink)
{
    // The text table supplies the box title, the menu label and the OK text under their keys.
    texts.texts["00000005.0002.0003"] = QStringLiteral("About Pelorn");
    texts.texts["00000001.0002.0001"] = QStringLiteral("About");
    texts.texts["00000012.0003"] = QStringLiteral("确定");
    UrlCatcher opened;
    // https links go to UrlCatcher's open method instead of the desktop, so each link activation
    // is recorded.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    for (int edition : {5, 1, 9}) {
        SCOPED_TRACE(edition);
        auto window = OpenMainWindow(edition);
        QAction* about = FindMenuCommand(GetMenu(window.get()), 32776);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->text(), QStringLiteral("About"));

        int boxes = 0;
        QString title, version, ok;
        bool modalOverMain = false;
        // The timer fires inside the About box's modal loop, reads its texts, activates the link
        // and presses OK to end it.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<CAboutDlg*>(CWnd::FromWidget(w));
                if (!dialog || !w->isVisible()) continue;
                ++boxes;
                title = dialog->GetWindowText();
                version = dialog->GetDlgItemText(CAboutDlg::kVersionId);
                ok = dialog->GetDlgItemText(IDOK);
                modalOverMain = dialog->GetOwnerWindow() == window.get() && w->windowModality() == Qt::WindowModal;
                // The link is emitted with "x", yet the opened URL is checked against
                // MakerWebPage. What is opened therefore does not come from the label's argument.
                emit dialog->DlgItem<QLabel>(CAboutDlg::kLinkId)->linkActivated(QStringLiteral("x"));
                dialog->DlgItem<QPushButton>(IDOK)->click();
            }
        });
        about->trigger();  // runs the About box until OK
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(title, QStringLiteral("About Pelorn"));
        EXPECT_EQ(version, QString::fromStdU16String(GetVersionText()));
        EXPECT_EQ(ok, QStringLiteral("确定"));  // in the interface language, like every other OK
        EXPECT_TRUE(modalOverMain);
        EXPECT_TRUE(queue.Posted().empty());
        // Other system commands open nothing (a modal box would not return).
        window->OnSysCommand(0xF020, 0);
        window->DestroyWindow();
    }
    // The handler is removed before the counts are checked, leaving https to the desktop again.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // There is one opened link for each of the three editions.
    ASSERT_EQ(opened.urls.size(), 3);
    EXPECT_EQ(opened.urls[0], QUrl(MakerWebPage()));
}

TEST_F(MainWindowTest, ClosingTakesDownMessageWindowsThenThePageThenTheWindow)
{
    RegisterRecordingPages();
    // The edition is set before the host is constructed, since the host builds its window for that
    // edition.
    g_DeviceData.Capabilities.EditionCode = 5;
    CPelornDlgHost host;
    EXPECT_EQ(AfxGetMainWnd(), &host.Dialog());
    ServiceManager manager{ServiceOps{}};
    manager.SetMainWindowHost(&host);
    // Restart requests go through the manager, which closes the window through the host set above.
    SetRestartRequester([&] { return manager.RequestRestart(); });

    bool hadWindow = false;
    // Inside RunModal: an info line registers one message window, then the restart item closes
    // everything.
    QTimer::singleShot(0, [&] {
        hadWindow = host.HasWindow();
        auto* page = static_cast<RecordingPage*>(host.Dialog().ModelPage());
        page->ShowInfo("key.read", 4, 0);
        ASSERT_EQ(CUIMessage::RegisteredWindows().size(), 1u);
        // The restart item closes the window through the service manager.
        FindMenuCommand(GetMenu(&host.Dialog()), 32792)->trigger();
    });
    host.RunModal();

    EXPECT_TRUE(hadWindow);
    EXPECT_TRUE(manager.IsRestartRequested());
    EXPECT_FALSE(host.HasWindow());
    auto* page = static_cast<RecordingPage*>(host.Dialog().ModelPage());
    EXPECT_TRUE(page->closed);
    // When the page closed, the message windows were already gone while the main window still had
    // its property. The order is therefore message windows, then the page, then the window.
    EXPECT_EQ(page->messageWindowsAtClose, 0u);
    EXPECT_EQ(page->mainPropertyAtClose, QVariant(1));
    EXPECT_FALSE(page->HasWindow());
    // Both the main dialog and its page were removed from the event queue.
    EXPECT_FALSE(queue.IsRegistered(&host.Dialog()));
    EXPECT_FALSE(queue.IsRegistered(page));
    manager.SetMainWindowHost(nullptr);
}

TEST_F(MainWindowTest, TheProgramRunsTheMainWindowAndRestartsFromItsMenu)
{
    g_DeviceData.Capabilities.EditionCode = 5;
    int launches = 0;
    // Launching is replaced by a counter, so a restart is counted instead of starting a process.
    ServiceOps ops;  // only the message-window service: the window copes without the others
    ops.makePrintMessage = [](CLanguage* language) { return new PrintMessage(language); };
    ops.deletePrintMessage = [](PrintMessage* service) { delete service; };
    ops.launch = [&](const std::string&, const std::vector<std::string>&, std::string&) {
        ++launches;
        return true;
    };
    ServiceManager manager(ops);
    SetRestartRequester([&] { return manager.RequestRestart(); });

    bool ran = false;
    // RunPelorn builds the window through this factory. The zero timer then runs inside the
    // program's loop.
    MainWindowFactory factory = [&]() -> std::unique_ptr<IMainWindowHost> {
        auto host = std::make_unique<CPelornDlgHost>();
        CPelornDlg* dialog = &host->Dialog();
        QTimer::singleShot(0, [&, dialog] {
            ran = AfxGetMainWnd() == dialog && dialog->HasWindow();
            const QByteArray name = QString::fromStdU16String(g_DeviceData.Manifest.InstanceName).toUtf8();
            // The property is named after the manifest's instance name and set to 1 on the main
            // window.
            EXPECT_EQ(dialog->GetWidget()->property(name.constData()), QVariant(1));
            // Status lines reach a message window owned by the main window.
            EXPECT_GE(CUIBaseClassDialog().ShowInfo("key.read", 4, 0), 0);
            FindMenuCommand(GetMenu(dialog), 32792)->trigger();
        });
        return host;
    };
    RunPelorn(manager, {"pelorn"}, factory);

    EXPECT_TRUE(ran);
    // The restart item ended the run with exactly one launch and left no message windows and no
    // main window.
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(CUIMessage::RegisteredWindows().empty());
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

}  // namespace

#include "MainWindowTest.moc"
