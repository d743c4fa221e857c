// The byte-frame model page against the simulated radio: a read fills the
// parameter pages, a write carries the pages' values to the radio, a page
// with an invalid value stops the write, and a file exported from the pages
// reads back into them.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include "gui/modelpages/EventLog.h"
#include "gui/modelpages/ModelPageRadio.h"
#include "pages/Model4730PDialog.h"
#include "Application/mfc/core/PelornDlg.h"
#include "Application/mfc/core/KeyArguments.h"
#include "pages/CommandOutcome.h"
#include "pages/ParameterImportExport.h"
#include "pages/ParameterPage.h"
#include "pages/Model4720KDialog.h"
#include "pages/ModelPageRegistration.h"
#include "pages/BaseInfoDialog.h"
#include "pages/CallSignDialog.h"
#include "pages/ChannelDialog.h"
#include "pages/NetworkDialog.h"
#include "pages/PersonalityDialog.h"
#include "pages/PowerManagerDialog.h"
#include "pages/SerialDialog.h"
#include "Application/mfc/core/UiHelpers.h"
#include "device/byteframe/ByteFrame.h"
#include "device/byteframe/ByteFrameCommands.h"
#include "core/affair/IThreadAffair.h"
#include "pages/ModelScripts.h"
#include "store/message/IMessage.h"
#include "tools/simradio/lib/ByteFrameFamily.h"

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Model4730PPage : public ModelPageRadio {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Start("edition-1", std::make_unique<ByteFrameFamily>());
        // Voltages the power page accepts: the alarm above the sending voltage.
        Family<ByteFrameFamily>().SetField("LowVoltageAlarm", Text("12.5"));
        Family<ByteFrameFamily>().SetField("WirelessTransVoltage", Text("11.0"));
        model = OpenPage<CUI4730PDialog>();
    }

    QLineEdit* PowerEdit(int id)
    {
        CUIBaseClassDialog* power = model->Page(ParameterPageKind::Power);
        return power ? power->DlgItem<QLineEdit>(id) : nullptr;
    }
    void Type(QLineEdit* edit, const char* text)
    {
        // The status window disables the main window while it is open.
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        ASSERT_EQ(edit->text(), QString::fromLatin1(text));
    }
    // The radio answers nothing from the n-th request of the next exchange
    // on, and those requests run out of time fast.
    void SilenceFromRequest(int n)
    {
        Radio().ClearFaults();
        const int at = static_cast<int>(Radio().Received().size()) + n;
        Radio().SilenceFrom(at);
        radiotimeouts::RunOutFrom(Radio(), at);
        // The request before the first one has come already.
        if (n == 1) SetTimeoutScale(radiotimeouts::kRunsOut);
    }
    // Reads the radio through the Read button; true when the read finished well.
    bool ReadAll()
    {
        Click(CUI4730PDialog::kReadButton);
        return WaitForLine("00000006.0001.0007");
    }
    // Writes through the Write button and waits until the write has ended
    // with `lines.back()`, its status lines being `lines`.
    void WriteExpectingLines(const QStringList& lines)
    {
        Click(CUI4730PDialog::kWriteButton);
        ASSERT_TRUE(WaitFor([&] { return StatusLines().contains(lines.back()); }, kDeadlineMs))
            << StatusLines().join(" | ").toStdString();
        ASSERT_TRUE(WaitFor([&] { return !model->Operation().Busy(); }, kDeadlineMs));
        EXPECT_EQ(StatusLines(), lines);
        radiotimeouts::NeverRunOut(Radio());
    }
    std::size_t Writes() const
    {
        std::size_t n = 0;
        for (const RadioExchange& e : const_cast<Model4730PPage*>(this)->Radio().Received()) {
            n += e.request.size() > 1 && e.request[1] == 'W';
        }
        return n;
    }

    // Opens the link, or closes the open one, as the connect dialog does.
    void ToggleLink()
    {
        std::string script = "OnDeviceConnected\x04\x04" + Radio().Path() + "\x04\x04" "115200";
        char* text = script.data();
        auto* unit = new CCommitAffair<_DeviceUnit>(nullptr, 1);
        if (Controller().Execute(&text, unit, true) == 0) delete unit;
    }
    CUIPowerManagerDialog* Power() { return static_cast<CUIPowerManagerDialog*>(model->Page(ParameterPageKind::Power)); }

    // A read whose line hangs up when request `at` arrives: the status window
    // shows the read's start and the lost link, and no section's failure
    // line (which would claim that the radio did not answer).
    void ReadWithTheCablePulledAt(int at)
    {
        for (const char* key : {"00000006.0001.0010", "00000006.0001.0011", "00000006.0001.0026"})
            language.texts[key] = QString::fromLatin1(key);
        Radio().HangUpAt(at);
        ASSERT_TRUE(Connect());
        Click(CUI4730PDialog::kReadButton);
        ASSERT_TRUE(WaitForLine(StatusKeyLinkLost())) << StatusLines().join(" | ").toStdString();
        EXPECT_EQ(StatusLines(), (QStringList{"00000006.0001.0006", StatusKeyLinkLost()}));
        EXPECT_TRUE(WaitForLinkClosed());
    }

    // Whether every hosted parameter page but `silent` has answered the
    // collection pass exactly once since the log began, and `silent` not at all.
    bool EachPageAnsweredOnce(const EventLog& events, std::optional<ParameterPageKind> silent = {}) const
    {
        const std::pair<ParameterPageKind, BroadcastType> answers[] = {
            {ParameterPageKind::Personality, CUIPersoalityDialog::kPersonalityCollectedEvent},
            {ParameterPageKind::Channel, CUIChannelDialog::kChannelCollected},
            {ParameterPageKind::BaseInfo, CUIBaseInfoDialog::kBaseInfoCollectedEvent},
            {ParameterPageKind::Power, CUIPowerManagerDialog::kPowerCollectedEvent},
            {ParameterPageKind::Network, CUINetworkDialog::kNetworkCollected},
            {ParameterPageKind::CallSign, CUICallSign::kCallSignCollected},
        };
        for (const auto& [kind, answer] : answers) {
            const bool asked = model->Page(kind) && kind != silent;
            if (events.Count(answer) != (asked ? 1 : 0)) return false;
        }
        return true;
    }

    static constexpr int kAlarm = CUIPowerManagerDialog::kLowVoltageAlarmEdit;

    CUI4730PDialog* model = nullptr;
};

// A controller whose every unit of work ends at once without a word, as a
// command that failed without reporting would.
class MuteController : public FakeController {
public:
    int Execute(char** script, IThreadAffair* unit, bool) override
    {
        scripts.emplace_back(*script);
        delete unit;
        return 1;
    }
    int IsConnected() override { return 1; }
    std::vector<std::string> scripts;
};

TEST_F(Model4730PPage, TabsFollowTheRadiosCapabilities)
{
    const std::pair<const char*, const char*> titles[] = {
        {"00000002.0002", "Base"},  {"00000002.0003", "Channels"},  {"00000002.0004", "Radio"},
        {"00000003.0007", "Power"}, {"00000003.0008.0008", "Call"}, {"00000003.0008", "Network"},
    };
    for (const auto& [key, text] : titles) language.texts[key] = QString::fromLatin1(text);
    auto tabs = [](CUI4730PDialog* p) {
        QStringList out;
        for (int i = 0; i < p->TabControl()->GetItemCount(); ++i) out << p->TabControl()->GetItemText(i);
        return out;
    };
    // A language change renames the tabs; the first tab stays selected.
    Controller().SendBroadcast(3, 0);
    ASSERT_TRUE(WaitFor([&] { return tabs(model).value(0) == QStringLiteral("Base"); }));
    EXPECT_EQ(tabs(model), (QStringList{"Base", "Channels", "Radio", "Power", "Call", "Network"}));
    EXPECT_EQ(model->TabControl()->GetCurSel(), 0);
    EXPECT_EQ(model->GetDlgItemText(CUI4730PDialog::kReadButton), QString());  // no text for its key here

    // Without network settings and call sign: four tabs, and the two pages
    // are not made at all.
    g_DeviceData.Capabilities.EditableFlags[kEditNetwork] = 0;
    g_DeviceData.Capabilities.EditableFlags[kEditCallSign] = 0;
    auto* plain = OpenPage<CUI4730PDialog>();
    EXPECT_EQ(tabs(plain), (QStringList{"Base", "Channels", "Radio", "Power"}));
    EXPECT_EQ(plain->Page(ParameterPageKind::Network), nullptr);
    EXPECT_EQ(plain->Page(ParameterPageKind::CallSign), nullptr);
}

TEST_F(Model4730PPage, ReadFillsThePagesAndWriteCarriesThemToTheRadio)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReadAll());
    EXPECT_TRUE(Shows("00000006.0001.0006"));
    // The record and the pages hold what the radio holds (each page decodes
    // its own sections).
    EXPECT_EQ(g_DeviceData.Parameters.ModelName, "SIMRADIO");
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList.size(), 2u);
    EXPECT_EQ(g_DeviceData.Parameters.ServerAddress, "192.168.1.10");
    EXPECT_EQ(g_DeviceData.Parameters.Server_CallContent, "SIM0");
    ASSERT_NE(PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit), nullptr);
    EXPECT_TRUE(WaitFor([&] { return PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit)->text() == "12.5"; }));

    // The operator changes the alarm voltage and writes.
    Type(PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit), "13.5");
    const std::size_t before = Radio().Received().size();
    EventLog events(Controller());
    Click(CUI4730PDialog::kWriteButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0002")) << StatusLines().join(" | ").toStdString();
    EXPECT_GT(Radio().Received().size(), before);

    ByteFrameFamily& radio = Family<ByteFrameFamily>();
    EXPECT_EQ(radio.Field("LowVoltageAlarm"), Text("13.5"));
    EXPECT_EQ(radio.Field("WirelessTransVoltage"), Text("11.0"));
    // Sections of other pages went out as the record holds them.
    EXPECT_EQ(radio.Field("ModelName"), Text("SIMRADIO"));
    EXPECT_EQ(radio.Field("ServerAddress"), Text("192.168.1.10"));
    EXPECT_EQ(radio.Field("Server_CallContent"), Text("SIM0"));
    EXPECT_EQ(radio.Field("ProtocolType"), Bytes{static_cast<std::uint8_t>(g_DeviceData.Parameters.ProtocolType)});
    // One collection pass, every page answering it once, and one write.
    ASSERT_TRUE(events.Settle(kDeadlineMs));
    EXPECT_EQ(events.Count(CUI4730PDialog::kCollectRequestEvent), 1);
    EXPECT_TRUE(EachPageAnsweredOnce(events));
    EXPECT_EQ(events.Count(CUI4730PDialog::kWriteFinishedEvent), 1);
}

TEST_F(Model4730PPage, AnInvalidPageValueStopsTheWrite)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReadAll());
    ASSERT_TRUE(WaitFor([&] { return PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit)->text() == "12.5"; }));
    // An alarm voltage below the sending voltage.
    Type(PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit), "10.0");
    const std::size_t writesBefore = Writes();
    EventLog events(Controller());
    Click(CUI4730PDialog::kWriteButton);

    // Every other page answered; the power page showed why it did not.
    ASSERT_TRUE(WaitFor([&] {
        return EachPageAnsweredOnce(events, ParameterPageKind::Power) && Shows("00000006.0001.0027");
    }, kDeadlineMs));
    // The page has taken in every answer: still no write.
    ASSERT_TRUE(events.Settle(kDeadlineMs));
    EXPECT_TRUE(EachPageAnsweredOnce(events, ParameterPageKind::Power));
    EXPECT_FALSE(Shows("00000002.0001.0001"));
    EXPECT_EQ(Writes(), writesBefore);
    EXPECT_EQ(Family<ByteFrameFamily>().Field("LowVoltageAlarm"), Text("12.5"));

    // Mended and pressed again: a fresh count, and the write goes out.
    Type(PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit), "14.0");
    Click(CUI4730PDialog::kWriteButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0002"));
    EXPECT_EQ(Family<ByteFrameFamily>().Field("LowVoltageAlarm"), Text("14.0"));
}

TEST_F(Model4730PPage, ExportedFileReadsBackIntoThePages)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReadAll());
    ASSERT_TRUE(WaitFor([&] { return PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit)->text() == "12.5"; }));

    // The operator's unsaved edit reaches the file: the pages store their
    // controls before the first line is written.
    Type(PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit), "15.5");
    chosenPath = (home / "radio.cfg").string();
    Click(CUI4730PDialog::kExportButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0015"));
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_TRUE(chooserCalls[0].first);
    EXPECT_EQ(chooserCalls[0].second, QStringLiteral("KT_4730P"));
    const std::string file = home.Get("radio.cfg");
    EXPECT_NE(file.find("ModelName SIMRADIO\n"), std::string::npos);
    EXPECT_NE(file.find("Low-Voltage-Alarm 15.5\n"), std::string::npos);
    EXPECT_NE(file.find("ServerAddress 192.168.1.10\n"), std::string::npos);
    EXPECT_EQ(file.find("secret"), std::string::npos);

    // Something else in the page, then the file back in.
    Type(PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit), "13.0");
    g_DeviceData.Parameters.ServerAddress = "10.0.0.1";
    Click(CUI4730PDialog::kImportButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0017"));
    EXPECT_TRUE(WaitFor([&] { return PowerEdit(CUIPowerManagerDialog::kLowVoltageAlarmEdit)->text() == "15.5"; }));
    EXPECT_EQ(g_DeviceData.Parameters.ServerAddress, "192.168.1.10");
    EXPECT_EQ(g_DeviceData.Parameters.Server_Psw, "secret");
}

TEST_F(Model4730PPage, FileFailuresAreShownAndChangeNothing)
{
    // Cancelled: nothing at all.
    chosenPath.clear();
    Click(CUI4730PDialog::kImportButton);
    Click(CUI4730PDialog::kExportButton);
    EXPECT_TRUE(StatusLines().isEmpty());

    // Not a parameter file: the failure line, the record as it was.
    home.Put("noise.cfg", std::string("\x01\x02\x03 nothing here\n", 17));
    g_DeviceData.Parameters.ModelName = "KEEP";
    chosenPath = (home / "noise.cfg").string();
    Click(CUI4730PDialog::kImportButton);
    EXPECT_TRUE(WaitForLine("00000006.0002.0002"));
    EXPECT_FALSE(Shows("00000006.0001.0017"));
    EXPECT_EQ(g_DeviceData.Parameters.ModelName, "KEEP");

    // A folder that does not exist: the export failure, naming the folder,
    // replaces the in-progress line.
    language.texts["00000006.0011.0002"] = QStringLiteral("no such folder: %1");
    chosenPath = (home / "missing" / "x.cfg").string();
    Click(CUI4730PDialog::kExportButton);
    EXPECT_TRUE(WaitForLine(("no such folder: " + (home / "missing").string()).c_str()))
        << StatusLines().join(" | ").toStdString();
    EXPECT_FALSE(Shows("00000006.0001.0015"));
    EXPECT_EQ(StatusLines().size(), 2);  // the in-progress line's text, then the failure's
    EXPECT_FALSE(std::filesystem::exists(home / "missing"));
}

// An export the system refuses says why: the folder and what keeps the file
// out of it (a folder we may not write to only where permissions bind).
TEST_F(Model4730PPage, AnExportTheSystemRefusesSaysWhy)
{
    language.texts["00000006.0011.0001"] = QStringLiteral("no permission in %1");
    language.texts["00000006.0011.0002"] = QStringLiteral("no such folder: %1");
    home.Put("plain.cfg", "Firmware A\n");
    home.Put("locked/old.cfg", "Firmware OLD\n");
    struct Case {
        const char* name;
        std::string path;
        std::string line;
    };
    std::vector<Case> cases = {
        {"a file where the folder should be", (home / "plain.cfg" / "x.cfg").string(),
         "no such folder: " + (home / "plain.cfg").string()},
    };
    if (::geteuid() != 0) {
        std::filesystem::permissions(home / "locked", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
        cases.push_back({"a folder we may not write to", (home / "locked" / "old.cfg").string(),
                         "no permission in " + (home / "locked").string()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosenPath = c.path;
        Click(CUI4730PDialog::kExportButton);
        EXPECT_TRUE(WaitForLine(c.line.c_str())) << StatusLines().join(" | ").toStdString();
        EXPECT_EQ(StatusLines(), (QStringList{"00000006.0001.0014", QString::fromStdString(c.line)}));
        ASSERT_NE(StatusOk(), nullptr);
        EXPECT_TRUE(StatusOk()->isEnabled());
    }
    std::filesystem::permissions(home / "locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(home.Get("locked/old.cfg"), "Firmware OLD\n");
    EXPECT_EQ(home.Get("plain.cfg"), "Firmware A\n");
}

// Each reason the system gives for an export it refused has its line; the
// folder is the chosen file's, and any other reason comes with the file
// and the system's own text.
TEST(ExportRefusedLine, NamesTheFolderAndWhyOrTheFileAndTheSystemsText)
{
    const std::string path = "/media/stick/radio.cfg";
    const struct {
        int error;
        std::string line;
    } cases[] = {
        {EACCES, KeyWithArguments("00000006.0011.0001", {"/media/stick"})},
        {EPERM, KeyWithArguments("00000006.0011.0001", {"/media/stick"})},
        {ENOENT, KeyWithArguments("00000006.0011.0002", {"/media/stick"})},
        {ENOTDIR, KeyWithArguments("00000006.0011.0002", {"/media/stick"})},
        {EROFS, KeyWithArguments("00000006.0011.0003", {"/media/stick"})},
        {ENOSPC, KeyWithArguments("00000006.0011.0004", {path, std::strerror(ENOSPC)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ExportRefusedLine(path, c.error), c.line);
    }
}

TEST_F(Model4730PPage, MenuCommandsReachTheirButtons)
{
    // 1 import, 2 export; 4, 5 and 6 do nothing on this page.
    chosenPath.clear();
    for (int code : {4, 5, 6, 7}) {
        Controller().PostBroadcast(new CBRCAST(19, code));
    }
    Controller().PostBroadcast(new CBRCAST(19, 1));
    Controller().PostBroadcast(new CBRCAST(19, 2));
    ASSERT_TRUE(WaitFor([&] { return chooserCalls.size() == 2; }));
    EXPECT_FALSE(chooserCalls[0].first);
    EXPECT_TRUE(chooserCalls[1].first);
    EXPECT_TRUE(Radio().Received().empty());
    EXPECT_TRUE(StatusLines().isEmpty());
}

TEST_F(Model4730PPage, ReadAndWriteWithoutALinkOfferTheConnectDialogOnce)
{
    EventLog events(Controller());
    for (int button : {CUI4730PDialog::kReadButton, CUI4730PDialog::kWriteButton}) {
        SCOPED_TRACE(button);
        int dialogs = 0;
        // The operator cancels the connect dialog as soon as it is up.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<CUISerialDialog*>(CWnd::FromWidget(w));
                if (!dialog || !dialog->IsModal()) continue;
                ++dialogs;
                dialog->EndDialog(IDCANCEL);
            }
        });
        watch.start(5);
        Click(button);  // returns when the dialog ended
        watch.stop();
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(Shows("00000006.0001.0018"));
        EXPECT_FALSE(Shows("00000006.0001.0006"));
        // Nothing to write to: no page is asked for its values.
        ASSERT_TRUE(events.Settle(kDeadlineMs));
        EXPECT_EQ(events.Count(CUI4730PDialog::kCollectRequestEvent), 0);
    }
    EXPECT_TRUE(Radio().Received().empty());
}

TEST_F(Model4730PPage, WhileAReadRunsNoOtherOperationStarts)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReadAll());
    ASSERT_TRUE(WaitFor([&] { return PowerEdit(kAlarm)->text() == "12.5"; }));
    // The operator edits a value, then reads again on a slow line.
    Type(PowerEdit(kAlarm), "13.5");
    chosenPath = (home / "during-read.cfg").string();
    SlowLine();
    const std::size_t writesBefore = Writes();
    Click(CUI4730PDialog::kReadButton);
    ASSERT_TRUE(Shows(StatusKeyReading()));

    // The status window cannot be dismissed while the read is in progress,
    // so the main window stays disabled.
    QAbstractButton* ok = StatusOk();
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(CUIMessage::RegisteredWindows().size(), 1u);
    EXPECT_FALSE(model->GetDlgItem(CUI4730PDialog::kWriteButton)->isEnabled());

    // Should the operator reach the buttons anyway, each press is refused
    // and says why.
    for (int id : {CUI4730PDialog::kWriteButton, CUI4730PDialog::kReadButton, CUI4730PDialog::kExportButton,
                   CUI4730PDialog::kImportButton}) {
        SCOPED_TRACE(id);
        PressNow(id);
        EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kBusy)});
    }
    EXPECT_TRUE(model->Operation().Busy());

    // The read ends as the radio answered it: nothing was written, no file
    // was touched, and the page shows what the radio holds.
    ASSERT_TRUE(WaitForLine("00000006.0001.0007")) << StatusLines().join(" | ").toStdString();
    EXPECT_FALSE(model->Operation().Busy());
    EXPECT_EQ(Writes(), writesBefore);
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_FALSE(std::filesystem::exists(home / "during-read.cfg"));
    EXPECT_EQ(Family<ByteFrameFamily>().Field("LowVoltageAlarm"), Text("12.5"));
    EXPECT_TRUE(WaitFor([&] { return PowerEdit(kAlarm)->text() == "12.5"; }));

    // Then the next operation is taken.
    Radio().ClearFaults();
    Radio().SetPacingBaud(0);
    Type(PowerEdit(kAlarm), "13.5");
    Click(CUI4730PDialog::kWriteButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0002"));
    EXPECT_EQ(Family<ByteFrameFamily>().Field("LowVoltageAlarm"), Text("13.5"));
}

TEST_F(Model4730PPage, EveryEndOfAReadLetsTheNextOperationStart)
{
    enum class Cut { None, Silence, Disconnect, HangUp };
    const struct {
        const char* name;
        Cut cut;
        const char* outcome;
    } cases[] = {
        {"answered", Cut::None, "00000006.0001.0007"},
        {"silent radio", Cut::Silence, "00000006.0001.0008"},
        {"link closed during the read", Cut::Disconnect, "00000006.0003.0002"},
        {"cable pulled", Cut::HangUp, "00000006.0003.0001"},
    };
    chosenPath.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Radio().ClearFaults();
        radiotimeouts::NeverRunOut(Radio());
        if (Controller().IsConnected() == 0) {
            ASSERT_TRUE(Connect());
        }
        // At the read's fifth request the radio falls silent, holds its
        // answer back (while the link is closed under the read) or hangs up.
        const int at = static_cast<int>(Radio().Received().size()) + 5;
        if (c.cut == Cut::Silence) Radio().SilenceFrom(at);
        if (c.cut == Cut::Disconnect) Radio().AddFault({SimFault::Held, at, at, 0, {}});
        if (c.cut == Cut::HangUp) Radio().HangUpAt(at);
        if (c.cut == Cut::Silence || c.cut == Cut::HangUp) radiotimeouts::RunOutFrom(Radio(), at);
        Click(CUI4730PDialog::kReadButton);
        if (c.cut == Cut::Disconnect) {
            ASSERT_TRUE(Radio().WaitForHeld(1, std::chrono::milliseconds(kDeadlineMs)));
            ToggleLink();
        }
        ASSERT_TRUE(WaitForLine(c.outcome)) << StatusLines().join(" | ").toStdString();
        // The link this case closed is closed before the next case looks.
        if (c.cut == Cut::Disconnect) {
            ASSERT_TRUE(WaitForLinkClosed());
        }
        EXPECT_FALSE(model->Operation().Busy());
        ASSERT_NE(StatusOk(), nullptr);
        EXPECT_TRUE(StatusOk()->isEnabled());
        // The page takes the next press.
        const std::size_t calls = chooserCalls.size();
        Click(CUI4730PDialog::kExportButton);
        EXPECT_EQ(chooserCalls.size(), calls + 1);
        EXPECT_FALSE(Shows(kBusy));
    }
}

TEST_F(Model4730PPage, CalibrationAndReadAreOneOperationAtATime)
{
    ASSERT_TRUE(Connect());
    SlowLine();
    auto* calibrate = Power()->DlgItem<QAbstractButton>(CUIPowerManagerDialog::kCalibrationButton);
    ASSERT_NE(calibrate, nullptr);
    ASSERT_TRUE(calibrate->isEnabled());

    // While the calibration is under way the model page starts nothing.
    calibrate->click();
    ASSERT_TRUE(Power()->CalibrationInFlight());
    PressNow(CUI4730PDialog::kReadButton);
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kBusy)});
    ASSERT_TRUE(WaitFor([&] { return !Power()->CalibrationInFlight(); }, kDeadlineMs));
    EXPECT_EQ(Power()->CalibrationState(), 1);
    EXPECT_EQ(Family<ByteFrameFamily>().Field("InputVoltageCal"), Bytes{1});

    // While a read runs the switch is refused and sends nothing.
    Click(CUI4730PDialog::kReadButton);
    CUIMessage::CloseOwnerWindows(nullptr);
    calibrate->click();
    EXPECT_FALSE(Power()->CalibrationInFlight());
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kBusy)});
    ASSERT_TRUE(WaitForLine("00000006.0001.0007"));
    EXPECT_EQ(Family<ByteFrameFamily>().Field("InputVoltageCal"), Bytes{1});
    EXPECT_EQ(Power()->CalibrationState(), 1);
}

TEST_F(Model4730PPage, AnOperationWhoseUnitEndsWithoutAWordStillEnds)
{
    MuteController mute;
    GetWindowServices().controller = &mute;
    const struct {
        const char* name;
        bool terminal;
        int button;
        const char* failure;
    } cases[] = {
        {"byte-frame read", false, CUI4730PDialog::kReadButton, "00000006.0001.0008"},
        {"terminal read, at its link request", true, CUI4720KDialog::kReadButton, "00000006.0001.0008"},
        {"terminal configuration mode, at its link request", true, CUI4720KDialog::kConnectButton, "00000006.0001.0031"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.terminal) {
            OpenPage<CUI4720KDialog>()->PortCombo()->setEditText(QStringLiteral("/dev/ttyS0"));
        } else {
            OpenPage<CUI4730PDialog>();
        }
        // Twice: the first end lets the second press start.
        for (int round = 0; round < 2; ++round) {
            const std::size_t sent = mute.scripts.size();
            Click(c.button);
            ASSERT_TRUE(WaitForLine(c.failure)) << StatusLines().join(" | ").toStdString();
            EXPECT_EQ(mute.scripts.size(), sent + 1);
            EXPECT_FALSE(Shows(kBusy));
            ASSERT_NE(StatusOk(), nullptr);
            EXPECT_TRUE(StatusOk()->isEnabled());
        }
    }
    // Every window that took the mute controller goes before it does.
    page.reset();
    CUIMessage::CloseOwnerWindows(nullptr);
    FlushDeferredDeletes();
    GetWindowServices().controller = &Controller();
}

// The work of an import or an export throws (no memory left for the file
// dialog, say): nothing reaches the window system, which would end the
// program; the file line says the work failed, the page's operation ends all
// the same, and the next press is taken.
TEST_F(Model4730PPage, AFileOperationWhoseWorkThrowsStillEnds)
{
    language.texts["00000006.0011.0006"] = QStringLiteral("import failed: %1");
    language.texts["00000006.0011.0007"] = QStringLiteral("export failed: %1");
    bool fail = true;
    SetParameterFileChooser([&](bool save, const QString& name) -> std::optional<QString> {
        chooserCalls.push_back({save, name});
        if (fail) throw std::runtime_error("the file dialog could not be made");
        return std::nullopt;
    });
    const struct {
        const char* name;
        void (CUI4730PDialog::*press)();
        const char* line;
    } cases[] = {{"import", &CUI4730PDialog::OnButtonImport, "import failed: the file dialog could not be made"},
                 {"export", &CUI4730PDialog::OnButtonExport, "export failed: the file dialog could not be made"}};
    CUI4730PDialog& pressed = *model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
        EXPECT_NO_THROW((pressed.*c.press)());
        EXPECT_FALSE(model->Operation().Busy());
        EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(c.line)});
        ASSERT_NE(StatusOk(), nullptr);
        EXPECT_TRUE(StatusOk()->isEnabled());
    }
    fail = false;
    const std::size_t calls = chooserCalls.size();
    Click(CUI4730PDialog::kExportButton);
    EXPECT_EQ(chooserCalls.size(), calls + 1);
    EXPECT_FALSE(Shows(kBusy));
}

// A controller whose refill of the pages throws, as it would with no memory
// left.
class RefillThrowingController : public FakeController {
public:
    void SendBroadcast(BroadcastType type, BroadcastValue value) override
    {
        if (type == CUIParameterPage::kReloadPagesEvent && value == 1) throw std::bad_alloc();
        FakeController::SendBroadcast(type, value);
    }
};

// An import whose work throws once its line is in progress: the line ends
// as failed, so the status window, which stays while a line is in
// progress, can be closed again.
TEST_F(Model4730PPage, AnImportThatThrowsInProgressEndsItsLineAndTheStatusWindowCloses)
{
    language.texts["00000006.0011.0006"] = QStringLiteral("import failed: %1");
    RefillThrowingController throwing;
    GetWindowServices().controller = &throwing;
    OpenPage<CUI4730PDialog>();
    home.Put("good.cfg", "Firmware V9\n");
    chosenPath = (home / "good.cfg").string();
    Click(CUI4730PDialog::kImportButton);
    EXPECT_EQ(StatusLines(), (QStringList{"00000006.0001.0016", QStringLiteral("import failed: std::bad_alloc")}));
    auto all = CUIMessage::RegisteredWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0]->HasLineInProgress());
    ASSERT_NE(StatusOk(), nullptr);
    ASSERT_TRUE(StatusOk()->isEnabled());
    QTest::mouseClick(StatusOk(), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([] { return CUIMessage::RegisteredWindows().empty(); }));
    EXPECT_FALSE(static_cast<CUI4730PDialog*>(page.get())->Operation().Busy());
    page.reset();
    CUIMessage::CloseOwnerWindows(nullptr);
    FlushDeferredDeletes();
    GetWindowServices().controller = &Controller();
}

TEST_F(Model4730PPage, ReadCutByAPulledCableSaysTheLinkWasLost)
{
    Radio().HangUpAt(5);   // the channel list request
    radiotimeouts::RunOutFrom(Radio(), 5);
    ASSERT_TRUE(Connect());
    Click(CUI4730PDialog::kReadButton);
    EXPECT_TRUE(WaitForLine(StatusKeyLinkLost()));
    EXPECT_FALSE(Shows(StatusKeyReadFailed()));
    EXPECT_TRUE(WaitForLinkClosed());
}

TEST_F(Model4730PPage, ACablePulledAtTheBaseInformationShowsOnlyTheLostLinkLine)
{
    ReadWithTheCablePulledAt(4);
}

TEST_F(Model4730PPage, ACablePulledAtTheRadioSettingsShowsOnlyTheLostLinkLine)
{
    ReadWithTheCablePulledAt(7);
}

TEST_F(Model4730PPage, ASectionWhoseAnswersCannotBeUsedSaysSoNotThatNoneCame)
{
    language.texts["00000006.0005.0003"] = QStringLiteral("00000006.0005.0003");
    language.texts["00000006.0001.0011"] = QStringLiteral("00000006.0001.0011");
    // Every send of the channel list gets a reply whose item claims more
    // bytes than the frame holds.
    Radio().AddFault({SimFault::LongItem, 5, 7, 0, {}});
    ASSERT_TRUE(Connect());
    Click(CUI4730PDialog::kReadButton);
    ASSERT_TRUE(WaitForLine(StatusKeyReadFailed())) << StatusLines().join(" | ").toStdString();
    EXPECT_TRUE(Shows("00000006.0005.0003"));
    EXPECT_FALSE(Shows("00000006.0001.0011"));
}

TEST_F(Model4730PPage, ReadCutByADisconnectSaysSoAndTakesTheRadioOutOfConfiguration)
{
    // A slow line whose radio holds back its answer to the base information
    // (the fourth request): the link is closed while the read waits for it.
    Radio().SetPacingBaud(9600);
    Radio().AddFault({SimFault::Held, 4, 4, 0, {}});
    ASSERT_TRUE(Connect());
    Click(CUI4730PDialog::kReadButton);
    ASSERT_TRUE(Radio().WaitForHeld(1, std::chrono::milliseconds(kDeadlineMs)));
    ASSERT_TRUE(Disconnect());
    EXPECT_TRUE(WaitForLine(StatusKeyCommandCut()));
    // Neither the read nor the base information page it was asking for
    // says the radio did not answer.
    EXPECT_FALSE(Shows(StatusKeyReadFailed()));
    EXPECT_FALSE(Shows("00000006.0001.0009"));
    // The exit frame follows the request that was cut.
    ASSERT_TRUE(Radio().WaitForRequests(5, std::chrono::milliseconds(kDeadlineMs)));
    const std::vector<RadioExchange> received = Radio().Received();
    EXPECT_EQ(received.back().request, byteproto::Handshake1());
}

// A read that fails keeps what every page showed; its last line names the
// pages it did not fill from this radio, which a write would send to it.
TEST_F(Model4730PPage, AFailedReadNamesThePagesItDidNotRead)
{
    const std::pair<const char*, const char*> texts[] = {
        {"00000002.0002", "Base"},   {"00000002.0003", "Channels"},    {"00000002.0004", "Radio"},
        {"00000003.0007", "Power"},  {"00000003.0008.0008", "Call"},   {"00000003.0008", "Network"},
        {"00000006.0010.0001", "not read: %1"}, {"00000006.0010.0002", "%1+%2"},
    };
    for (const auto& [key, text] : texts) language.texts[key] = QString::fromLatin1(text);
    for (const char* key : {"00000006.0001.0011", "00000006.0001.0036", "00000006.0010.0003"})
        language.texts[key] = QString::fromLatin1(key);
    const QString reading = StatusKeyReading();
    const QString failed = StatusKeyReadFailed();
    const struct {
        const char* name;
        int at;   // the read's request from which the radio is silent
        QStringList lines;
    } cases[] = {
        {"the first handshake", 1,
         {reading, "00000006.0010.0003", "not read: Base+Channels+Radio+Power+Call+Network"}},
        {"the channel list", 5, {reading, "00000006.0001.0011", failed, "not read: Channels+Radio+Power+Call+Network"}},
        // The list came, its current channel did not: the page still shows
        // one that was not read.
        {"the current channel", 6, {reading, failed, "not read: Channels+Radio+Power+Call+Network"}},
        {"the call sign, read last", 10, {reading, "00000006.0001.0036", failed, "not read: Call"}},
        {"the exit frame, everything read", 11, {reading, failed}},
    };
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReadAll());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilenceFromRequest(c.at);
        Click(CUI4730PDialog::kReadButton);
        ASSERT_TRUE(WaitFor([&] { return !model->Operation().Busy(); }, kDeadlineMs));
        EXPECT_EQ(StatusLines(), c.lines);
        radiotimeouts::NeverRunOut(Radio());
    }
}

// A write that stops says where and why: the section's line, or that the
// radio did not answer the handshake.
TEST_F(Model4730PPage, AFailedWriteNamesTheSectionItStoppedAtAndWhy)
{
    for (const char* key : {"00000006.0010.0004", "00000006.0001.0005", "00000006.0010.0005"})
        language.texts[key] = QString::fromLatin1(key);
    const QString writing = StatusKeyWriting();
    const QString failed = StatusKeyWriteFailed();
    const struct {
        const char* name;
        int at;   // the write's request from which the radio is silent
        QStringList lines;
    } cases[] = {
        {"a silent radio", 1, {writing, "00000006.0010.0004"}},
        {"no confirmation of the channel list", 5, {writing, "00000006.0001.0005", failed}},
        {"no confirmation of the current channel", 6, {writing, "00000006.0010.0005", failed}},
    };
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReadAll());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilenceFromRequest(c.at);
        WriteExpectingLines(c.lines);
        if (HasFatalFailure()) return;
    }
}

// A write whose every section the radio confirmed, but not the save behind
// them or the exit from configuration mode, says that all was written, what
// is missing and why, and ends as failed.
TEST_F(Model4730PPage, AWriteWhoseSaveOrExitGoesUnconfirmedSaysAllWasWrittenAndWhy)
{
    const char* const saveNoReply = "00000006.0012.0001";
    const char* const saveLinkLost = "00000006.0012.0003";
    const char* const exitNoReply = "00000006.0012.0005";
    for (const char* key : {saveNoReply, saveLinkLost, exitNoReply}) language.texts[key] = QString::fromLatin1(key);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ReadAll());
    // A whole write first, to learn where its save and exit frame come.
    const std::size_t before = Radio().Received().size();
    Click(CUI4730PDialog::kWriteButton);
    ASSERT_TRUE(WaitForLine(StatusKeyWriteSucceeded())) << StatusLines().join(" | ").toStdString();
    ASSERT_TRUE(WaitFor([&] { return !model->Operation().Busy(); }, kDeadlineMs));
    const std::vector<RadioExchange> whole = Radio().Received();
    ASSERT_GE(whole.size(), before + 2);
    ASSERT_EQ(whole[whole.size() - 2].request, byteproto::SaveRequest());
    const int save = static_cast<int>(whole.size() - before) - 1;

    const QString writing = StatusKeyWriting();
    const struct {
        const char* name;
        int at;   // the write's request from which the line fails
        bool hangUp;
        QStringList lines;
    } cases[] = {
        {"no answer to the save", save, false, {writing, saveNoReply, StatusKeyWriteFailed()}},
        {"no answer to the exit frame", save + 1, false, {writing, exitNoReply, StatusKeyWriteFailed()}},
        // Last: the link is gone afterwards.
        {"the cable pulled at the save", save, true, {writing, saveLinkLost, StatusKeyLinkLost()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hangUp) {
            Radio().ClearFaults();
            const int at = static_cast<int>(Radio().Received().size()) + c.at;
            Radio().HangUpAt(at);
            radiotimeouts::RunOutFrom(Radio(), at);
        } else {
            SilenceFromRequest(c.at);
        }
        WriteExpectingLines(c.lines);
        if (HasFatalFailure()) return;
    }
}

// Each step and each reason why its confirmation is missing has its own line;
// the write's own line stays in progress until the write's end.
TEST_F(Model4730PPage, EveryUnconfirmedWriteStepAndReasonHasItsLine)
{
    const struct {
        BroadcastType step;
        BroadcastValue reason;
        const char* line;
    } cases[] = {
        {byteproto::kWriteSaveStep, 0, "00000006.0012.0001"},
        {byteproto::kWriteSaveStep, kSectionAnswerUnusable, "00000006.0012.0002"},
        {byteproto::kWriteSaveStep, kFinishLinkLost, "00000006.0012.0003"},
        {byteproto::kWriteSaveStep, kFinishCut, "00000006.0012.0004"},
        {byteproto::kWriteExitStep, 0, "00000006.0012.0005"},
        {byteproto::kWriteExitStep, kSectionAnswerUnusable, "00000006.0012.0006"},
        {byteproto::kWriteExitStep, kFinishLinkLost, "00000006.0012.0007"},
        {byteproto::kWriteExitStep, kFinishCut, "00000006.0012.0008"},
    };
    for (const auto& c : cases) language.texts[c.line] = QString::fromLatin1(c.line);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CUIMessage::CloseOwnerWindows(nullptr);
        FlushDeferredDeletes();
        model->ShowInfo(StatusKeyWriting(), modelscripts::kWriteFinished, linestate::kInProgress);
        model->OnBroadcast(c.step, c.reason);
        ProcessPostedMessages();
        EXPECT_EQ(StatusLines(), (QStringList{StatusKeyWriting(), c.line}));
        ASSERT_NE(StatusOk(), nullptr);
        EXPECT_FALSE(StatusOk()->isEnabled());
        model->ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, linestate::kFailed);
        EXPECT_TRUE(StatusOk()->isEnabled());
    }
}

TEST(ModelPageRegistration, TheMainWindowGetsThePageOfItsEdition)
{
    const MainWindowParts saved = GetMainWindowParts();
    RegisterModelPages();
    ASSERT_TRUE(GetMainWindowParts().makeModelPage);
    EXPECT_NE(dynamic_cast<CUI4720KDialog*>(GetMainWindowParts().makeModelPage(9).get()), nullptr);
    for (int edition : {-1, 1, 5, 10}) {
        EXPECT_NE(dynamic_cast<CUI4730PDialog*>(GetMainWindowParts().makeModelPage(edition).get()), nullptr) << edition;
    }
    GetMainWindowParts() = saved;
}

}  // namespace
