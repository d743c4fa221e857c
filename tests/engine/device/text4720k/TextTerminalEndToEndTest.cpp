// The 4720K terminal end to end against the simulated terminal (see
// TextTerminalSession.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/device/text4720k/TextTerminalSession.h"

namespace {

using namespace textterminal;

// Drives scripts through Run against the simulated terminal that TextTerminalSession sets up,
// checking the events, the log and the lines the terminal received.
class TextTerminalEndToEnd : public TextTerminalSession {};

// The twelve query lines a read sends, in order. The last two end with CR alone, which the
// simulated radio also accepts. Later tests compare sent counts against this list's size.
const Lines kReadLines{"cfg_firm\r\n", "srev\r\n",      "cfg_sern\r\n", "cfg_hard\r\n",
                       "cfg_ch_n\r\n", "cfg_ch_cnt\r\n", "cfg_ch_00\r\n", "cfg_ch_01\r\n",
                       "cfg_ch_02\r\n", "cfg_prtl\r\n",  "cfg_sbau\r",   "cfg_baud\r"};

TEST_F(TextTerminalEndToEnd, EnterReadWriteQuit)
{
    // The current channel is set to 2 before entering, so the read's CurrentChannel of 2 must come
    // from the terminal rather than a default.
    TextRadioState state;
    state.currentChannel = 2;
    terminal_->SetState(state);

    // Entering sends only control and yields the single event 30=1.
    EXPECT_EQ(Run(EnterScript(), 30), (Lines{"30=1"}));
    EXPECT_TRUE(Logged("进入配置模式成功！"));

    // The read: one frame per section, the answers as the terminal gave them.
    EXPECT_EQ(Run(ReadScript(), 4),
              (Lines{"5:cfg_firm V1.05\r\nsrev S2.10\r\ncfg_sern SN000001\r\ncfg_hard H1.0\r\n",
                     "6:cfg_ch_n 02\r\ncfg_ch_cnt 03\r\nch_00 430.12500\r\nch_01 431.50000\r\nch_02 432.00000\r\n",
                     "8:cfg_prtl TRANSPARENT\r\ncfg_sbau 115200\r\ncfg_baud 9600\r\n", "4=1"}));

    // The pages decode the frames into the record.
    DeviceData record;
    // Decodes the three section frames of the read; each of the three parse results must be 1.
    EXPECT_EQ(DecodeRead(record), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(record.Parameters.Firmware, "V1.05");
    EXPECT_EQ(record.Parameters.SubFirmware, "S2.10");
    EXPECT_EQ(record.Parameters.ProductSerialNumber, "SN000001");
    EXPECT_EQ(record.Parameters.Hardware, "H1.0");
    EXPECT_EQ(record.Parameters.CurrentChannel, 2);
    ASSERT_EQ(record.Parameters.ChannelList.size(), 3u);
    EXPECT_EQ(record.Parameters.ChannelList[1].TxFrequency, 431500000u);
    EXPECT_EQ(record.Parameters.ProtocolType, 1);
    EXPECT_EQ(record.Parameters.UartRate, 5);
    EXPECT_EQ(record.Parameters.LinkRate, 3);

    // The write: cumulative acknowledgements, then the terminal holds the values.
    const std::string ack = "ACK OK\r\n";
    // Each section's frame holds every ACK of the write so far: 13 gets one, 11 two, 12 three, 10
    // four. Frequencies given in Hz reach the terminal as MHz with five decimals, e.g. 440125000
    // becomes 440.12500.
    EXPECT_EQ(Run(WriteScript("SN42", "H2.0", {"440125000", "441000000"}, 1, 2, 3, 4), 9),
              (Lines{"13:" + ack, "11:" + ack + ack, "12:" + ack + ack + ack, "10:" + ack + ack + ack + ack, "9=1"}));
    const TextRadioState written = terminal_->State();
    EXPECT_EQ(written.serialNumber, "SN42");
    EXPECT_EQ(written.hardware, "H2.0");
    EXPECT_EQ(written.channels, (Lines{"440.12500", "441.00000"}));
    EXPECT_EQ(written.currentChannel, 1);
    EXPECT_EQ(written.protocolType, 2);
    EXPECT_EQ(written.uartRate, 3);
    EXPECT_EQ(written.linkRate, 4);
    EXPECT_TRUE(written.configMode) << "configuration mode survives the port being closed and reopened";

    EXPECT_EQ(Run(QuitScript(), 31), (Lines{"31=1"}));
    EXPECT_TRUE(Logged("退出配置模式成功！"));
    EXPECT_FALSE(terminal_->State().configMode);

    // The whole conversation in order: control, the twelve queries, the nine write lines and
    // exitcnt. In the write lines the channel count comes before the channels, and the current
    // channel after them.
    Lines expected{"control\r\n"};
    expected.insert(expected.end(), kReadLines.begin(), kReadLines.end());
    for (const char* line : {"cfg_sern SN42\r\n", "cfg_hard H2.0\r\n", "cfg_ch_cnt 02\r\n", "cfg_ch_00 440.12500\r\n",
                             "cfg_ch_01 441.00000\r\n", "cfg_ch_n 01\r\n", "cfg_prtl 2\r\n", "cfg_sbau 3\r\n",
                             "cfg_baud 4\r\n", "exitcnt\r\n"})
        expected.push_back(line);
    EXPECT_EQ(Received(), expected);
}

TEST_F(TextTerminalEndToEnd, SplitAnswersReadTheSame)
{
    TextRadioState state;
    state.configMode = true;
    terminal_->SetState(state);
    // Every answer is cut into pieces from request 1 onward; frames and sent lines must match an
    // undivided read, so nothing is asked again.
    radio_->AddFault({SimFault::SplitBytes, 1, INT_MAX, 0, {}});
    const Lines events = Run(ReadScript(), 4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1], "6:cfg_ch_n 00\r\ncfg_ch_cnt 03\r\nch_00 430.12500\r\nch_01 431.50000\r\nch_02 432.00000\r\n");
    EXPECT_EQ(events[3], "4=1");
    EXPECT_EQ(Received(), kReadLines);
}

TEST_F(TextTerminalEndToEnd, NinetyNineChannelsArriveWholeInOneFrame)
{
    TextRadioState state;
    state.configMode = true;
    state.channels.clear();
    // 99 channels from 410.25000 up to 508.25000 (410 + 98).
    for (int i = 0; i < 99; ++i) state.channels.push_back(std::to_string(410 + i) + ".25000");
    terminal_->SetState(state);
    EXPECT_EQ(Run(ReadScript(), 4).back(), "4=1");

    // The channel section's frame text must exceed 1024 bytes, so the frame has to grow to hold
    // all 99 lines.
    const std::string text = events_.Copy(6);
    EXPECT_GT(text.size(), 1024u) << "more than the collecting frame's initial capacity";
    DeviceData record;
    // The copied text is parsed on its own; entry 98 must read 508250000 Hz and carry Index 98.
    protocol copy(reinterpret_cast<const unsigned char*>(text.data()), 0, static_cast<int>(text.size()), nullptr);
    model_->ParseReply(&copy, &record, 2);
    ASSERT_EQ(record.Parameters.ChannelList.size(), 99u);
    EXPECT_EQ(record.Parameters.ChannelList[0].TxFrequency, 410250000u);
    EXPECT_EQ(record.Parameters.ChannelList[98].TxFrequency, 508250000u);
    EXPECT_EQ(record.Parameters.ChannelList[98].Index, 98);
}

TEST_F(TextTerminalEndToEnd, LineNoiseAndStrayLinesNeverBecomeValues)
{
    struct Case {
        const char* name;
        FaultRule fault;
        // Defaults to the plain read's lines; only the cut-line case expects the firmware query
        // sent twice.
        Lines sent = kReadLines;
    };
    Lines firmwareAgain = kReadLines;
    firmwareAgain.insert(firmwareAgain.begin(), "cfg_firm\r\n");
    const Case cases[] = {
        {"bytes that cannot begin text before the firmware", {SimFault::Garbage, 1, 1, 0, Bytes{0xFF, 0x80, 0x7F}}},
        {"control bytes before the firmware", {SimFault::Garbage, 1, 1, 0, Bytes{0xFF, 0x00, 0x13}}},
        {"a zero byte before the channel count", {SimFault::Garbage, 6, 6, 0, Bytes{0x00}}},
        // Begun right behind the firmware: the firmware is in doubt and asked again.
        {"a line of the terminal's own begun before a command and ended after it", {SimFault::UnaskedCut, 1, 1, 0, {}},
         firmwareAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        radio_->ClearFaults();
        TextRadioState state;
        state.configMode = true;
        terminal_->SetState(state);
        const std::size_t before = radio_->Received().size();
        FaultRule fault = c.fault;   // requests count from the radio's start
        // Shifting by the lines already received turns the case's per-read request numbers into
        // the shared radio's running count.
        fault.first += static_cast<int>(before);
        fault.last += static_cast<int>(before);
        radio_->AddFault(fault);
        // Each case must still succeed, and with values the terminal holds, which
        // ExpectTerminalsOwnValues checks.
        EXPECT_EQ(Run(ReadScript(), 4).back(), "4=1");
        const Lines received = Received();
        EXPECT_EQ(Lines(received.begin() + static_cast<std::ptrdiff_t>(before), received.end()), c.sent);
        ExpectTerminalsOwnValues();
    }
}

// Failures end the command with its failure event and log text; the requests
// the terminal leaves unanswered get short time-outs, so that they stay fast.
class TextTerminalFailures : public TextTerminalEndToEnd {
protected:
    // Every failure test starts with the terminal already in configuration mode, so reads and
    // writes need no enter step.
    void SetUp() override
    {
        TextTerminalEndToEnd::SetUp();
        TextRadioState state;
        state.configMode = true;
        terminal_->SetState(state);
    }
};

TEST_F(TextTerminalFailures, SilentTerminalEndsTheReadAtTheStepInProgress)
{
    // From request 2 the terminal stays silent under a short time-out. The firmware query succeeds
    // and the second query fails, so the read ends with 5:null and 4=0.
    radio_->SilenceFrom(2);
    radiotimeouts::RunOutFrom(*radio_, 2);
    EXPECT_EQ(Run(ReadScript(), 4), (Lines{"5:null", "4=0"}));
    EXPECT_TRUE(Logged("获取子固件版本失败！"));
    EXPECT_EQ(Received(), (Lines{"cfg_firm\r\n", "srev\r\n"})) << "nothing is sent after the failed step";
}

TEST_F(TextTerminalFailures, APulledCableEndsTheCommandAsALostLink)
{
    // The third query finds the line hung up: the read ends as a lost link,
    // which the page names, not as a terminal that did not answer.
    radio_->HangUpAt(3);
    radiotimeouts::RunOutFrom(*radio_, 3);
    // The last event 4=3 rather than 4=0 tells a lost link apart from a terminal that stayed
    // silent.
    EXPECT_EQ(Run(ReadScript(), 4), (Lines{"5:reason 3", "4=3"}));
}

TEST_F(TextTerminalFailures, AnAnswerOfAnotherFormFailsItsStep)
{
    // The option lists of the edition, as a package gives them.
    const ModelCapabilities saved = g_DeviceData.Capabilities;
    // These shared lists drive the decoding; the saved copy is put back at the end for later
    // tests.
    g_DeviceData.Capabilities.ProtocolTypeAllowed = {{u"TRANSPARENT", u"", 0x10001}, {u"PACKET", u"", 0x20002}};
    g_DeviceData.Capabilities.UartRateDefinitions = {{u"9600", u"", 0x10000}, {u"115200", u"", 0x50000}};
    g_DeviceData.Capabilities.LinkRateDefinitions = {{u"9600", u"", 0x30000}, {u"19200", u"", 0x40000}};
    struct Case {
        const char* name;
        int request;   // answered "ERR" (the terminal's refusal) instead; 0: no fault
        Lines last;    // the last two events
        const char* log;
    };
    const Case cases[] = {
        {"the terminal's own answers", 0, {"8:cfg_prtl TRANSPARENT\r\ncfg_sbau 115200\r\ncfg_baud 9600\r\n", "4=1"}, nullptr},
        {"current channel", 5, {"6:reason 4", "4=0"}, "获取获取当前频道号失败！"},
        {"channel count", 6, {"6:reason 4", "4=0"}, "获取通道数失败！"},
        {"protocol type", 10, {"8:reason 4", "4=0"}, "获取协议类型失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        radio_->ClearFaults();
        const std::size_t before = radio_->Received().size();
        const int at = c.request + static_cast<int>(before);   // requests count from the radio's start
        if (c.request) {
            // The reason 4 lands in the section holding the request: requests 5 and 6 fall in
            // section 6, request 10 in section 8. Exactly c.request lines must be sent.
            radio_->AddFault({SimFault::BadCheck, at, at, 0, {}});
            radiotimeouts::RunOutFrom(*radio_, at);
        } else {
            // With no fault no time-out runs out, so the clean case cannot fail on timing.
            radiotimeouts::NeverRunOut(*radio_);
        }
        const Lines events = Run(ReadScript(), 4);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(Lines(events.end() - 2, events.end()), c.last);
        if (c.log) {
            EXPECT_TRUE(Logged(c.log));
        }
        if (c.request) {
            EXPECT_EQ(radio_->Received().size() - before, static_cast<std::size_t>(c.request))
                << "nothing is sent after the failed step";
        }
    }
    g_DeviceData.Capabilities = saved;
}

TEST_F(TextTerminalFailures, WrongAnswerFailsConfigurationMode)
{
    // Request 1 is control itself, so its wrong answer fails the enter with 30=0.
    radio_->AddFault({SimFault::BadCheck, 1, 1, 0, {}});
    radiotimeouts::RunOutFrom(*radio_, 1);
    EXPECT_EQ(Run(EnterScript(), 30), (Lines{"30=0"}));
    EXPECT_TRUE(Logged("进入配置模式失败！"));
}

TEST_F(TextTerminalFailures, WrongAnswerToASettingFailsItsSection)
{
    // Request 2 of this write is cfg_hard, so section 13 fails with reason 7 and nothing after
    // cfg_hard is sent.
    radio_->AddFault({SimFault::BadCheck, 2, 2, 0, {}});
    radiotimeouts::RunOutFrom(*radio_, 2);
    // The simulated terminal's wrong answer is its refusal "ERR".
    EXPECT_EQ(Run(WriteScript("SN1", "H1", {}, 0, 1, 1, 1), 9), (Lines{"13:reason 7", "9=0"}));
    EXPECT_TRUE(Logged("设置硬件版本失败！"));
    EXPECT_EQ(Received(), (Lines{"cfg_sern SN1\r\n", "cfg_hard H1\r\n"}));
}

TEST_F(TextTerminalFailures, LateAnswerFailsTheStepAndDoesNotDisturbTheNextCommand)
{
    // The channel count's answer comes once the program has given up on it:
    // with the next command's request.
    radio_->AddFault({SimFault::Overtaken, 3, 3, 0, {}});
    radiotimeouts::RunOutFrom(*radio_, 3);
    const std::string ack = "ACK OK\r\n";
    // Section 13 keeps its ACK; the channel-count step gets no answer in time, so section 11
    // reports null.
    EXPECT_EQ(Run(WriteScript("SN1", "H1", {"430000000"}, 0, 1, 1, 1), 9), (Lines{"13:" + ack, "11:null", "9=0"}));
    EXPECT_TRUE(Logged("设置通道数失败！"));
    EXPECT_EQ(Received(), (Lines{"cfg_sern SN1\r\n", "cfg_hard H1\r\n", "cfg_ch_cnt 01\r\n"}));

    // The late "ACK OK" reaches the next command's link ahead of the quit's
    // own answer, while the quit waits; it takes only its own.
    radiotimeouts::NeverRunOut(*radio_);
    EXPECT_EQ(Run(QuitScript(), 31), (Lines{"31=1"}));
    EXPECT_FALSE(terminal_->State().configMode);
}

TEST_F(TextTerminalEndToEnd, ShutdownOfTheTextEditionQuitsConfigurationMode)
{
    OpenLink();
    // After this the controller holds no connection, yet the shutdown below must still reach the
    // terminal with exitcnt.
    ASSERT_EQ(controller_->Disconnect(nullptr, nullptr), 0);
    TextRadioState state;
    state.configMode = true;
    terminal_->SetState(state);

    // The program's shutdown order: the controller ends the link's work, then
    // the data model goes first while the controller still runs.
    controller_->BeginShutdown();
    // The controller's units of work must finish before the model is destroyed. Only then is
    // exitcnt expected in the received lines.
    ASSERT_TRUE(WaitForUnitsOfWork(kGenerousMs));
    model_.reset();
    EXPECT_EQ(Received(), (Lines{"exitcnt\r\n"}));
    EXPECT_TRUE(Logged("退出配置模式成功！"));
    EXPECT_FALSE(terminal_->State().configMode);
    EXPECT_EQ(controller_->IsConnected(), 0);
    EXPECT_TRUE(events_.Take().empty()) << "the shutdown exchange reports nothing";
}

TEST_F(TextTerminalEndToEnd, RealTimeReadThenSilentTerminal)
{
    // Clearing the arrival hook and using scale 1.0 keeps real time-outs. Silencing from request
    // 13 silences control, the first line after the twelve queries, so entering fails.
    radio_->SetArrivalHook({});
    SetTimeoutScale(1.0);   // the terminal's own time-outs
    TextRadioState state;
    state.configMode = true;
    terminal_->SetState(state);
    EXPECT_EQ(Run(ReadScript(), 4).back(), "4=1");
    radio_->SilenceFrom(static_cast<int>(kReadLines.size()) + 1);
    EXPECT_EQ(Run(EnterScript(), 30), (Lines{"30=0"}));
    EXPECT_TRUE(Logged("进入配置模式失败！"));
}

// Turns text into the byte vector a FaultRule carries for the lines it inserts.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Lines the terminal sends beside its answers never become values: what is
// in doubt is asked again, and the read gets the terminal's own values.
TEST_F(TextTerminalFailures, LinesBesideTheAnswersNeverBecomeValues)
{
    struct Case {
        const char* name;
        FaultRule fault;   // requests counted from the read's first
        bool askedAgain;
    };
    // Echoes and blank lines are skipped without asking again. A repeat, a status line, or a
    // 5000-byte run with no line end puts an answer in doubt, so more than twelve lines go out.
    const Case cases[] = {
        {"every command echoed before its answer", {SimFault::Echo, 1, INT_MAX, 0, {}}, false},
        {"the firmware repeated right before the sub-firmware", {SimFault::Repeat, 2, 2, 0, {}}, true},
        {"a repeated channel right before the next one", {SimFault::Repeat, 9, 9, 0, {}}, true},
        {"a status line of its own right before the hardware version", {SimFault::Garbage, 4, 4, 0, Text("EVT\r\n")},
         true},
        {"a run longer than the receive buffer without a line end",
         {SimFault::Garbage, 1, 1, 0, Bytes(5000, 'x')}, true},
        {"empty lines and lines of blanks", {SimFault::Garbage, 3, 3, 0, Text("\r\n \t \r\n")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        radio_->ClearFaults();
        const std::size_t before = radio_->Received().size();
        // Unlike radio_->AddFault above, the fault's request numbers here count from this read's
        // first request.
        AddFaultFromNow(c.fault);
        EXPECT_EQ(Run(ReadScript(), 4).back(), "4=1");
        ExpectTerminalsOwnValues();
        const std::size_t sent = radio_->Received().size() - before;
        if (c.askedAgain) {
            EXPECT_GT(sent, kReadLines.size());
        } else {
            EXPECT_EQ(sent, kReadLines.size());
        }
    }
}

TEST_F(TextTerminalFailures, ATerminalThatKeepsSendingLinesOfItsOwnFailsTheReadAndDeliversNoValue)
{
    // A status line goes ahead of every answer. The firmware is asked twice, then the read gives
    // up with reason 5 and 4=5 after at most eight lines.
    radio_->AddFault({SimFault::Garbage, 1, INT_MAX, 0, Text("EVT\r\n")});
    EXPECT_EQ(Run(ReadScript(), 4), (Lines{"5:reason 5", "4=5"}));
    const Lines sent = Received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "cfg_firm\r\n"), 2) << "asked again once";
    EXPECT_LE(sent.size(), 8u) << "no query beyond the identification";
}

TEST_F(TextTerminalFailures, ARefusalIsNeverAValue)
{
    struct Case {
        const char* name;
        bool refused;           // the terminal refuses the firmware query
        std::string firmware;   // what the terminal holds as its firmware
    };
    // In the second case the terminal really holds " Error " and answers it normally. The program
    // still takes it as a refusal, so both cases fail the same way.
    const Case cases[] = {
        {"ERROR in place of the firmware", true, "V1.05"},
        {"a refusal in another case with blanks around", false, " Error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        radio_->ClearFaults();
        TextRadioState state;
        state.configMode = true;
        state.firmware = c.firmware;
        terminal_->SetState(state);
        const std::size_t before = radio_->Received().size();
        if (c.refused) AddFaultFromNow({SimFault::Refuse, 1, 1, 0, {}});
        EXPECT_EQ(Run(ReadScript(), 4), (Lines{"5:reason 4", "4=0"}));
        EXPECT_TRUE(Logged("获取固件版本失败！"));
        EXPECT_EQ(radio_->Received().size() - before, 1u) << "a refusal is not asked again";
    }
}

TEST_F(TextTerminalFailures, ARepeatedOkNeverHidesTheRefusalOfASetting)
{
    // The protocol-type setting (request 5) is refused, but the OK before it
    // comes again first. Asked again, the refusal waits a whole time-out for
    // a line behind it: the program's own.
    radio_->AddFault({SimFault::Repeat, 5, 5, 0, {}});
    // Real time-outs from the first request let the repeated refusal wait its whole time-out for
    // any line behind it.
    radiotimeouts::RealFrom(*radio_, 1);
    const std::string ack = "ACK OK\r\n";
    // Protocol type 9 is the refused value: section 10 reports reason 7 and the terminal keeps
    // protocolType 1, although a repeated ACK OK arrived first.
    EXPECT_EQ(Run(WriteScript("SN1", "H1", {}, 0, 9, 1, 1), 9),
              (Lines{"13:" + ack, "11:" + ack + ack, "12:" + ack + ack + ack, "10:reason 7", "9=0"}));
    EXPECT_TRUE(Logged("设置协议类型失败！"));
    EXPECT_EQ(terminal_->State().protocolType, 1);
    const Lines sent = Received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "cfg_prtl 9\r\n"), 2) << "asked again once";
}

TEST_F(TextTerminalEndToEnd, FreeTextsReadBackWhole)
{
    TextRadioState state;
    state.configMode = true;
    // The trailing tab must be trimmed on read back, while the blanks inside the serial number and
    // hardware are kept.
    state.subFirmware = "S2.10\t";
    terminal_->SetState(state);
    // Every command is echoed before its answer, through both the write and the read that follows.
    radio_->AddFault({SimFault::Echo, 1, INT_MAX, 0, {}});
    EXPECT_EQ(Run(WriteScript("KT 12 34", "H 2", {"430125000"}, 0, 1, 5, 3), 9).back(), "9=1");
    EXPECT_EQ(terminal_->State().serialNumber, "KT 12 34");
    EXPECT_EQ(Run(ReadScript(), 4).back(), "4=1");
    DeviceData record;
    DecodeRead(record);
    EXPECT_EQ(record.Parameters.ProductSerialNumber, "KT 12 34");
    EXPECT_EQ(record.Parameters.Hardware, "H 2");
    EXPECT_EQ(record.Parameters.SubFirmware, "S2.10") << "white space around a value is no part of it";
}

TEST_F(TextTerminalEndToEnd, MoreChannelsThanTheEditionTakesAreBeyondItsLimit)
{
    const ModelCapabilities saved = g_DeviceData.Capabilities;
    // Limits the edition to 16 channels; both 17 and 100 exceed it, so the read stops after the
    // count query.
    g_DeviceData.Capabilities.ChannelSizeDefinitions = {{u"16", u"", 0}};
    for (std::size_t channels : {17u, 100u}) {
        SCOPED_TRACE(channels);
        TextRadioState state;
        state.configMode = true;
        state.channels.assign(channels, "430.00000");
        terminal_->SetState(state);
        const Lines events = Run(ReadScript(), 4);
        EXPECT_EQ(events, (Lines{"6:reason 6", "4=0"})) << "nothing of a read that failed is delivered";
        EXPECT_EQ(Received().back(), "cfg_ch_cnt\r\n") << "no channel is queried";
    }
    // Restores the shared capabilities for later tests.
    g_DeviceData.Capabilities = saved;
}

} // namespace
