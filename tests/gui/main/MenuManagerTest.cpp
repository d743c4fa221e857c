// The language menus of the main window: built from the manifest and the
// settings file, the start-up selection, a pick by the operator (with a
// restart for the byte-frame menus, at once for the 4720K menu), and the
// menu captions in each language of the shipped language files.
#include "Application/mfc/core/WindowServices.h"
#include "gui/main/MainWindowTestSupport.h"
#include "store/language/Language.h"

namespace {

// Takes the second top-level menu and, inside it, the submenu at index 1; SubMenu can yield null
// there, so every test asserts on the result before using it.
QMenu* LanguageMenuOf(CPelornDlg& window) { return SubMenu(SubMenu(GetMenu(&window), 1), 1); }

// Collects checked items in menu order, so a one-element result shows that exactly one language is
// selected and an empty one shows that none is.
QStringList CheckedCaptions(const QMenu* menu)
{
    QStringList out;
    for (int i = 0; i < MenuItemCount(menu); ++i) {
        QAction* a = MenuItemAt(menu, i);
        if (a->isChecked()) out << a->text();
    }
    return out;
}

// The byte-frame menu shows Chinese and Russian under these native names while English keeps its
// own; the 4720K cases expect the plain manifest names instead.
const QString kChinese = QString::fromUtf8("简体中文");
const QString kRussian = QString::fromUtf8("русский");

// The settings language goes first and the rest follow in manifest order, with separators between:
// English plus manifest Chinese, English, Russian gives English, -, Chinese, -, Russian.
TEST_F(MainWindowTest, ByteFrameMenuListsTheSettingsLanguageFirstAndRestartsOnAPick)
{
    SetSettingsLanguage("English");
    auto window = OpenMainWindow(5);
    QMenu* languages = LanguageMenuOf(*window);
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(Captions(languages), (QStringList{"English", "-", kChinese, "-", kRussian}));
    // Ids count up from 42771 in the order shown, and each separator reports 0.
    EXPECT_EQ(CommandIds(languages), (std::vector<int>{42771, 0, 42772, 0, 42773}));
    // The start-up selection loads the language and checks it, no restart.
    EXPECT_EQ(CheckedCaptions(languages), QStringList{"English"});
    // The start-up load passes force true; the picks below pass false.
    EXPECT_EQ(texts.loads, (std::vector<LanguageLoad>{{"English", true}}));
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(FindMenuCommand(GetMenu(window.get()), 32779)->isChecked());

    // One pick loads the language, stores it in g_DeviceData and in the settings file, moves the
    // check and asks for one restart.
    FindMenuCommand(languages, 42772)->trigger();
    EXPECT_EQ(texts.loads.back(), (LanguageLoad{"Chinese", false}));
    EXPECT_EQ(g_DeviceData.Language, "Chinese");
    EXPECT_NE(SettingsText().find("lan=Chinese"), std::string::npos) << SettingsText();
    EXPECT_EQ(CheckedCaptions(languages), QStringList{kChinese});
    EXPECT_EQ(restarts, 1);

    // The restart requester only counts and returns true, so the window stays open and every
    // further pick asks again.
    FindMenuCommand(languages, 42773)->trigger();
    EXPECT_EQ(texts.loads.back(), (LanguageLoad{"Russian", false}));
    EXPECT_EQ(restarts, 2);
    window->DestroyWindow();
}

// The name becomes the test's suffix through the naming lambda below, so each name must be unique
// and made of letters, digits or underscores.
struct LanguageMenuCase {
    const char* name;
    int edition;
    const char* settingsLanguage;  // null: no settings file
    std::u16string manifestLines;
    QStringList captions;
    QString selected;              // empty: nothing selected at start-up
};

class LanguageMenuFromManifest : public MainWindowTest, public ::testing::WithParamInterface<LanguageMenuCase> {};

TEST_P(LanguageMenuFromManifest, ListsAndSelects)
{
    const LanguageMenuCase& c = GetParam();
    // SetUp always writes a settings file, so the no-settings cases must delete it.
    if (c.settingsLanguage) SetSettingsLanguage(c.settingsLanguage);
    else std::filesystem::remove(home / "configs-pelorn/settings.rini");
    SetManifest(c.manifestLines);
    auto window = OpenMainWindow(c.edition);
    QMenu* languages = LanguageMenuOf(*window);
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(Captions(languages), c.captions);
    // Nothing checked also means no load ran at start-up.
    if (c.selected.isEmpty()) {
        EXPECT_TRUE(CheckedCaptions(languages).isEmpty());
        EXPECT_TRUE(texts.loads.empty());
    } else {
        EXPECT_EQ(CheckedCaptions(languages), QStringList{c.selected});
        EXPECT_EQ(texts.loads.size(), 1u);
    }
    EXPECT_EQ(restarts, 0);
    window->DestroyWindow();
}

// Byte-frame cases with no settings default to Chinese and show $Russian without its mark. The
// 4720K menu keeps manifest order, selecting English for both Chinese plus $English and settings
// English with $Chinese, and selects nothing when there are no settings and no mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageMenuFromManifest,
    ::testing::Values(
        LanguageMenuCase{"ByteFrameEmptySectionGivesTheCurrentLanguageOnly", 1, "Chinese", u"", {kChinese}, kChinese},
        LanguageMenuCase{"ByteFrameDefaultsToChineseAndDropsTheMark", 1, nullptr, u"English\n$Russian\n",
                         {kChinese, "-", "English", "-", kRussian}, kChinese},
        LanguageMenuCase{"ByteFrameOtherLanguageKeepsItsName", 10, "Chinese", u"Chinese\nGerman\n",
                         {kChinese, "-", "German"}, kChinese},
        LanguageMenuCase{"Menu4720KSelectsTheMarkedLanguage", 9, "Chinese", u"Chinese\n$English\n",
                         {"Chinese", "-", "English"}, "English"},
        LanguageMenuCase{"Menu4720KSelectsTheLastMarkedOrCurrent", 9, "English", u"$Chinese\nEnglish\nRussian\n",
                         {"Chinese", "-", "English", "-", "Russian"}, "English"},
        LanguageMenuCase{"Menu4720KWithoutSettingsSelectsNothingUnmarked", 9, nullptr, u"Chinese\nEnglish\n",
                         {"Chinese", "-", "English"}, ""},
        LanguageMenuCase{"Menu4720KEmptySectionGivesAnEmptySubmenu", 9, "Chinese", u"", {}, ""}),
    [](const ::testing::TestParamInfo<LanguageMenuCase>& info) { return std::string(info.param.name); });

// SetUp wrote lan=Chinese, so finding lan=English shows that start-up stored the marked language.
TEST_F(MainWindowTest, Menu4720KSavesTheMarkedLanguageAndSwitchesWithoutRestart)
{
    SetManifest(u"Chinese\n$English\n");
    auto window = OpenMainWindow(9);
    EXPECT_NE(SettingsText().find("lan=English"), std::string::npos) << SettingsText();
    EXPECT_EQ(g_DeviceData.Language, "English");

    QMenu* languages = LanguageMenuOf(*window);
    // 42771 is the first item, Chinese here.
    FindMenuCommand(languages, 42771)->trigger();
    EXPECT_EQ(texts.loads.back(), (LanguageLoad{"Chinese", false}));
    EXPECT_NE(SettingsText().find("lan=Chinese"), std::string::npos) << SettingsText();
    EXPECT_EQ(CheckedCaptions(languages), QStringList{"Chinese"});
    EXPECT_EQ(restarts, 0);

    // The new texts come with the language event, without a restart.
    texts.texts["00000001.0001.0001"] = QStringLiteral("连接");
    // The broadcast reaches the window later, so the connect caption (32771, as read in the
    // caption tests) is polled with WaitFor.
    queue.SendBroadcast(3, 0);
    ASSERT_TRUE(WaitFor([&] { return FindMenuCommand(GetMenu(window.get()), 32771)->text() == QStringLiteral("连接"); }));
    window->DestroyWindow();
}

// Every language item the menu draws a check column for: a checkable item
// gets a mark when checked and an empty box when not.
QStringList ItemsWithACheckColumn(const QMenu* menu)
{
    QStringList out;
    for (int i = 0; i < MenuItemCount(menu); ++i) {
        QAction* a = MenuItemAt(menu, i);
        // Separators are skipped even if they report checkable.
        if (!a->isSeparator() && a->isCheckable()) out << a->text();
    }
    return out;
}

// The picks revisit earlier items, so an item must lose both its check and its checkability when
// it is left, not only its check.
TEST_F(MainWindowTest, OnlyTheCurrentLanguageShowsAMarkAfterEveryPick)
{
    const struct {
        const char* name;
        int edition;
        std::vector<int> picks;  // language items chosen in turn
    } menus[] = {{"byte-frame", 5, {42772, 42773, 42771, 42773}}, {"4720K", 9, {42772, 42773, 42771, 42772}}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.name);
        auto window = OpenMainWindow(m.edition);
        QMenu* languages = LanguageMenuOf(*window);
        ASSERT_NE(languages, nullptr);
        for (int id : m.picks) {
            QAction* picked = FindMenuCommand(languages, id);
            ASSERT_NE(picked, nullptr) << id;
            picked->trigger();
            EXPECT_EQ(CheckedCaptions(languages), QStringList{picked->text()});
            EXPECT_EQ(ItemsWithACheckColumn(languages), QStringList{picked->text()});
        }
        window->DestroyWindow();
    }
}

// 42770 lies just below the first language id and 32771 is no language command, so both are
// declined with 0.
TEST_F(MainWindowTest, LanguageCommandsOutsideTheSubmenuChangeNothing)
{
    auto window = OpenMainWindow(5);
    CUI01MenuManager& menu = window->ByteFrameMenu();
    const std::size_t loads = texts.loads.size();
    EXPECT_EQ(menu.OnCommand(MAKEWPARAM(42770, 0), 0), 0);
    EXPECT_EQ(menu.OnCommand(MAKEWPARAM(32771, 0), 0), 0);
    // Beyond the submenu: handled, but nothing is loaded and no restart.
    EXPECT_EQ(menu.OnCommand(MAKEWPARAM(42790, 0), 0), 1);
    EXPECT_EQ(texts.loads.size(), loads);
    EXPECT_EQ(restarts, 0);
    // The manager without a menu declines everything.
    EXPECT_EQ(window->Menu4720K().OnCommand(MAKEWPARAM(42771, 0), 0), 0);
    // In an edition-5 window the 4720K manager has no menu; the call only has to return.
    window->Menu4720K().ApplyMenuTexts();
    window->DestroyWindow();
}

// Captions from the language files the program ships.
struct CaptionCase {
    const char* language;
    QString operation, connect, model, restart, languageMenu;
};

// SetUp swaps the fake language for a real one loaded from the shipped files and writes the same
// language to settings, so the start-up selection agrees with it.
class MenuCaptionsInEachLanguage : public MainWindowTest, public ::testing::WithParamInterface<CaptionCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::filesystem::copy(std::filesystem::path(PELORN_RUNTIME_DIR) / "languages-pelorn",
                              home.path() / "languages-pelorn", std::filesystem::copy_options::recursive);
        shipped_ = std::make_unique<CLanguage>(nullptr);
        shippedTexts_ = std::make_unique<LanguageServiceTexts>(shipped_.get());
        GetWindowServices().language = shippedTexts_.get();
        shipped_->Load(GetParam().language, true);
        SetSettingsLanguage(GetParam().language);
    }
    // The language objects outlive the base teardown, so the services pointer set in SetUp still
    // points to a live object while it runs; the texts wrapper goes before the CLanguage it was
    // built on.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        shippedTexts_.reset();
        shipped_.reset();
    }

private:
    std::unique_ptr<CLanguage> shipped_;
    std::unique_ptr<LanguageServiceTexts> shippedTexts_;
};

TEST_P(MenuCaptionsInEachLanguage, ByteFrameMenus)
{
    const CaptionCase& c = GetParam();
    // The model submenu's single item takes this display name.
    g_DeviceData.Manifest.ModelDisplayName = u"VX3";
    auto window = OpenMainWindow(5);
    QMenuBar* bar = GetMenu(window.get());
    QMenu* first = SubMenu(bar, 0);
    EXPECT_EQ(MenuItemAt(bar, 0)->text(), c.operation);
    EXPECT_EQ(MenuItemAt(first, 0)->text(), c.connect);
    EXPECT_EQ(MenuItemAt(first, 1)->text(), c.model);
    // In the edition-5 menu the restart item sits at index 6 of the first menu.
    EXPECT_EQ(MenuItemAt(first, 6)->text(), c.restart);
    EXPECT_EQ(MenuItemAt(SubMenu(bar, 1), 1)->text(), c.languageMenu);
    // The model item shows the package's model and takes its new id.
    QAction* model = MenuItemAt(SubMenu(first, 1), 0);
    EXPECT_EQ(model->text(), QStringLiteral("VX3"));
    EXPECT_EQ(CommandIdOf(model), 32800);
    EXPECT_FALSE(window->GetWindowText().isEmpty());
    window->DestroyWindow();

    // Menu 133 has no restart item: its trailing separator stays.
    auto plain = OpenMainWindow(1);
    QMenu* plainFirst = SubMenu(GetMenu(plain.get()), 0);
    EXPECT_EQ(MenuItemCount(plainFirst), 6);
    EXPECT_TRUE(MenuItemAt(plainFirst, 5)->isSeparator());
    EXPECT_EQ(MenuItemAt(plainFirst, 0)->text(), c.connect);
    plain->DestroyWindow();
}

// The 4720K bar orders items differently, so most are found by command id; the model item is at
// index 7 of the first menu.
TEST_P(MenuCaptionsInEachLanguage, Menu4720K)
{
    const CaptionCase& c = GetParam();
    auto window = OpenMainWindow(9);
    QMenuBar* bar = GetMenu(window.get());
    EXPECT_EQ(MenuItemAt(bar, 0)->text(), c.operation);
    EXPECT_EQ(FindMenuCommand(bar, 32771)->text(), c.connect);
    EXPECT_EQ(FindMenuCommand(bar, 32792)->text(), c.restart);
    EXPECT_EQ(MenuItemAt(SubMenu(bar, 0), 7)->text(), c.model);
    EXPECT_EQ(FindMenuCommand(bar, 32779)->text(), QStringLiteral("4720K"));
    EXPECT_EQ(MenuItemAt(SubMenu(bar, 1), 1)->text(), c.languageMenu);
    // These ids have no expected caption in CaptionCase, so only a non-empty caption is required
    // of them.
    for (int id : {32793, 32794, 32795, 32772, 32773, 32777, 32776}) {
        EXPECT_FALSE(FindMenuCommand(bar, id)->text().isEmpty()) << id;
    }
    window->DestroyWindow();
}

// The test names come from the language field, so each language appears once.
INSTANTIATE_TEST_SUITE_P(
    Languages, MenuCaptionsInEachLanguage,
    ::testing::Values(
        CaptionCase{"Chinese", QString::fromUtf8("操作"), QString::fromUtf8("连接"), QString::fromUtf8("机型"),
                    QString::fromUtf8("重新启动"), QString::fromUtf8("语言")},
        CaptionCase{"English", "Operation", "Connect", "Model", "Restart", "Language"},
        CaptionCase{"Russian", QString::fromUtf8("Действия"), QString::fromUtf8("Подключить"),
                    QString::fromUtf8("Модель"), QString::fromUtf8("Перезапустить"), QString::fromUtf8("Язык")}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.language); });

}  // namespace
