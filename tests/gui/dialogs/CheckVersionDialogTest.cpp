// The resource upgrade dialog: its two views and their details, checking a
// chosen package, and installing it (or refusing to) with the real data model
// in a fresh program folder.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/app/AppUtilities.h"
#include "core/app/ServiceManager.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/StoreFactory.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "gui/dialogs/DialogTestSupport.h"
#include "gui/mfc/WindowTestSupport.h"
#include "pages/CheckVersionDialog.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"
#include "support/TestPackages.h"

using dialogtest::RunModal;
using dialogtest::StatusLines;
using dialogtest::StatusStates;

namespace {

// Key and English text pairs loaded into the language table in SetUp; tests compare shown texts
// against these English strings.
const char* const kTexts[][2] = {
    {"00000003.0006", "Check for updates"},
    {"00000003.0006.0002", "Resource package"},
    {"00000003.0006.0003", "Program"},
    {"00000003.0006.0004", "Choose a package..."},
    {"00000003.0006.0005", "Install"},
    {"00000003.0006.0006", "Cancel"},
    {"00000003.0006.0009", "Restart"},
    {"00000003.0006.0010", "The package could not be installed"},
    {"00000006.0001.0020", "Installing"},
    {"00000006.0001.0021", "No package"},
    {"00000006.0001.0022", "Installed"},
    {"00000006.0001.0024", "Other language"},
    {"00000013.0001", "Language"},
    {"00000013.0002", "Version"},
    {"00000013.0003", "Model"},
};

// The installed package's file name carries language and version; Install in SetUp must produce
// exactly this name, which the manifest also holds.
const std::string kInstalledName = "Wendax-PermissionsData-Secret-Chinese_1.0.0.sdb.esdb";
// The name the edition-9 package, version 9.0.0, is expected to get once installed.
const std::string kNewName = "Wendax-PermissionsData-Secret-Chinese_9.0.0.sdb.esdb";

class UpgradeDialog : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        RegisterRiniStoresForTest();
        // Texts go in before the dialog is made; the first view test clears them for its second
        // case.
        for (const auto& row : kTexts) language.texts[row[0]] = QString::fromUtf8(row[1]);
        // The global record is saved so TearDown can put it back after this test rewrites it.
        saved_ = g_DeviceData;
        // The program runs in Chinese with its edition-1 package, version 1.0.0.
        g_DeviceData = DeviceData{};
        g_DeviceData.Language = "Chinese";
        g_DeviceData.Manifest.Language = "Chinese";
        g_DeviceData.Manifest.VersionCode = u"1.0.0";
        g_DeviceData.Manifest.ModelDisplayName = u"KT_4730P";
        g_DeviceData.Manifest.PackageFileName = kInstalledName;
        ASSERT_EQ(testpackages::Install(home, "edition-1", "Chinese", "1.0.0"), kInstalledName);
        GetWindowServices().model = &model;
        // Built once the services are in place: a window takes them when it is made.
        made = std::make_unique<CUICheckVersionDialog>();
        // A main window with template 9001 becomes the application's main window for the dialog's
        // lifetime.
        ASSERT_TRUE(main.Create(9001, nullptr));
        AfxSetMainWnd(&main);
        // The chooser answers whatever chooserAnswer holds at click time, so tests set it before
        // clicking; an empty answer stands for giving up.
        CUICheckVersionDialog::SetPackageChooser([this](QWidget*) { return chooserAnswer; });
        // Counts restart requests instead of restarting.
        CUICheckVersionDialog::SetRestartRequester([this] { ++restarts; });
    }
    void TearDown() override
    {
        CUICheckVersionDialog::SetPackageChooser({});
        CUICheckVersionDialog::SetRestartRequester({});
        // The dialog goes before the window support is torn down, and the main window after it;
        // the record is restored last.
        made.reset();
        WindowTest::TearDown();
        main.DestroyWindow();
        g_DeviceData = saved_;
    }

    // Puts a package file into the folder the operator picks from; answers its path.
    std::string Offer(const std::string& name, const std::string& bytes)
    {
        home.Put("picked/" + name, bytes);
        // Each Offer overwrites the file and makes it the next click's answer; the full path is
        // returned for comparisons.
        chooserAnswer = QString::fromStdString((home / ("picked/" + name)).string());
        return chooserAnswer.toStdString();
    }
    // OfferPackage("edition-9") writes picked/edition-9.esdb holding that source in scrambled
    // form.
    std::string OfferPackage(const std::string& source) { return Offer(source + ".esdb", testpackages::Scramble(testpackages::Source(source))); }

    void ClickPackageButton()
    {
        // A failed ASSERT only leaves this helper; the calling test keeps running.
        ASSERT_NE(Dialog().PackageButton(), nullptr);
        QTest::mouseClick(Dialog().PackageButton(), Qt::LeftButton);
    }

    std::string RecordedVersion()
    {
        IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
        // Returns a marker instead of a value so a comparison fails with a readable text.
        if (!settings) return "(no settings)";
        char value[64] = {};
        // The buffer is zeroed and the default is empty, so a missing entry reads as "".
        settings->Read("Wendax", "vask:SdbVersion:Chinese", value, sizeof value, "", "Resourse-Version");
        StopRemoteLogSystemService(settings);
        return value;
    }
    bool Installed(const std::string& name) { return std::filesystem::exists(home / ("MainFrame-pelorn/raw/Wendax/" + name)); }

    CUICheckVersionDialog& Dialog() { return *made; }

    TempHome home;
    IController* slot = nullptr;
    // The model is handed the address of slot.
    DataModel model{&slot};
    CDialog main{9001};
    std::unique_ptr<CUICheckVersionDialog> made;
    QString chooserAnswer;
    int restarts = 0;

private:
    DeviceData saved_;
};

TEST_F(UpgradeDialog, ViewsShowTheInstalledPackageAndTheProgram)
{
    struct Case {
        bool withTexts;
        QString packageDetails;
        QString programDetails;
        QString cellButton;
        QString title;
        QString entry0;
        QString upgrade;
    };
    const QString chinese = QString::fromUtf16(u"简体中文");
    const Case cases[] = {
        {true, QStringLiteral("[Language] ") + chinese + QStringLiteral("\r\n[Version] 1.0.0\r\n[Model] KT_4730P"),
         QStringLiteral("[Language] ") + chinese, QStringLiteral("Choose a package..."),
         QStringLiteral("Check for updates"), QStringLiteral("Resource package"), QStringLiteral("Install")},
        // Without language texts: the fixed labels, the built-in button
        // caption, and empty captions where the texts would be.
        {false, QStringLiteral("[language. ] ") + chinese + QStringLiteral("\r\n[v.    ] 1.0.0\r\n[name. ] KT_4730P"),
         QStringLiteral("[language. ] ") + chinese, QString::fromUtf16(u"检查新版本"), QString(),
         QString::fromUtf16(u"ESDB升级"), QString()},
    };
    // Each case makes and destroys its own dialog; the second clears the texts before Create so
    // the dialog is built without them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withTexts);
        if (!c.withTexts) language.texts.clear();
        ASSERT_TRUE(Dialog().Create(CUICheckVersionDialog::kTemplateId, nullptr));
        QListWidget* views = Dialog().ViewList();
        ASSERT_EQ(views->count(), 2);
        EXPECT_EQ(views->item(0)->data(Qt::UserRole).toInt(), 1);
        EXPECT_EQ(views->item(1)->data(Qt::UserRole).toInt(), 2);
        // Views carry user data 1 and 2, and view 1, the package view, is selected on creation.
        EXPECT_EQ(Dialog().SelectedView(), 1);
        QTableWidget* list = Dialog().ListControl();
        ASSERT_EQ(list->columnCount(), 1);
        EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("ESDB 1.0.0"));
        ASSERT_NE(Dialog().PackageButton(), nullptr);
        EXPECT_EQ(Dialog().PackageButton()->text(), c.cellButton);
        EXPECT_EQ(Dialog().DetailsText(), c.packageDetails);
        // Install stays disabled until a package has been checked.
        EXPECT_FALSE(Dialog().UpgradeButton()->isEnabled());
        EXPECT_TRUE(Dialog().GetDlgItem(CUICheckVersionDialog::kRestartId)->isHidden());

        // The posted language refresh.
        ProcessPostedMessages();
        EXPECT_EQ(Dialog().GetWindowText(), c.title);
        EXPECT_EQ(views->item(0)->text(), c.entry0);
        EXPECT_EQ(Dialog().GetDlgItemText(CUICheckVersionDialog::kUpgradeId), c.upgrade);
        // The edit shows \n where DetailsText has \r\n.
        EXPECT_EQ(Dialog().DetailsEdit()->toPlainText(), QString(c.packageDetails).replace("\r\n", "\n"));

        views->setCurrentRow(1);
        // The program view shows the program's version in the header, no rows and no package
        // button.
        EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QString::fromStdU16String(GetVersionText()));
        EXPECT_EQ(list->rowCount(), 0);
        EXPECT_EQ(Dialog().PackageButton(), nullptr);
        EXPECT_EQ(Dialog().DetailsText(), c.programDetails);

        views->setCurrentRow(0);
        EXPECT_NE(Dialog().PackageButton(), nullptr) << "the package view is rebuilt with its button";
        EXPECT_EQ(Dialog().DetailsText(), c.packageDetails);
        Dialog().DestroyWindow();
    }
}

TEST_F(UpgradeDialog, CheckingAPackageEnablesInstallOnlyWhenItReads)
{
    ASSERT_TRUE(Dialog().Create(CUICheckVersionDialog::kTemplateId, nullptr));
    const std::string good = OfferPackage("edition-9");
    ClickPackageButton();
    // The new package's details follow the heading; its model line is empty.
    EXPECT_EQ(Dialog().DetailsText(),
              QStringLiteral("About the new version:\r\n[Language] ") + QString::fromUtf16(u"简体中文") +
                  QStringLiteral("\r\n[Version] 9.0.0\r\n[Model] "));
    EXPECT_TRUE(Dialog().UpgradeButton()->isEnabled());
    EXPECT_EQ(Dialog().ChosenPackage(), good);

    // Another view and back rebuilds the package view but keeps the choice.
    Dialog().ViewList()->setCurrentRow(1);
    Dialog().ViewList()->setCurrentRow(0);
    EXPECT_TRUE(Dialog().UpgradeButton()->isEnabled());
    EXPECT_EQ(Dialog().ChosenPackage(), good);

    // Giving up in the file dialog changes nothing.
    chooserAnswer.clear();
    ClickPackageButton();
    EXPECT_TRUE(Dialog().UpgradeButton()->isEnabled());
    EXPECT_EQ(Dialog().ChosenPackage(), good);

    // Any older, equal or foreign-language package that reads is offered too;
    // what does not read as a package is "No new version".
    std::mt19937 random(7);
    // Seed 7 makes the 2000 noise bytes the same on every run.
    std::string noise(2000, '\0');
    for (char& ch : noise) ch = static_cast<char>(random());
    struct Case {
        std::string file;
        bool reads;
    };
    const Case cases[] = {
        {Offer("old.esdb", testpackages::Scramble(testpackages::Source("edition-1"))), true},
        {Offer("noise.esdb", noise), false},
        {Offer("english.esdb", testpackages::Scramble(testpackages::Source("edition-5"))), true},
        {Offer("empty.esdb", ""), false},
        {(home / "picked/missing.esdb").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        chooserAnswer = QString::fromStdString(c.file);
        ClickPackageButton();
        EXPECT_EQ(Dialog().UpgradeButton()->isEnabled(), c.reads);
        // A package that does not read clears the earlier choice.
        EXPECT_EQ(Dialog().ChosenPackage(), c.reads ? c.file : std::string());
        if (!c.reads) {
            EXPECT_EQ(Dialog().DetailsText(), QStringLiteral("No new version"));
        }
    }
    EXPECT_TRUE(StatusLines().isEmpty()) << "a check shows no status line";
}

TEST_F(UpgradeDialog, HeaderClickOverTheFirstColumnRefreshesTheDetails)
{
    ASSERT_TRUE(Dialog().Create(CUICheckVersionDialog::kTemplateId, nullptr));
    const QString installed = Dialog().DetailsText();
    OfferPackage("edition-9");
    ClickPackageButton();
    ASSERT_NE(Dialog().DetailsText(), installed);

    // A header click on another column is no refresh.
    Dialog().SendCellEditorNotify(MAKEWPARAM(1, 0xFEBE), 0);
    EXPECT_NE(Dialog().DetailsText(), installed);

    QHeaderView* header = Dialog().ListControl()->horizontalHeader();
    // A click 10 pixels into section 0 restores the installed package's details without dropping
    // the choice.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 10, 10));
    EXPECT_EQ(Dialog().DetailsText(), installed);
    EXPECT_TRUE(Dialog().UpgradeButton()->isEnabled()) << "the choice stays";
}

TEST_F(UpgradeDialog, InstallsTheChosenPackageRecordsItsVersionAndRestarts)
{
    const std::string path = OfferPackage("edition-9");
    // RunModal runs the lambda while the dialog is modal and returns its end code.
    const auto code = RunModal(Dialog(), [&] {
        ClickPackageButton();
        QTest::mouseClick(Dialog().UpgradeButton(), Qt::LeftButton);
    });
    EXPECT_EQ(code, IDOK);
    EXPECT_EQ(restarts, 1);
    ASSERT_TRUE(Installed(kNewName));
    // The installed file holds exactly the bytes that were picked.
    EXPECT_EQ(home.Get("MainFrame-pelorn/raw/Wendax/" + kNewName), home.Get("picked/edition-9.esdb"));
    EXPECT_TRUE(Installed(kInstalledName)) << "the old package stays";
    EXPECT_EQ(RecordedVersion(), "9.0.0");
    EXPECT_EQ(StatusLines(), (QStringList{QStringLiteral("Installing"), QStringLiteral("Installed")}));
    EXPECT_EQ(StatusStates(), std::vector<unsigned>{6u});
}

TEST_F(UpgradeDialog, RefusedInstallsChangeNothingAndKeepTheDialog)
{
    struct Case {
        const char* what;
        std::string package;       // the chosen package ("" for none)
        std::string replacedBy;    // what the file holds when Install is pressed ("" to keep it)
        const char* line;
        bool blockFolder = false;  // the package folder cannot take the file
    };
    const std::string edition9 = testpackages::Scramble(testpackages::Source("edition-9"));
    const Case cases[] = {
        {"nothing chosen", "", "", "No package"},
        {"made for another language", testpackages::Scramble(testpackages::Source("edition-5")), "", "Other language"},
        {"unreadable by the time it is installed", edition9, "not a package any more", "No package"},
        {"package folder unusable", edition9, "", "The package could not be installed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file put where the package folder was makes copying fail; nothing restores the folder,
        // so any case listed after this one would meet the file too.
        if (c.blockFolder) {
            std::filesystem::remove_all(home / "MainFrame-pelorn/raw/Wendax");
            home.Put("MainFrame-pelorn/raw/Wendax", "a file where the folder was");
        }
        bool stillOpen = false;
        const auto code = RunModal(Dialog(), [&] {
            if (!c.package.empty()) {
                Offer("p.esdb", c.package);
                ClickPackageButton();
                // Overwriting the checked file makes Install read something other than what was
                // checked.
                if (!c.replacedBy.empty()) Offer("p.esdb", c.replacedBy);
            }
            Dialog().SendCommand(MAKEWPARAM(CUICheckVersionDialog::kUpgradeId, BN_CLICKED));
            // Recorded between the refused install and Cancel, so it shows the dialog stayed open.
            stillOpen = Dialog().IsModal();
            Dialog().SendCommand(MAKEWPARAM(CUICheckVersionDialog::kCancelId, BN_CLICKED));
        });
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(code, IDCANCEL);
        EXPECT_EQ(restarts, 0);
        EXPECT_FALSE(Installed(kNewName));
        EXPECT_EQ(RecordedVersion(), "1.0.0");
        EXPECT_EQ(StatusLines(), (QStringList{QStringLiteral("Installing"), QString::fromUtf8(c.line)}));
        EXPECT_EQ(StatusStates(), std::vector<unsigned>{2u});
        // Message windows and deferred deletes are cleared before the next case.
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
    }
}

TEST_F(UpgradeDialog, RestartButtonEndsTheDialogThenRestarts)
{
    // Restart alone ends the modal loop with IDOK, and the restart request follows.
    const auto code = RunModal(Dialog(), [&] { Dialog().SendCommand(MAKEWPARAM(CUICheckVersionDialog::kRestartId, BN_CLICKED)); });
    EXPECT_EQ(code, IDOK);
    EXPECT_EQ(restarts, 1);
}

} // namespace
