// The resource packages the program ships, one per edition and language: each
// reads as its edition in its language, and installing one with "Check for
// updates" brings the program back after its restart as that edition, the
// 4720K terminal included, and back again.
#include <cstdint>
#include <memory>
#include <string>

#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "Application/mfc/core/KeyArguments.h"
#include "Application/mfc/core/MenuManager.h"
#include "Application/mfc/core/UIMessage.h"
#include "Application/mfc/core/stand-in/Menu.h"
#include "core/app/AppUtilities.h"
#include "core/app/ServiceManager.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/StoreFactory.h"
#include "gui/app/ProgramFolder.h"
#include "gui/dialogs/DialogTestSupport.h"
#include "pages/CheckVersionDialog.h"
#include "pages/Model4720KDialog.h"
#include "pages/Model4730PDialog.h"

namespace {

class ShippedPackages : public ProgramFolderTest {
protected:
    void TearDown() override
    {
        CUICheckVersionDialog::SetPackageChooser({});
        CUICheckVersionDialog::SetRestartRequester({});
        SetRestartRequester({});
        ProgramFolderTest::TearDown();
    }

    std::string RecordedVersion(const std::string& language)
    {
        IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
        if (!settings) return "(no settings)";
        char value[64] = {};
        settings->Read("Wendax", ("vask:SdbVersion:" + language).c_str(), value, sizeof value, "", "Resourse-Version");
        StopRemoteLogSystemService(settings);
        return value;
    }

    // The operator's road: "Check for updates" from the main window's menu,
    // the package button, the shipped package picked in the file dialog,
    // Install. Answers how many restarts were asked for.
    int InstallFromTheMenu(CPelornDlg& window, const std::string& package)
    {
        int restarts = 0;
        CUICheckVersionDialog::SetPackageChooser(
            [path = QString::fromStdString(ShippedPackage(package).string())](QWidget*) { return path; });
        CUICheckVersionDialog::SetRestartRequester([&] { ++restarts; });
        GetMainWindowParts().runUpgradeDialog = [](CWnd* parent) {
            CUICheckVersionDialog dialog(parent);
            dialogtest::RunModal(dialog, [&] {
                QTest::mouseClick(dialog.PackageButton(), Qt::LeftButton);
                ASSERT_TRUE(dialog.UpgradeButton()->isEnabled());
                QTest::mouseClick(dialog.UpgradeButton(), Qt::LeftButton);
            });
        };
        window.SendCommand(MenuCommand::kCheckVersion);
        return restarts;
    }

    // The operator's pick of a language from the Help menu; false when the
    // menu lists no such caption.
    static bool PickLanguage(CPelornDlg& window, const QString& caption)
    {
        QMenuBar* bar = GetMenu(&window);
        if (!bar) return false;
        for (QAction* action : bar->findChildren<QAction*>()) {
            const int id = CommandIdOf(action);
            if (action->text() == caption && id > static_cast<int>(MenuCommand::kLanguageBase)) {
                window.SendCommand(static_cast<WPARAM>(id));
                return true;
            }
        }
        return false;
    }

    static bool HasMenuCommand(CPelornDlg& window, unsigned command)
    {
        QMenuBar* bar = GetMenu(&window);
        if (!bar) return false;
        for (QAction* action : bar->findChildren<QAction*>()) {
            if (CommandIdOf(action) == static_cast<int>(command)) return true;
        }
        return false;
    }
};

TEST_F(ShippedPackages, EachReadsAsItsEditionInItsLanguage)
{
    struct Case {
        const char* file;
        int edition;
        const char* version;
    } cases[] = {
        {"edition-1", 1, "2.0.1"},
        {"edition-5", 5, "2.5.1"},
        {"edition-9-4720K", kEditionTextTerminal, "2.9.1"},
        {"edition-10", 10, "2.10.1"},
    };
    for (const char* language : {"Chinese", "English", "Russian"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " " + language);
            ASSERT_EQ(Start(language), 1) << "a fresh program folder loads edition 1";
            const std::string path = ShippedPackage(std::string(c.file) + "-" + language).string();
            IDatamodel* model = GetWindowServices().model;
            const std::intptr_t answer =
                model->ExecuteCommand(nullptr, path.c_str(), static_cast<unsigned>(path.size() + 1), "CheckEsdbFile");
            ASSERT_NE(answer, 0);
            ASSERT_NE(answer, -1);
            const std::unique_ptr<ResourceManifest> manifest(reinterpret_cast<ResourceManifest*>(answer));
            EXPECT_EQ(manifest->Language, language);
            EXPECT_EQ(manifest->VersionCode, QString::fromLatin1(c.version).toStdU16String());
            EXPECT_FALSE(manifest->What.empty());

            // Installed as the dialog installs it, it is what the program loads.
            const std::intptr_t named = model->ExecuteCommand(
                nullptr, c.version, static_cast<unsigned>(std::string(c.version).size() + 1), "OnKT4730PEncryptedFileName");
            ASSERT_NE(named, 0);
            ASSERT_NE(named, -1);
            const std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(named));
            ASSERT_TRUE(ReplaceModuleFile(path.c_str(), ("MainFrame-pelorn\\raw\\Wendax\\" + *name).c_str()));
            IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
            ASSERT_NE(settings, nullptr);
            EXPECT_TRUE(settings->Write("Wendax", ("vask:SdbVersion:" + std::string(language)).c_str(), c.version,
                                        "Resourse-Version"));
            StopRemoteLogSystemService(settings);
            EXPECT_EQ(Start(language), c.edition);
            EXPECT_FALSE(g_DeviceData.Capabilities.ProtocolTypeAllowed.empty());
            EXPECT_FALSE(g_DeviceData.Capabilities.ChannelSizeDefinitions.empty());
            // Back to the package a fresh folder has.
            settings = GetRemoteLogSystemService(GetSettingsFilePath());
            settings->Write("Wendax", ("vask:SdbVersion:" + std::string(language)).c_str(), "2.0.1", "Resourse-Version");
            StopRemoteLogSystemService(settings);
        }
    }
}

TEST_F(ShippedPackages, CheckForUpdatesSwitchesToTheTerminalEditionAndBack)
{
    ASSERT_EQ(Start("English"), 1);
    {
        std::unique_ptr<CPelornDlg> window = OpenMainWindow();
        ASSERT_NE(dynamic_cast<CUI4730PDialog*>(window->ModelPage()), nullptr);
        EXPECT_FALSE(HasMenuCommand(*window, MenuCommand::kDisconnect));
        EXPECT_EQ(InstallFromTheMenu(*window, "edition-9-4720K-English"), 1);
        window->DestroyWindow();
    }
    EXPECT_EQ(RecordedVersion("English"), "2.9.1");
    EXPECT_EQ(RecordedVersion("Russian"), "2.0.1") << "other languages keep their package";

    // The restarted program is the terminal's.
    ASSERT_EQ(Start("English"), kEditionTextTerminal);
    {
        std::unique_ptr<CPelornDlg> window = OpenMainWindow();
        ASSERT_NE(dynamic_cast<CUI4720KDialog*>(window->ModelPage()), nullptr);
        EXPECT_TRUE(HasMenuCommand(*window, MenuCommand::kDisconnect));
        EXPECT_EQ(InstallFromTheMenu(*window, "edition-1-English"), 1);
        window->DestroyWindow();
    }
    EXPECT_EQ(RecordedVersion("English"), "2.0.1");
    ASSERT_EQ(Start("English"), 1);
    std::unique_ptr<CPelornDlg> window = OpenMainWindow();
    EXPECT_NE(dynamic_cast<CUI4730PDialog*>(window->ModelPage()), nullptr);
}

// Switching the language keeps the operator's edition: the package of that
// edition for the new language is installed from the shipped ones, in the
// 4720K edition (which switches at once) and in a byte-frame edition (which
// restarts). Where the shipped folder lacks it, a status line says which
// edition the next start brings, and the byte-frame switch waits for the
// operator's restart.
TEST_F(ShippedPackages, ALanguageSwitchKeepsTheEditionOrSaysWhatTheNextStartBrings)
{
    int restarts = 0;
    SetRestartRequester([&] {
        ++restarts;
        return true;
    });
    struct Case {
        const char* package;
        int edition;
        bool shippedInRussian;
        const char* russianCaption;
        const char* russianVersion;  // the Russian package after the switch
        int russianEdition;          // what a start in Russian brings
        int restarts;
        std::initializer_list<std::string> lineValues;  // empty: no status line
    };
    const Case cases[] = {
        {"edition-9-4720K", kEditionTextTerminal, true, "Russian", "2.9.1", kEditionTextTerminal, 0, {}},
        {"edition-5", 5, true, "русский", "2.5.1", 5, 1, {}},
        {"edition-10", 10, false, "русский", "2.5.1", 5, 0, {"5", "VX3", "2.5.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        if (!c.shippedInRussian) std::filesystem::remove(ShippedPackage(std::string(c.package) + "-Russian"));
        Start("English");
        {
            std::unique_ptr<CPelornDlg> window = OpenMainWindow();
            InstallFromTheMenu(*window, std::string(c.package) + "-English");
            window->DestroyWindow();
        }
        ASSERT_EQ(Start("English"), c.edition);
        restarts = 0;
        std::unique_ptr<CPelornDlg> window = OpenMainWindow();
        ASSERT_TRUE(PickLanguage(*window, QString::fromUtf8(c.russianCaption)));
        EXPECT_EQ(g_DeviceData.Language, "Russian");
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(RecordedVersion("Russian"), c.russianVersion);
        QStringList expected;
        if (c.lineValues.size() != 0) {
            const std::string key = KeyWithArguments("00000006.0009.0013", c.lineValues);
            expected << TranslateKey(GetWindowServices().language, key.c_str());
            EXPECT_FALSE(expected.front().isEmpty());
        }
        EXPECT_EQ(dialogtest::StatusLines(), expected);
        CUIMessage::CloseOwnerWindows(nullptr);
        window->DestroyWindow();
        window.reset();
        EXPECT_EQ(Start("Russian"), c.russianEdition);
    }
}

}  // namespace
