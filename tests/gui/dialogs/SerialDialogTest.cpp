// The connect dialog: filling its boxes, the request it hands the controller,
// how it reacts to the link events, and whole runs against the simulated
// radio through the real data model and controller.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Application/mfc/core/UiHelpers.h"
#include "core/affair/CCommitAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "core/controller/ProccessController.h"
#include "core/serial/DeviceUnit.h"
#include "core/serial/Log.h"
#include "device/model/DataModel.h"
#include "gui/dialogs/DialogTestSupport.h"
#include "gui/mfc/WindowTestSupport.h"
#include "pages/SerialDialog.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"
#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/SimRadio.h"

using dialogtest::RunModal;
using dialogtest::StatusLines;
using dialogtest::StatusStates;

namespace {

const char* const kLanguageTexts[][2] = {
    {"00000002.0005", "Connect to radio"},
    {"00000002.0005.0001", "Connect"},
    {"00000002.0005.0002", "Disconnect"},
    {"00000002.0005.0003", "Cancel"},
    {"00000003.0005.0004", "Could not open the serial port"},
    {"00000006.0004.0003", "Port name too long"},
    {"00000006.0004.0004", "No port given"},
    {"00000006.0004.0005", "Control character in the port name"},
    {"00000006.0009.0008", "No such device: %1"},
};

void AddDialogTexts(FakeLanguage& language)
{
    for (const auto& row : kLanguageTexts) language.texts[row[0]] = QString::fromUtf8(row[1]);
}

// A controller that keeps link settings and records the scripts it is given.
// A taken request's unit of work is deleted here, as a commit would end it.
class ScriptController : public FakeController {
public:
    int Execute(char** script, IThreadAffair* unit, bool synchronous) override
    {
        scripts.emplace_back(*script);
        synchronousFlags.push_back(synchronous);
        auto* affair = dynamic_cast<CCommitAffair<_DeviceUnit>*>(unit);
        unitCodes.push_back(affair ? affair->GetCode() : -1);
        unitOwners.push_back(affair ? affair->GetOwnerViewer() : nullptr);
        if (answer != 0) delete unit;
        return answer;
    }
    int IsConnected() override { return connected; }
    void GetDeviceUnit(_DeviceUnit* out) override { *out = unit; }

    int answer = 1;
    int connected = 0;
    _DeviceUnit unit;
    std::vector<std::string> scripts;
    std::vector<bool> synchronousFlags;
    std::vector<int> unitCodes;
    std::vector<CallBackViewer*> unitOwners;
};

class ConnectDialog : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        AddDialogTexts(language);
        GetWindowServices().controller = &fake;
        SetSerialPortLister(PortsListed(u"/dev/ttyUSB0:/dev/ttyUSB1:/dev/ttyS0:"));
    }
    void TearDown() override
    {
        SetSerialPortLister({});
        WindowTest::TearDown();
    }

    ScriptController fake;
};

TEST_F(ConnectDialog, BaudComboHoldsTheFiveRatesAndSelectsOnlyAnExactMatch)
{
    struct Case {
        QString text;
        int selected;
    };
    const Case cases[] = {
        {QStringLiteral("57600"), 3},
        {QStringLiteral("115200"), 4},
        {QStringLiteral("5760"), 0},      // no prefix match
        {QStringLiteral("4800"), 0},
        {QString(), -1},                  // no text: nothing selected
    };
    QComboBox combo;
    combo.addItem(QStringLiteral("stale"));
    for (const Case& c : cases) {
        CUISerialDialog::FillBaudCombo(&combo, c.text);
        ASSERT_EQ(combo.count(), 5) << c.text.toStdString();
        EXPECT_EQ(combo.itemText(0), QStringLiteral("9600"));
        EXPECT_EQ(combo.itemText(4), QStringLiteral("115200"));
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.text.toStdString();
    }
}

TEST_F(ConnectDialog, OpensWithTheLinkSettingsAndTheButtonMatchingTheLinkState)
{
    struct Case {
        std::u16string port;
        unsigned baud;
        int connected;
        QString port_shown;
        QString baud_shown;
        QString button;
    };
    const Case cases[] = {
        {u"/dev/ttyUSB1", 19200, 0, QStringLiteral("/dev/ttyUSB1"), QStringLiteral("19200"), QStringLiteral("Connect")},
        // A path no list holds stays (the operator typed it); a rate not
        // offered falls back to the first one.
        {u"/dev/ttyACM9", 4800, 1, QStringLiteral("/dev/ttyACM9"), QStringLiteral("9600"), QStringLiteral("Disconnect")},
        // A name that is no path falls back to the first listed port.
        {u"COM7", 9600, 0, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("9600"), QStringLiteral("Connect")},
    };
    for (const Case& c : cases) {
        fake.unit.SetPortName(c.port.c_str());
        fake.unit.baudRate = c.baud;
        fake.connected = c.connected;
        CUISerialDialog dialog;
        ASSERT_TRUE(dialog.Create(CUISerialDialog::kTemplateId, nullptr));
        EXPECT_TRUE(fake.IsRegistered(&dialog)) << "registered while its window exists";
        EXPECT_EQ(dialog.PortCombo()->count(), 3);
        EXPECT_TRUE(dialog.PortCombo()->isEditable());
        EXPECT_FALSE(dialog.BaudCombo()->isEditable());
        EXPECT_EQ(dialog.PortCombo()->currentText(), c.port_shown);
        EXPECT_EQ(dialog.BaudCombo()->currentText(), c.baud_shown);
        // The texts arrive with the posted language refresh.
        ASSERT_TRUE(WaitFor([&] { return dialog.GetWindowText() == QStringLiteral("Connect to radio"); }));
        EXPECT_EQ(dialog.ConnectButton()->text(), c.button);
        EXPECT_EQ(dialog.GetDlgItemText(CUISerialDialog::kCancelId), QStringLiteral("Cancel"));
        dialog.DestroyWindow();
        EXPECT_FALSE(fake.IsRegistered(&dialog));
    }
}

// The program folder's settings file, holding `lines` in a section [link]
// (none without lines).
void PutSettings(const TempHome& home, const std::string& lines)
{
    RegisterRiniStoresForTest();
    home.Put("configs-pelorn/settings.rini",
             "<vask name=rini>\r\n    [language]\r\n        lan=English\r\n" +
                 (lines.empty() ? std::string() : "    [link]\r\n" + lines) + "</vask>\r\n");
}

// Before the first link of a run the controller holds its default, and the
// dialog offers the port and baud rate the last connect kept in the settings
// file: also a port no list holds, as it was typed. A link of this run
// comes first.
TEST_F(ConnectDialog, OffersThePortAndBaudRateTheLastConnectKept)
{
    struct Case {
        const char* name;
        std::string kept;      // lines of the settings' [link] section
        std::u16string port;   // what the controller holds
        unsigned baud;
        QString portShown;
        QString baudShown;
    };
    const Case cases[] = {
        {"nothing kept", "", u"COM", 115200, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("115200")},
        {"a listed port", "        port=/dev/ttyUSB1\r\n        baud=57600\r\n", u"COM", 115200,
         QStringLiteral("/dev/ttyUSB1"), QStringLiteral("57600")},
        {"a typed path no list holds", "        port=/dev/serial/by-id/usb-radio-if00\r\n        baud=9600\r\n",
         u"COM", 115200, QStringLiteral("/dev/serial/by-id/usb-radio-if00"), QStringLiteral("9600")},
        {"a rate the box does not offer", "        port=/dev/ttyS0\r\n        baud=4800\r\n", u"COM", 115200,
         QStringLiteral("/dev/ttyS0"), QStringLiteral("115200")},
        {"a link of this run", "        port=/dev/ttyUSB1\r\n        baud=57600\r\n", u"/dev/ttyS0", 19200,
         QStringLiteral("/dev/ttyS0"), QStringLiteral("19200")},
    };
    TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutSettings(home, c.kept);
        fake.unit.SetPortName(c.port.c_str());
        fake.unit.baudRate = c.baud;
        CUISerialDialog dialog;
        ASSERT_TRUE(dialog.Create(CUISerialDialog::kTemplateId, nullptr));
        EXPECT_EQ(dialog.PortCombo()->currentText(), c.portShown);
        EXPECT_EQ(dialog.BaudCombo()->currentText(), c.baudShown);
        dialog.DestroyWindow();
    }
}

// What is kept is the link the controller has open; a port whose text the
// settings file would not give back as it is stays out, and so does one the
// file refuses, leaving what it held.
TEST_F(ConnectDialog, KeepsTheOpenLinksPortOnlyWhenTheSettingsGiveItBackWhole)
{
    TempHome home;
    const struct {
        const char* name;
        std::u16string port;
        unsigned baud;
        QString portShown;
        QString baudShown;
    } cases[] = {
        {"a path", u"/dev/serial/by-id/usb-\u00e9radio-if00", 38400,
         QString::fromUtf16(u"/dev/serial/by-id/usb-\u00e9radio-if00"), QStringLiteral("38400")},
        {"a blank at its end", u"/dev/ttyUSB1 ", 9600, QStringLiteral("/dev/ttyUSB1"), QStringLiteral("57600")},
        {"a bracketed pair", u"/dev/[x]", 9600, QStringLiteral("/dev/ttyUSB1"), QStringLiteral("57600")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutSettings(home, "        port=/dev/ttyUSB1\r\n        baud=57600\r\n");
        fake.unit.SetPortName(c.port.c_str());
        fake.unit.baudRate = c.baud;
        CUISerialDialog::RememberLink(&fake);
        // The next start: the controller holds its default.
        fake.unit.SetPortName(u"COM");
        fake.unit.baudRate = 115200;
        CUISerialDialog dialog;
        ASSERT_TRUE(dialog.Create(CUISerialDialog::kTemplateId, nullptr));
        EXPECT_EQ(dialog.PortCombo()->currentText(), c.portShown);
        EXPECT_EQ(dialog.BaudCombo()->currentText(), c.baudShown);
        dialog.DestroyWindow();
    }
    // The rest of the settings file stays.
    EXPECT_NE(home.Get("configs-pelorn/settings.rini").find("lan=English"), std::string::npos);
}

TEST_F(ConnectDialog, MissingTextsLeaveTheTemplateCaptions)
{
    language.texts.clear();
    CUISerialDialog dialog;
    ASSERT_TRUE(dialog.Create(CUISerialDialog::kTemplateId, nullptr));
    ProcessPostedMessages();
    EXPECT_EQ(dialog.ConnectButton()->text(), QStringLiteral("Connect"));
    EXPECT_EQ(dialog.GetDlgItemText(CUISerialDialog::kCancelId), QStringLiteral("Cancel"));
    // A language change reaches the open dialog.
    AddDialogTexts(language);
    language.texts["00000002.0005.0001"] = QStringLiteral("Open link");
    fake.SendBroadcast(3, 0);
    EXPECT_TRUE(WaitFor([&] { return dialog.ConnectButton()->text() == QStringLiteral("Open link"); }));
    dialog.DestroyWindow();
}

TEST_F(ConnectDialog, ButtonSendsTheTypedPortAndWaitsForTheLinkEvent)
{
    CUISerialDialog dialog;
    bool stillOpenAfterTwo = false;
    bool enabledAfterTwo = false;
    bool disabledWhileWaiting = false;
    const auto code = RunModal(dialog, [&] {
        dialog.PortCombo()->setEditText(QString());
        QTest::keyClicks(dialog.PortCombo(), QStringLiteral("/dev/pts/77"));
        dialog.BaudCombo()->setCurrentIndex(2);
        QTest::mouseClick(dialog.ConnectButton(), Qt::LeftButton);
        disabledWhileWaiting = !dialog.ConnectButton()->isEnabled();
        // "Disconnect started" only gives the button back.
        fake.SendBroadcast(1, ValueOf(2));
        WaitFor([&] { return dialog.ConnectButton()->isEnabled(); });
        stillOpenAfterTwo = dialog.IsModal();
        enabledAfterTwo = dialog.ConnectButton()->isEnabled();
        fake.SendBroadcast(1, ValueOf(0));
    });
    EXPECT_EQ(code, IDOK);
    EXPECT_TRUE(disabledWhileWaiting);
    EXPECT_TRUE(stillOpenAfterTwo);
    EXPECT_TRUE(enabledAfterTwo);
    ASSERT_EQ(fake.scripts.size(), 1u);
    EXPECT_EQ(fake.scripts[0], std::string("OnDeviceConnected\x04\x04/dev/pts/77\x04\x04" "38400"));
    EXPECT_TRUE(fake.synchronousFlags[0]);
    EXPECT_EQ(fake.unitCodes[0], 1);
    EXPECT_EQ(fake.unitOwners[0], nullptr);
    EXPECT_EQ(dialog.GetControlTextKey(CUISerialDialog::kConnectKeySlot), CUISerialDialog::KeyConnect());
}

TEST_F(ConnectDialog, RefusedRequestEndsTheDialogAsAClosedLink)
{
    fake.answer = 0;
    fake.connected = 1;
    CUISerialDialog dialog;
    const auto code = RunModal(dialog, [&] { dialog.ConnectButton()->click(); });
    EXPECT_EQ(code, IDOK);
    EXPECT_EQ(fake.scripts.size(), 1u);
    EXPECT_EQ(dialog.GetControlTextKey(CUISerialDialog::kConnectKeySlot), CUISerialDialog::KeyConnect());
    EXPECT_TRUE(StatusLines().isEmpty());
}

TEST_F(ConnectDialog, RequestConnectAnswersWhetherTheRequestWasTaken)
{
    struct Case {
        int answer;
        int expected;
        bool withWindow;
    };
    const Case cases[] = {{1, 1, false}, {0, 0, false}, {1, 1, true}, {0, 0, true}};
    for (const Case& c : cases) {
        fake.answer = c.answer;
        fake.scripts.clear();
        CUISerialDialog dialog;
        if (c.withWindow) {
            ASSERT_TRUE(dialog.Create(CUISerialDialog::kTemplateId, nullptr));
        }
        EXPECT_EQ(dialog.RequestConnect("/dev/ttyUSB1", "57600"), c.expected);
        ASSERT_EQ(fake.scripts.size(), 1u);
        EXPECT_EQ(fake.scripts[0], std::string("OnDeviceConnected\x04\x04/dev/ttyUSB1\x04\x04" "57600"));
        ProcessPostedMessages();
        if (c.withWindow) {
            // A refused request tells the window the link is closed, which ends it.
            EXPECT_EQ(dialog.GetWidget()->isVisible(), c.expected == 1);
            dialog.DestroyWindow();
        }
    }
}

TEST_F(ConnectDialog, TextsThatWouldSplitTheScriptAreNeverSent)
{
    CUISerialDialog dialog;
    EXPECT_EQ(dialog.RequestConnect(std::string("/dev/ttyS0\x04\x04") + "9600", "115200"), 0);
    EXPECT_EQ(dialog.RequestConnect("/dev/ttyS0", std::string("9600\x04")), 0);
    EXPECT_TRUE(fake.scripts.empty());
}

// A port text no link can be asked for is named, on the status line and in
// the log, also for the pages that ask without the dialog's window.
TEST_F(ConnectDialog, RequestConnectNamesAPortItCannotTake)
{
    std::vector<std::string> logged;
    SetLogSink([&](const std::string&, const std::string& text) { logged.push_back(text); });
    CUISerialDialog dialog;
    EXPECT_EQ(dialog.RequestConnect("/dev/" + std::string(300, 'x'), "9600"), 0);
    SetLogSink({});
    EXPECT_TRUE(fake.scripts.empty());
    EXPECT_EQ(StatusLines(), QStringList{QStringLiteral("Port name too long")});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("305 bytes"), std::string::npos) << logged[0];
}

// --- against the simulated radio ------------------------------------------------

class ConnectDialogRadio : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        AddDialogTexts(language);
        ASSERT_TRUE(radio.Start());
        real = std::make_unique<ProccessController>(&model);
        slot = real.get();
        GetWindowServices().controller = real.get();
        ASSERT_TRUE(main.Create(9001, nullptr));
        AfxSetMainWnd(&main);
        SetSerialPortLister(PortsListed(QString::fromStdString(radio.Path() + ":").toStdU16String()));
    }
    void TearDown() override
    {
        if (real->IsConnected()) {
            // Closed through a unit of work, which also ends the one that
            // opened the link.
            auto* settings = new _DeviceUnit;
            real->GetDeviceUnit(settings);
            auto* unit = new CCommitAffair<_DeviceUnit>(nullptr, 1);
            if (real->ToggleConnection(&settings, unit, false) == 0) {
                delete unit;
                delete settings;
            }
        }
        EXPECT_TRUE(WaitForUnitsOfWork(30000));
        SetSerialPortLister({});
        WindowTest::TearDown();
        main.DestroyWindow();
        slot = nullptr;
        real.reset();
        radio.Stop();
    }

    // One run of the dialog: the port typed, the button pressed, and then
    // whatever `after` does while the dialog is still open.
    std::intptr_t Run(CUISerialDialog& dialog, const QString& port, const std::function<void()>& after = {})
    {
        return RunModal(dialog, [&] {
            dialog.PortCombo()->setEditText(port);
            dialog.ConnectButton()->click();
            if (after) after();
        });
    }

    TempHome home;
    SimRadio radio{std::make_unique<ByteFrameFamily>()};
    IController* slot = nullptr;
    DataModel model{&slot};
    std::unique_ptr<ProccessController> real;
    CDialog main{9001};
};

TEST_F(ConnectDialogRadio, ConnectsThenTheNextRunDisconnects)
{
    {
        CUISerialDialog dialog(&main);
        const auto code = RunModal(dialog, [&] {
            // The radio's port is the listed one; the rate is chosen.
            EXPECT_EQ(dialog.PortCombo()->currentText(), QString::fromStdString(radio.Path()));
            dialog.BaudCombo()->setCurrentIndex(0);
            dialog.ConnectButton()->click();
        });
        EXPECT_EQ(code, IDOK);
        EXPECT_EQ(real->IsConnected(), 1);
        _DeviceUnit unit;
        real->GetDeviceUnit(&unit);
        EXPECT_EQ(QString::fromUtf16(unit.portName).toStdString(), radio.Path());
        EXPECT_EQ(unit.baudRate, 9600u);
        EXPECT_EQ(dialog.GetControlTextKey(CUISerialDialog::kConnectKeySlot), CUISerialDialog::KeyDisconnect());
    }
    {
        CUISerialDialog dialog(&main);
        QString caption;
        const auto code = RunModal(dialog, [&] {
            WaitFor([&] { return dialog.ConnectButton()->text() == QStringLiteral("Disconnect"); });
            caption = dialog.ConnectButton()->text();
            dialog.BaudCombo()->setCurrentIndex(4);
            dialog.ConnectButton()->click();
        });
        EXPECT_EQ(caption, QStringLiteral("Disconnect"));
        EXPECT_EQ(code, IDOK);
        EXPECT_EQ(real->IsConnected(), 0);
        EXPECT_EQ(dialog.GetControlTextKey(CUISerialDialog::kConnectKeySlot), CUISerialDialog::KeyConnect());
    }
    EXPECT_TRUE(StatusLines().isEmpty());
}

TEST_F(ConnectDialogRadio, PulledCableClosesTheLinkAndTheDialogOffersConnectAgain)
{
    {
        CUISerialDialog dialog(&main);
        ASSERT_EQ(Run(dialog, QString::fromStdString(radio.Path())), IDOK);
        ASSERT_EQ(real->IsConnected(), 1);
    }
    {
        // A dialog open while the cable is pulled hears the link close.
        CUISerialDialog dialog(&main);
        const auto code = RunModal(dialog, [&] {
            WaitFor([&] { return dialog.ConnectButton()->text() == QStringLiteral("Disconnect"); });
            radio.HangUp();
        });
        EXPECT_EQ(code, IDOK);
        EXPECT_EQ(dialog.GetControlTextKey(CUISerialDialog::kConnectKeySlot), CUISerialDialog::KeyConnect());
    }
    EXPECT_EQ(real->IsConnected(), 0);
    {
        // The next dialog offers to connect, not to disconnect.
        CUISerialDialog dialog(&main);
        QString caption;
        RunModal(dialog, [&] {
            WaitFor([&] { return !dialog.ConnectButton()->text().isEmpty(); });
            ProcessPostedMessages();
            caption = dialog.ConnectButton()->text();
            dialog.OnCancel();
        });
        EXPECT_EQ(caption, QStringLiteral("Connect"));
        EXPECT_EQ(dialog.GetControlTextKey(CUISerialDialog::kConnectKeySlot), CUISerialDialog::KeyConnect());
    }
}

TEST_F(ConnectDialogRadio, PortThatDoesNotExistShowsTheFailureLineAndKeepsTheDialog)
{
    CUISerialDialog dialog(&main);
    bool stillOpen = false;
    bool buttonBack = false;
    const auto code = Run(dialog, QStringLiteral("/dev/pelorn-no-such-port"), [&] {
        WaitFor([&] { return !StatusLines().isEmpty(); });
        buttonBack = WaitFor([&] { return dialog.ConnectButton()->isEnabled(); });
        stillOpen = dialog.IsModal();
        // The operator may choose again, or give up.
        QTest::mouseClick(dialog.DlgItem<QPushButton>(CUISerialDialog::kCancelId), Qt::LeftButton);
    });
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(buttonBack);
    // The port and why it did not open.
    EXPECT_EQ(StatusLines(), QStringList{QStringLiteral("No such device: /dev/pelorn-no-such-port")});
    EXPECT_EQ(StatusStates(), std::vector<unsigned>{(1u << 16) | 2u});
    EXPECT_EQ(real->IsConnected(), 0);
    EXPECT_EQ(dialog.GetControlTextKey(CUISerialDialog::kConnectKeySlot), CUISerialDialog::KeyConnect());
}

TEST_F(ConnectDialogRadio, PortTextsNoLinkCanTakeAreNamedAndKeepTheDialog)
{
    const struct {
        const char* name;
        QString port;
        std::string line;
        const char* logged;  // part of the log line; null: nothing logged
    } cases[] = {
        {"no port", QString(), "No port given", "no port name"},
        {"256 bytes", QStringLiteral("/dev/") + QString(251, u'x'), "Port name too long", "256 bytes, at most 255"},
        {"a control character", QStringLiteral("/dev/tty\tS0"), "Control character in the port name", "control character"},
        // The longest name still goes to the link, which finds no such port.
        {"255 bytes", QStringLiteral("/dev/") + QString(250, u'x'),
         "No such device: /dev/" + std::string(250, 'x'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> logged;
        SetLogSink([&](const std::string&, const std::string& text) { logged.push_back(text); });
        CUISerialDialog dialog(&main);
        bool stillOpen = false;
        bool buttonBack = false;
        const auto code = Run(dialog, c.port, [&] {
            WaitFor([&] { return !StatusLines().isEmpty(); });
            buttonBack = WaitFor([&] { return dialog.ConnectButton()->isEnabled(); });
            stillOpen = dialog.IsModal();
            QTest::mouseClick(dialog.DlgItem<QPushButton>(CUISerialDialog::kCancelId), Qt::LeftButton);
        });
        SetLogSink({});
        EXPECT_EQ(code, IDCANCEL);
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(buttonBack);
        EXPECT_EQ(StatusLines(), QStringList{QString::fromStdString(c.line)});
        EXPECT_EQ(real->IsConnected(), 0);
        if (c.logged) {
            const bool found = std::any_of(logged.begin(), logged.end(), [&](const std::string& l) {
                return l.find("OnButtonConnect") != std::string::npos && l.find(c.logged) != std::string::npos;
            });
            EXPECT_TRUE(found);
        }
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
        ASSERT_TRUE(WaitForUnitsOfWork(30000));
    }
}

// The dialog offers the port the link uses or last used, a typed path that
// no list holds included (here a stable name for the radio's device, as
// /dev/serial/by-id gives one), so that Connect after a pulled cable opens
// the same device again.
TEST_F(ConnectDialogRadio, OffersThePortLastUsedEvenWhenNoListHoldsIt)
{
    SetSerialPortLister(PortsListed(u"/dev/ttyS0:"));
    const std::filesystem::path byId = home / "usb-radio-if00";
    std::filesystem::create_symlink(radio.Path(), byId);
    const QString typed = QString::fromStdString(byId.string());
    {
        CUISerialDialog dialog(&main);
        ASSERT_EQ(Run(dialog, typed), IDOK);
        ASSERT_EQ(real->IsConnected(), 1);
    }
    {
        // The cable is pulled while the dialog is open.
        CUISerialDialog dialog(&main);
        QString shown;
        RunModal(dialog, [&] {
            shown = dialog.PortCombo()->currentText();
            WaitFor([&] { return dialog.ConnectButton()->text() == QStringLiteral("Disconnect"); });
            radio.HangUp();
        });
        EXPECT_EQ(shown, typed);
    }
    ASSERT_TRUE(WaitFor([&] { return real->IsConnected() == 0; }));
    // Plugged in again: the same name, whatever the device is called now.
    SimRadio again{std::make_unique<ByteFrameFamily>()};
    ASSERT_TRUE(again.Start());
    std::filesystem::remove(byId);
    std::filesystem::create_symlink(again.Path(), byId);
    {
        CUISerialDialog dialog(&main);
        QString shown;
        const auto code = RunModal(dialog, [&] {
            shown = dialog.PortCombo()->currentText();
            dialog.ConnectButton()->click();
        });
        EXPECT_EQ(shown, typed);
        EXPECT_EQ(code, IDOK);
        EXPECT_EQ(real->IsConnected(), 1);
        _DeviceUnit unit;
        real->GetDeviceUnit(&unit);
        EXPECT_EQ(QString::fromUtf16(unit.portName), typed);
    }
    // Closed again while this radio is still there.
    CUISerialDialog dialog(&main);
    EXPECT_EQ(Run(dialog, typed), IDOK);
    EXPECT_EQ(real->IsConnected(), 0);
}

// A restart (a language change, an installed package, a new start) brings
// a controller that has opened nothing yet: the connect dialog offers the
// port and baud rate of the last link, a typed path included. Once that
// device is gone, the port is still offered as it was typed and Connect
// names why it does not open.
TEST_F(ConnectDialogRadio, ThePortAndBaudRateOfTheLastLinkSurviveARestart)
{
    PutSettings(home, "");
    const std::filesystem::path byId = home / "usb-radio-if00";
    std::filesystem::create_symlink(radio.Path(), byId);
    const QString typed = QString::fromStdString(byId.string());
    {
        CUISerialDialog dialog(&main);
        const auto code = RunModal(dialog, [&] {
            dialog.PortCombo()->setEditText(typed);
            dialog.BaudCombo()->setCurrentIndex(0);
            dialog.ConnectButton()->click();
        });
        ASSERT_EQ(code, IDOK);
        ASSERT_EQ(real->IsConnected(), 1);
    }
    // The restart: the old controller closes the link and goes.
    {
        CUISerialDialog dialog(&main);
        ASSERT_EQ(Run(dialog, typed), IDOK);
        ASSERT_EQ(real->IsConnected(), 0);
    }
    // One controller at a time, as in the program: the workers of two would
    // share the one broadcast queue.
    real->BeginShutdown();
    ASSERT_TRUE(WaitForUnitsOfWork(30000));
    slot = nullptr;
    real.reset();
    real = std::make_unique<ProccessController>(&model);
    slot = real.get();
    GetWindowServices().controller = real.get();
    SetSerialPortLister(PortsListed(u"/dev/ttyS0:"));
    {
        CUISerialDialog dialog(&main);
        ASSERT_TRUE(dialog.Create(CUISerialDialog::kTemplateId, &main));
        EXPECT_EQ(dialog.PortCombo()->currentText(), typed);
        EXPECT_EQ(dialog.BaudCombo()->currentText(), QStringLiteral("9600"));
        dialog.DestroyWindow();
    }
    // The device is gone before the next start.
    std::filesystem::remove(byId);
    CUISerialDialog dialog(&main);
    QString shown;
    const auto code = RunModal(dialog, [&] {
        shown = dialog.PortCombo()->currentText();
        dialog.ConnectButton()->click();
        WaitFor([&] { return !StatusLines().isEmpty(); });
        dialog.OnCancel();
    });
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_EQ(shown, typed);
    EXPECT_EQ(StatusLines(), QStringList{QStringLiteral("No such device: ") + typed});
}

TEST_F(ConnectDialogRadio, CancelWhileConnectingLeavesTheLinkToTheUnitOfWork)
{
    auto dialog = std::make_unique<CUISerialDialog>(&main);
    const auto code = Run(*dialog, QString::fromStdString(radio.Path()), [&] { dialog->OnCancel(); });
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_FALSE(dialog->HasWindow());
    // The dialog object goes too; the link event that follows finds nobody.
    dialog.reset();
    EXPECT_TRUE(WaitFor([&] { return real->IsConnected() == 1; }));
    ProcessPostedMessages();
}

} // namespace
