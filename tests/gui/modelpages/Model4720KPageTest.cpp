// The 4720K model page against the simulated terminal: every action opens the
// link with the page's own port and baud boxes first, then enters
// configuration mode, reads, writes or leaves it.
#include <QComboBox>

#include "Application/mfc/core/UiHelpers.h"

#include "gui/modelpages/EventLog.h"
#include "gui/modelpages/ModelPageRadio.h"
#include "pages/Model4720KDialog.h"
#include "pages/PersonalityDialog.h"
#include "tools/simradio/lib/TextRadio.h"

namespace {

class Model4720KPage : public ModelPageRadio {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Start("edition-9", std::make_unique<TextRadioFamily>());
        model = OpenPage<CUI4720KDialog>();
        model->PortCombo()->setEditText(QString::fromStdString(Radio().Path()));
    }
    TextRadioState Terminal() { return Family<TextRadioFamily>().State(); }
    QComboBox* Personality(int id)
    {
        CUIBaseClassDialog* p = model->Page(ParameterPageKind::Personality);
        return p ? p->DlgItem<QComboBox>(id) : nullptr;
    }

    // Enters configuration mode and reads the terminal through the page's
    // buttons, each action's link closed behind it; true when both went well.
    bool EnterConfigModeAndRead()
    {
        Click(CUI4720KDialog::kConnectButton);
        if (!WaitForLine("00000006.0001.0023") || !WaitForLinkClosed()) return false;
        Click(CUI4720KDialog::kReadButton);
        return WaitForLine("00000006.0001.0007") && WaitForLinkClosed();
    }

    CUI4720KDialog* model = nullptr;
};

TEST_F(Model4720KPage, EnterReadWriteQuit)
{
    EXPECT_EQ(model->BaudCombo()->currentText(), QStringLiteral("115200"));

    Click(CUI4720KDialog::kConnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0023")) << StatusLines().join(" | ").toStdString();
    EXPECT_TRUE(Terminal().configMode);
    // The link that opened served the Connect button's own action.
    EXPECT_EQ(StatusLines(), (QStringList{"00000006.0001.0033", "00000006.0001.0023"}));
    ASSERT_TRUE(WaitForLinkClosed());

    Click(CUI4720KDialog::kReadButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0007")) << StatusLines().join(" | ").toStdString();
    // Each page decodes its own section.
    EXPECT_EQ(g_DeviceData.Parameters.Firmware, "V1.05");
    EXPECT_EQ(g_DeviceData.Parameters.ProductSerialNumber, "SN000001");
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList.size(), 3u);
    ASSERT_NE(Personality(CUIPersoalityDialog::kProtocolTypeCombo), nullptr);
    EXPECT_TRUE(WaitFor([&] {
        return Personality(CUIPersoalityDialog::kProtocolTypeCombo)->currentText() == QStringLiteral("TRANSPARENT");
    }));
    ASSERT_TRUE(WaitForLinkClosed());

    // The operator picks another protocol and writes.
    QComboBox* protocol = Personality(CUIPersoalityDialog::kProtocolTypeCombo);
    protocol->setCurrentIndex(protocol->findText(QStringLiteral("PACKET")));
    Click(CUI4720KDialog::kWriteButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0002")) << StatusLines().join(" | ").toStdString();
    // The write's own lines: the link served the write.
    EXPECT_EQ(StatusLines(), (QStringList{StatusKeyWriting(), "00000006.0001.0002"}));
    const TextRadioState written = Terminal();
    EXPECT_EQ(written.protocolType, 2);
    EXPECT_EQ(written.serialNumber, "SN000001");
    EXPECT_EQ(written.channels, (std::vector<std::string>{"430.12500", "431.50000", "432.00000"}));
    ASSERT_TRUE(WaitForLinkClosed());

    Click(CUI4720KDialog::kDisconnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0030")) << StatusLines().join(" | ").toStdString();
    EXPECT_FALSE(Terminal().configMode);
    // Each command closed the link behind it.
    EXPECT_TRUE(WaitFor([&] { return Controller().IsConnected() == 0; }));
}

TEST_F(Model4720KPage, ATerminalSendingLinesOfItsOwnFailsReadAndWriteAndNoValueOfItsReaches)
{
    ASSERT_TRUE(EnterConfigModeAndRead());

    // From now on a status line of the terminal's own comes before every answer.
    const std::string status = "EVT\r\n";
    Radio().AddFault({SimFault::Garbage, 1, INT_MAX, 0, Bytes(status.begin(), status.end())});
    Click(CUI4720KDialog::kReadButton);
    ASSERT_TRUE(WaitForLine("00000006.0006.0001")) << StatusLines().join(" | ").toStdString();
    ASSERT_TRUE(WaitForLinkClosed());
    EXPECT_EQ(g_DeviceData.Parameters.Firmware, "V1.05") << "the page keeps what it showed";
    EXPECT_EQ(g_DeviceData.Parameters.Hardware, "H1.0");

    Click(CUI4720KDialog::kWriteButton);
    ASSERT_TRUE(WaitForLine("00000006.0006.0002")) << StatusLines().join(" | ").toStdString();
    ASSERT_TRUE(WaitForLinkClosed());
}

// A read that fails keeps what the pages showed; its last line names the
// pages it did not fill from this terminal, also when its answers were in
// doubt and none of them was taken.
TEST_F(Model4720KPage, AFailedReadNamesThePagesItDidNotRead)
{
    const std::pair<const char*, const char*> texts[] = {
        {"00000002.0002", "Base"}, {"00000002.0003", "Channels"}, {"00000002.0004", "Radio"},
        {"00000006.0010.0001", "not read: %1"}, {"00000006.0010.0002", "%1+%2"},
    };
    for (const auto& [key, text] : texts) language.texts[key] = QString::fromLatin1(text);
    language.texts["00000006.0001.0011"] = QStringLiteral("00000006.0001.0011");
    const std::string status = "EVT\r\n";
    const struct {
        const char* name;
        FaultRule fault;    // `first` counted from the read's first command
        QStringList tail;   // the read's last lines
    } cases[] = {
        // The identification answered before may have been lines of the
        // terminal's own: a read that fails fills no page.
        {"silent from the channel count", {SimFault::Silence, 6, INT_MAX, 0, {}},
         {"00000006.0001.0011", StatusKeyReadFailed(), "not read: Base+Channels+Radio"}},
        {"a line of its own before every answer", {SimFault::Garbage, 1, INT_MAX, 0, Bytes(status.begin(), status.end())},
         {"00000006.0006.0001", "not read: Base+Channels+Radio"}},
    };
    ASSERT_TRUE(EnterConfigModeAndRead());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Radio().ClearFaults();
        FaultRule fault = c.fault;
        fault.first += static_cast<int>(Radio().Received().size());
        Radio().AddFault(fault);
        // Only requests left unanswered get a short time-out.
        if (fault.kind == SimFault::Silence) radiotimeouts::RunOutFrom(Radio(), fault.first);
        Click(CUI4720KDialog::kReadButton);
        ASSERT_TRUE(WaitFor([&] { return !model->Operation().Busy(); }, kDeadlineMs));
        const QStringList lines = StatusLines();
        ASSERT_GE(lines.size(), c.tail.size()) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines.mid(lines.size() - c.tail.size()), c.tail) << lines.join(" | ").toStdString();
        EXPECT_EQ(g_DeviceData.Parameters.ProductSerialNumber, "SN000001") << "the page keeps what it showed";
        ASSERT_TRUE(WaitForLinkClosed());
        radiotimeouts::NeverRunOut(Radio());
    }
}

// A write that stops names the section it stopped at and why.
TEST_F(Model4720KPage, AFailedWriteNamesTheSectionItStoppedAt)
{
    ASSERT_TRUE(EnterConfigModeAndRead());

    for (const char* key : {"00000006.0001.0005", "00000006.0010.0013", "00000006.0010.0014", "00000006.0010.0016"})
        language.texts[key] = QString::fromLatin1(key);
    // The write's settings: serial number, hardware version, channel count,
    // three channels, current channel, protocol, serial and air baud rates.
    const struct {
        const char* name;
        SimFault fault;
        int at;
        const char* line;
    } cases[] = {
        {"no answer to the channel count", SimFault::Silence, 3, "00000006.0001.0005"},
        {"the hardware version refused", SimFault::Refuse, 2, "00000006.0010.0013"},
        {"the channel count refused", SimFault::Refuse, 3, "00000006.0010.0014"},
        {"the air baud rate refused", SimFault::Refuse, 10, "00000006.0010.0016"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Radio().ClearFaults();
        const int at = static_cast<int>(Radio().Received().size()) + c.at;
        Radio().AddFault({c.fault, at, c.fault == SimFault::Silence ? INT_MAX : at, 0, {}});
        if (c.fault == SimFault::Silence) radiotimeouts::RunOutFrom(Radio(), at);
        // A refused setting waits its whole time-out for a line behind the
        // refusal: the program's own.
        if (c.fault == SimFault::Refuse) radiotimeouts::RealFrom(Radio(), at);
        Click(CUI4720KDialog::kWriteButton);
        ASSERT_TRUE(WaitForLine(StatusKeyWriteFailed())) << StatusLines().join(" | ").toStdString();
        EXPECT_EQ(StatusLines(), (QStringList{StatusKeyWriting(), c.line, StatusKeyWriteFailed()}));
        ASSERT_TRUE(WaitForLinkClosed());
        radiotimeouts::NeverRunOut(Radio());
    }
}

TEST_F(Model4720KPage, ALinkThatCannotOpenShowsThePendingActionsFailure)
{
    const struct {
        int button;
        const char* failure;
    } cases[] = {
        {CUI4720KDialog::kConnectButton, "00000006.0001.0031"},
        {CUI4720KDialog::kDisconnectButton, "00000006.0001.0032"},
        {CUI4720KDialog::kReadButton, "00000006.0001.0008"},
    };
    model->PortCombo()->setEditText(QString::fromStdString((home / "no-such-port").string()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        Click(c.button);
        EXPECT_TRUE(WaitForLine(c.failure)) << StatusLines().join(" | ").toStdString();
        ASSERT_TRUE(WaitForLinkClosed());
    }
    EXPECT_TRUE(Radio().Received().empty());
}

// A port that does not open is named on the status line with the reason,
// before the failure of the action that needed it.
TEST_F(Model4720KPage, APortThatDoesNotOpenIsNamedWithTheReason)
{
    language.texts["00000006.0009.0008"] = QStringLiteral("%1: no such device");
    language.texts["00000006.0009.0011"] = QStringLiteral("%1: not a serial port");
    home.Put("plain-file", "not a port");
    const struct {
        const char* name;
        std::string port;
        const char* reason;
    } cases[] = {
        {"mistyped", (home / "no-such-port").string(), ": no such device"},
        {"not a serial port", (home / "plain-file").string(), ": not a serial port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->PortCombo()->setEditText(QString::fromStdString(c.port));
        Click(CUI4720KDialog::kReadButton);
        ASSERT_TRUE(WaitForLine("00000006.0001.0008")) << StatusLines().join(" | ").toStdString();
        EXPECT_EQ(StatusLines(), (QStringList{"00000006.0001.0006", QString::fromStdString(c.port + c.reason),
                                              "00000006.0001.0008"}));
        ASSERT_TRUE(WaitForLinkClosed());
    }
    EXPECT_TRUE(Radio().Received().empty());
}

// A refused import names the line and what is wrong with it; an export to a
// name of the program's own files says why and leaves nothing on disk.
TEST_F(Model4720KPage, ARefusedFileSaysWhereAndWhatIsWrong)
{
    language.texts["00000006.0009.0001"] = QStringLiteral("line %1 (%2): no number");
    language.texts["00000006.0009.0003"] = QStringLiteral("line %1: channel %2 of %3");
    language.texts["00000006.0009.0007"] = QStringLiteral(".%1 is not written");
    const struct {
        const char* name;
        const char* content;  // null: export
        const char* file;
        const char* line;
    } cases[] = {
        {"a bad number on line 4", "Firmware NEW\nChannelSum 1\nChannel 0 433000000\nLinkRate fast\n", "bad.cfg",
         "line 4 (LinkRate): no number"},
        {"a current channel the file lacks", "ChannelSum 2\nCurrentChannel 2\n", "current.cfg", "line 2: channel 2 of 2"},
        {"not a parameter file", "nothing here\n", "noise.cfg", "00000006.0002.0002"},
        {"an export to a settings name", nullptr, "params.rini", ".rini is not written"},
    };
    g_DeviceData.Parameters.Firmware = "KEEP";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) home.Put(c.file, c.content);
        chosenPath = (home / c.file).string();
        Click(c.content ? CUI4720KDialog::kImportButton : CUI4720KDialog::kExportButton);
        ASSERT_TRUE(WaitFor([&] { return StatusLines().size() == 2; })) << StatusLines().join(" | ").toStdString();
        EXPECT_EQ(StatusLines().back(), QString::fromLatin1(c.line));
        EXPECT_EQ(g_DeviceData.Parameters.Firmware, "KEEP");
    }
    EXPECT_FALSE(std::filesystem::exists(home / "params.rini"));
}

TEST_F(Model4720KPage, MenuCommandsActLikeTheButtons)
{
    Controller().PostBroadcast(new CBRCAST(19, 3));
    ASSERT_TRUE(WaitForLine("00000006.0001.0023"));
    ASSERT_TRUE(WaitForLinkClosed());
    Controller().PostBroadcast(new CBRCAST(19, 5));
    ASSERT_TRUE(WaitForLine("00000006.0001.0007"));
    ASSERT_TRUE(WaitForLinkClosed());
    Controller().PostBroadcast(new CBRCAST(19, 4));
    ASSERT_TRUE(WaitForLine("00000006.0001.0030"));
    EXPECT_FALSE(Terminal().configMode);
}

TEST_F(Model4720KPage, ExportThenImportOfTheTerminalFile)
{
    Click(CUI4720KDialog::kConnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0023"));
    ASSERT_TRUE(WaitForLinkClosed());
    Click(CUI4720KDialog::kReadButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0007"));

    chosenPath = (home / "terminal.cfg").string();
    Click(CUI4720KDialog::kExportButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0015"));
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_EQ(chooserCalls[0].second, QStringLiteral("R250"));
    // The terminal's file: what the read put in the record.
    const std::string file = home.Get("terminal.cfg");
    EXPECT_EQ(file.rfind("Firmware ", 0), 0u) << file;
    EXPECT_NE(file.find("\nProtocolType 1\nLinkRate 3\nUartRate 5\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("ModelName"), std::string::npos);

    // The record changes; the file brings it back, and the pages show it.
    const DeviceParameters read = g_DeviceData.Parameters;
    g_DeviceData.Parameters.ChannelList.assign(7, ChannelEntry{});
    g_DeviceData.Parameters.ProtocolType = 2;
    g_DeviceData.Parameters.SubFirmware = "OTHER";
    Click(CUI4720KDialog::kImportButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0017"));
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList.size(), read.ChannelList.size());
    EXPECT_EQ(g_DeviceData.Parameters.ProtocolType, 1);
    EXPECT_EQ(g_DeviceData.Parameters.SubFirmware, read.SubFirmware);
    EXPECT_TRUE(WaitFor([&] {
        return Personality(CUIPersoalityDialog::kProtocolTypeCombo)->currentText() == QStringLiteral("TRANSPARENT");
    }));
}

TEST_F(Model4720KPage, WhileAReadRunsNoOtherActionStarts)
{
    Click(CUI4720KDialog::kConnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0023"));
    ASSERT_TRUE(WaitForLinkClosed());
    chosenPath = (home / "during-read.cfg").string();
    SlowLine();
    EventLog events(Controller());
    Click(CUI4720KDialog::kReadButton);
    QAbstractButton* ok = StatusOk();
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());

    // Leaving configuration mode would close the read's link under it, a
    // write would follow it with the pages' old values: every action, import
    // and export is refused while the read runs.
    for (int id : {CUI4720KDialog::kDisconnectButton, CUI4720KDialog::kConnectButton, CUI4720KDialog::kReadButton,
                   CUI4720KDialog::kWriteButton, CUI4720KDialog::kImportButton, CUI4720KDialog::kExportButton}) {
        SCOPED_TRACE(id);
        PressNow(id);
        EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kBusy)});
    }
    ASSERT_TRUE(WaitForLine("00000006.0001.0007")) << StatusLines().join(" | ").toStdString();
    EXPECT_EQ(g_DeviceData.Parameters.ProductSerialNumber, "SN000001");
    EXPECT_TRUE(Terminal().configMode);
    EXPECT_TRUE(chooserCalls.empty());
    // The refused write asked no page for its values: their answers would
    // start a write behind the read. (Once the read has closed its link: the
    // closing drops the events still queued, a marker posted meanwhile too.)
    ASSERT_TRUE(WaitForLinkClosed());
    ASSERT_TRUE(events.Settle(kDeadlineMs));
    EXPECT_EQ(events.Count(CUI4720KDialog::kCollectRequestEvent), 0);

    // Once it has ended, the next action is taken.
    Radio().ClearFaults();
    Radio().SetPacingBaud(0);
    Click(CUI4720KDialog::kDisconnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0030")) << StatusLines().join(" | ").toStdString();
    EXPECT_FALSE(Terminal().configMode);
}

TEST_F(Model4720KPage, EveryEndOfAnActionLetsTheNextStart)
{
    const QString radioPort = QString::fromStdString(Radio().Path());
    enum class Road { Answered, PortDoesNotOpen, LinkStillOpen, CablePulled };
    const struct {
        const char* name;
        Road road;
        const char* outcome;
    } cases[] = {
        {"answered", Road::Answered, "00000006.0001.0007"},
        {"a port that does not open", Road::PortDoesNotOpen, "00000006.0001.0008"},
        // The request closes the link instead of opening one.
        {"a link still open", Road::LinkStillOpen, "00000006.0001.0008"},
        {"cable pulled", Road::CablePulled, "00000006.0003.0001"},
    };
    chosenPath.clear();
    Click(CUI4720KDialog::kConnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0023"));
    ASSERT_TRUE(WaitForLinkClosed());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->PortCombo()->setEditText(c.road == Road::PortDoesNotOpen ? QString::fromStdString((home / "no-port").string())
                                                                         : radioPort);
        const std::size_t heard = Radio().Received().size();
        if (c.road == Road::LinkStillOpen) {
            // A link opened without any event, as another window might.
            std::string script = "OnDeviceConnected\x04\x04" + Radio().Path() + "\x04\x04" "115200";
            char* text = script.data();
            ASSERT_EQ(Controller().Execute(&text, nullptr, true), 1);
            ASSERT_EQ(Controller().IsConnected(), 1);
            // A link event that no action of the page waits for starts nothing.
            Controller().SendBroadcast(1, 1);
            ProcessPostedMessages();
            EXPECT_FALSE(model->Operation().Busy());
        }
        if (c.road == Road::CablePulled) Radio().HangUpAt(static_cast<int>(heard) + 2);
        Click(CUI4720KDialog::kReadButton);
        ASSERT_TRUE(WaitForLine(c.outcome)) << StatusLines().join(" | ").toStdString();
        EXPECT_FALSE(model->Operation().Busy());
        ASSERT_NE(StatusOk(), nullptr);
        EXPECT_TRUE(StatusOk()->isEnabled());
        if (c.road == Road::LinkStillOpen) {
            EXPECT_EQ(Radio().Received().size(), heard);
        }
        ASSERT_TRUE(WaitForLinkClosed());
        // The page takes the next press.
        const std::size_t calls = chooserCalls.size();
        Click(CUI4720KDialog::kExportButton);
        EXPECT_EQ(chooserCalls.size(), calls + 1);
        EXPECT_FALSE(Shows(kBusy));
    }
}

// After a hang-up the controller tells every window that the link is closed,
// and that word may come late: after the action the hang-up cut has ended and
// the operator has pressed the next one. It answers no link request of that
// action, which goes on with its own answer; so does the action after it.
TEST_F(Model4720KPage, ALateWordOfALostLinkIsNoAnswerToTheNextAction)
{
    Click(CUI4720KDialog::kConnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0023"));
    ASSERT_TRUE(WaitForLinkClosed());

    // Lock 2 holds the read's link request until the late word is in.
    ASSERT_TRUE(Controller().Lock(ProccessController::kLinkLock, -1));
    Click(CUI4720KDialog::kReadButton);
    Controller().SendBroadcast(CUI4720KDialog::kLinkResultEvent, 0);
    ProcessPostedMessages();
    EXPECT_TRUE(model->Operation().Busy());
    EXPECT_FALSE(Shows(StatusKeyReadFailed()));
    Controller().Unlock(ProccessController::kLinkLock);
    ASSERT_TRUE(WaitForLine(StatusKeyReadSucceeded())) << StatusLines().join(" | ").toStdString();
    ASSERT_TRUE(WaitForLinkClosed());

    Click(CUI4720KDialog::kDisconnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0030")) << StatusLines().join(" | ").toStdString();
    EXPECT_FALSE(Terminal().configMode);
}

// The port box starts with a port of this machine: the first listed one, or
// empty; a path the link last used stays even when it is not listed. The
// controller's default port "COM" names nothing here.
class Model4720KPortBox : public ModelPageRadio {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Start("edition-9", std::make_unique<TextRadioFamily>());
    }
    void TearDown() override
    {
        SetSerialPortLister({});
        ModelPageRadio::TearDown();
    }
    // Opens the page with these ports listed ("name:" each).
    QString OpenWithPorts(const std::u16string& listed)
    {
        SetSerialPortLister([listed](char16_t* out, int size) {
            const int n = std::min(static_cast<int>(listed.size()), size);
            std::copy(listed.begin(), listed.begin() + n, out);
            return n;
        });
        return OpenPage<CUI4720KDialog>()->PortCombo()->currentText();
    }
};

TEST_F(Model4720KPortBox, StartsWithAListedPortOrTheLastPathNeverAWindowsName)
{
    _DeviceUnit unit;
    Controller().GetDeviceUnit(&unit);
    ASSERT_EQ(std::u16string(unit.portName), u"COM");  // the controller's default
    EXPECT_EQ(OpenWithPorts(u"/dev/ttyS0:/dev/ttyUSB0:"), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(OpenWithPorts(u""), QString());

    // After a link over a path nobody lists, that path stays.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(OpenWithPorts(u"/dev/ttyS0:"), QString::fromStdString(Radio().Path()));
    EXPECT_EQ(OpenWithPorts(u"/dev/ttyS0:" + QString::fromStdString(Radio().Path()).toStdU16String() + u":"),
              QString::fromStdString(Radio().Path()));
}

// The port and baud rate of the page's last link are kept for the next
// start, whose port box offers them before any link of that run, a path no
// list holds included.
TEST_F(Model4720KPortBox, ThePortAndBaudRateOfTheLastLinkAreOfferedAtTheNextStart)
{
    const std::filesystem::path byId = home / "usb-terminal-if00";
    std::filesystem::create_symlink(Radio().Path(), byId);
    const QString typed = QString::fromStdString(byId.string());
    OpenWithPorts(u"/dev/ttyS0:");
    auto* terminal = static_cast<CUI4720KDialog*>(page.get());
    terminal->PortCombo()->setEditText(typed);
    terminal->BaudCombo()->setCurrentIndex(terminal->BaudCombo()->findText(QStringLiteral("9600")));
    Click(CUI4720KDialog::kConnectButton);
    ASSERT_TRUE(WaitForLine("00000006.0001.0023")) << StatusLines().join(" | ").toStdString();
    ASSERT_TRUE(WaitForLinkClosed());

    // The next start: a controller that has opened no link yet.
    FakeController fresh;
    GetWindowServices().controller = &fresh;
    EXPECT_EQ(OpenWithPorts(u"/dev/ttyS0:"), typed);
    EXPECT_EQ(static_cast<CUI4720KDialog*>(page.get())->BaudCombo()->currentText(), QStringLiteral("9600"));
    page.reset();
    CUIMessage::CloseOwnerWindows(nullptr);
    FlushDeferredDeletes();
    GetWindowServices().controller = &Controller();
}

}  // namespace
