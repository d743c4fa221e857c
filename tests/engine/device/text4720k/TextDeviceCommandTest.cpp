// The 4720K device commands against a scripted controller: the lines sent,
// the events reported, the lock and the closing of the link.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/serial/Log.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "engine/device/text4720k/FakeController.h"
#include "engine/device/text4720k/RecordingUnit.h"

namespace {

using Lines = std::vector<std::string>;
// Separators of the command script. kItem joins the script's items and kValue joins the values
// inside one item, as Script and WriteScript use them.
const std::string kItem("\x04\x04", 2);
const std::string kValue("\x17\x17", 2);

// Joins the items with kItem and adds no leading separator, so the first item is the command name
// that Run cuts out.
std::string Script(const std::vector<std::string>& items)
{
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : kItem) + item;
    return s;
}

// The write script as the 4720K page builds it.
std::string WriteScript(const std::string& serial, const std::string& hardware,
                        const std::vector<std::string>& frequencies, const std::string& current,
                        const std::vector<std::string>& personality)
{
    // The channel item carries the number of frequencies before the frequencies themselves. Each
    // frequency is followed by kValue, so the list also ends with a separator.
    std::string channels = "OnSetChannelList" + kValue + std::to_string(frequencies.size()) + kValue;
    for (const std::string& f : frequencies) channels += f + kValue;
    // The bare numbers between the named items are the section codes the write reports its events
    // under, which the write test expects as 13, 11, 12 and 10 in that order.
    return Script({"OnWriteAll_QV_KT4720K", "OnSetBaseInfo" + kValue + serial + kValue + hardware, "13", channels,
                   "11", "OnSetCurrentChannel" + kValue + current, "12",
                   "OnSetPersonality" + kValue + personality[0] + kValue + personality[1] + kValue + personality[2],
                   "10"});
}

// Each test gets a fresh controller, which the data model reaches through slot. Every logged text
// is collected so that outcomes can be checked against the log.
class TextDeviceCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so TearDown clears it before the fixture goes away.
        SetLogSink([this](const std::string&, const std::string& text) { log.push_back(text); });
    }
    void TearDown() override { SetLogSink({}); }

    std::intptr_t Run(const std::string& script, IThreadAffair* unit)
    {
        // The command name is the text before the first item separator, or the whole script when
        // there is no separator.
        const std::string name = script.substr(0, script.find(kItem));
        return model.ExecuteCommand(unit, script.c_str(), 0, name.c_str());
    }
    void Answer(const std::vector<const char*>& answers)
    {
        for (const char* a : answers) {
            // A null entry queues an empty optional, which stands for a line that gets no reply.
            if (a) controller.replies.push_back(std::string(a));
            else controller.replies.push_back(std::nullopt);
        }
    }
    bool Logged(const std::string& text) const
    {
        for (const std::string& l : log) {
            if (l == text) return true;
        }
        return false;
    }

    FakeTextController controller;
    IController* slot = &controller;
    DataModel model{&slot};
    std::vector<std::string> log;
};

// Twelve queued replies answer the twelve queries in order. Each section's frame repeats every
// query word in front of its answer, and the current channel answer "cur_ch = 02" is delivered as
// its third word only.
TEST_F(TextDeviceCommands, ReadSendsEveryQueryAndDeliversOneFramePerSection)
{
    Answer({"V1.05\r\n", "S2\r\n", "SN9\r\n", "H1\r\n", "cur_ch = 02\r\n", "03\r\n", "ch_00 430.12500\r\n",
            "ch_01 431.00000\r\n", "ch_02 432.50000\r\n", "PACKET\r\n", "115200\r\n", "9600\r\n"});
    RecordingUnit unit(4);
    Run(Script({"OnReadAll_QV_KT4720K", "5", "6", "8"}), &unit);

    // The baud queries end with a bare carriage return, and a count of 03 leads to exactly three
    // channel queries, 00 to 02.
    EXPECT_EQ(controller.Lines(), (Lines{"cfg_firm\r\n", "srev\r\n", "cfg_sern\r\n", "cfg_hard\r\n", "cfg_ch_n\r\n",
                                         "cfg_ch_cnt\r\n", "cfg_ch_00\r\n", "cfg_ch_01\r\n", "cfg_ch_02\r\n",
                                         "cfg_prtl\r\n", "cfg_sbau\r", "cfg_baud\r"}));
    EXPECT_EQ(unit.Events(),
              (Lines{"5:cfg_firm V1.05\r\nsrev S2\r\ncfg_sern SN9\r\ncfg_hard H1\r\n",
                     "6:cfg_ch_n 02\r\ncfg_ch_cnt 03\r\nch_00 430.12500\r\nch_01 431.00000\r\nch_02 432.50000\r\n",
                     "8:cfg_prtl PACKET\r\ncfg_sbau 115200\r\ncfg_baud 9600\r\n", "4=1"}));
    // The link is locked once around the whole read and disconnected afterwards. The failing read
    // below shows the same three calls.
    EXPECT_EQ(controller.calls, (Lines{"lock 1", "unlock 1", "disconnect"}));
}

TEST_F(TextDeviceCommands, ReadFailingOnAStepReportsNullAndStops)
{
    // Only the first query is answered. The second gets no reply, so the identification section
    // fails and no later query is sent.
    Answer({"V1.05\r\n", nullptr});
    RecordingUnit unit(4);
    // A failed run returns -1. The section reports null and the final report is 0.
    EXPECT_EQ(Run(Script({"OnReadAll_QV_KT4720K", "5", "6", "8"}), &unit), -1);
    EXPECT_EQ(controller.Lines(), (Lines{"cfg_firm\r\n", "srev\r\n"}));
    EXPECT_EQ(unit.Events(), (Lines{"5:null", "4=0"}));
    EXPECT_TRUE(Logged("获取子固件版本失败！"));
    EXPECT_EQ(controller.calls, (Lines{"lock 1", "unlock 1", "disconnect"}));
}

// The identification answered before the channel section failed may have
// been a line of the terminal's own: none of it is delivered.
TEST_F(TextDeviceCommands, ReadFailingInTheChannelSectionReportsItsCodeAndDeliversNothingOfItsPass)
{
    // The four identification answers all came, yet only the failing channel section is reported,
    // and it is reported as null, because a failed read delivers no section of its pass.
    Answer({"a\r\n", "b\r\n", "c\r\n", "d\r\n", "cur_ch = 00\r\n", "02\r\n", "ch_00 430.00000\r\n", nullptr});
    RecordingUnit unit(4);
    Run(Script({"OnReadAll_QV_KT4720K", "5", "6", "8"}), &unit);
    // The count of 02 led to cfg_ch_01, and that query got no answer.
    EXPECT_EQ(controller.Lines().back(), "cfg_ch_01\r\n");
    EXPECT_EQ(unit.Events(), (Lines{"6:null", "4=0"}));
    EXPECT_TRUE(Logged("获取发射通道参数失败！"));
}

struct CountCase {
    const char* answer;
    const char16_t* channelSize;   // the edition's channel list; null: none named
    int queries;                   // channel queries sent
    const char* reason;            // the channel section's report when the count is refused; null: read
};

class TextReadChannelCount : public TextDeviceCommands, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TextReadChannelCount, OnlyCountsTheEditionTakesAreQueried)
{
    // Capabilities are global, so they are saved here and restored at the end for the tests that
    // follow.
    const ModelCapabilities saved = g_DeviceData.Capabilities;
    g_DeviceData.Capabilities.ChannelSizeDefinitions.clear();
    if (GetParam().channelSize) g_DeviceData.Capabilities.ChannelSizeDefinitions = {{GetParam().channelSize, u"", 0}};
    // Answers are keyed by line rather than queued, so a read that starts again from the beginning
    // gets the same answers a second time.
    controller.answers = {{"cfg_firm\r\n", "a\r\n"},         {"srev\r\n", "b\r\n"},
                          {"cfg_sern\r\n", "c\r\n"},         {"cfg_hard\r\n", "d\r\n"},
                          {"cfg_ch_n\r\n", "x y 00\r\n"},    {"cfg_ch_cnt\r\n", GetParam().answer},
                          {"cfg_prtl\r\n", "P\r\n"},         {"cfg_sbau\r", "1\r\n"},
                          {"cfg_baud\r", "2\r\n"}};
    // Only the channel lines the count should reach are answered, so a query beyond them would go
    // unanswered.
    for (int i = 0; i < GetParam().queries; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "cfg_ch_%02d\r\n", i);
        controller.answers[line] = "ch_" + std::to_string(i) + " 430\r\n";
    }
    RecordingUnit unit(4);
    Run(Script({"OnReadAll_QV_KT4720K", "5", "6", "8"}), &unit);
    if (GetParam().reason) {
        // A read that fails delivers nothing of its pass. One of another form
        // puts the whole read in doubt and is asked again.
        const bool overLimit = std::string(GetParam().reason) == "6:reason 6";
        EXPECT_EQ(unit.Events(), (Lines{GetParam().reason, "4=0"}));
        EXPECT_EQ(controller.Lines().back(), "cfg_ch_cnt\r\n") << "no channel is queried";
        // Six lines reach the count. A count of another form makes the whole read run once more,
        // giving 12 lines, while a count beyond the limit fails after the first 6.
        EXPECT_EQ(controller.Lines().size(), overLimit ? 6u : 12u) << "only a count of another form is asked again";
        EXPECT_TRUE(Logged("获取通道数失败！"));
    } else {
        // Nine fixed queries plus one per channel. "03 channels" is read as 3 with its trailing
        // word ignored, while "03x" is refused as reason 4.
        EXPECT_EQ(controller.Lines().size(), 9u + static_cast<unsigned>(GetParam().queries));
        EXPECT_EQ(unit.Events().back(), "4=1");
    }
    g_DeviceData.Capabilities = saved;
}

// A count of another form is asked again once (the whole read), then fails
// as an answer that cannot be used; a count beyond the edition's list fails at
// once as beyond the limit.
INSTANTIATE_TEST_SUITE_P(Cases, TextReadChannelCount,
                         ::testing::Values(CountCase{"00\r\n", nullptr, 0, nullptr},
                                           CountCase{"99\r\n", nullptr, 99, nullptr},
                                           CountCase{"03 channels\r\n", nullptr, 3, nullptr},
                                           CountCase{"16\r\n", u"16", 16, nullptr},
                                           CountCase{"17\r\n", u"16", 0, "6:reason 6"},
                                           CountCase{"100\r\n", u"16", 0, "6:reason 6"},
                                           CountCase{"100\r\n", nullptr, 0, "6:reason 6"},
                                           CountCase{"-3\r\n", nullptr, 0, "6:reason 4"},
                                           CountCase{"none\r\n", nullptr, 0, "6:reason 4"},
                                           CountCase{"\r\n", nullptr, 0, "6:reason 4"},
                                           CountCase{"03x\r\n", nullptr, 0, "6:reason 4"}));

TEST_F(TextDeviceCommands, AnswersOfAnotherFormAreAskedAgainThenFailTheirStepInsteadOfBeingStored)
{
    const ModelCapabilities saved = g_DeviceData.Capabilities;
    // Each list names the only option of its kind, matching the terminal's answers below. Changing
    // one of those answers to anything else leaves it matching no option.
    g_DeviceData.Capabilities.ProtocolTypeAllowed = {{u"PACKET", u"", 0x20002}};
    g_DeviceData.Capabilities.UartRateDefinitions = {{u"115200", u"", 0x50000}};
    g_DeviceData.Capabilities.LinkRateDefinitions = {{u"9600", u"", 0x30000}};
    const std::map<std::string, std::string> terminal{
        {"cfg_firm\r\n", "a\r\n"},  {"srev\r\n", "b\r\n"},          {"cfg_sern\r\n", "c\r\n"},
        {"cfg_hard\r\n", "d\r\n"},  {"cfg_ch_n\r\n", "cur_ch = 01\r\n"}, {"cfg_ch_cnt\r\n", "01\r\n"},
        {"cfg_ch_00\r\n", "ch_00 430.125\r\n"}, {"cfg_prtl\r\n", "PACKET\r\n"}, {"cfg_sbau\r", "115200\r\n"},
        {"cfg_baud\r", "9600\r\n"}};
    struct Case {
        const char* name;
        std::map<std::string, std::string> changed;   // answers that differ from the terminal's above
        const char* failure;                           // null: the read succeeds
        std::size_t sent;   // lines sent in all: a read in doubt is asked again from the start once
        Lines events;
    };
    const std::string base = "5:cfg_firm a\r\nsrev b\r\ncfg_sern c\r\ncfg_hard d\r\n";
    const Case cases[] = {
        {"every answer of its form", {}, nullptr, 10,
         {base, "6:cfg_ch_n 01\r\ncfg_ch_cnt 01\r\nch_00 430.125\r\n",
          "8:cfg_prtl PACKET\r\ncfg_sbau 115200\r\ncfg_baud 9600\r\n", "4=1"}},
        {"a current channel without its third word", {{"cfg_ch_n\r\n", "02\r\n"}}, "获取获取当前频道号失败！", 10,
         {"6:reason 4", "4=0"}},
        {"a current channel that is no number", {{"cfg_ch_n\r\n", "cur_ch = x2\r\n"}}, "获取获取当前频道号失败！", 10,
         {"6:reason 4", "4=0"}},
        {"another channel's answer", {{"cfg_ch_cnt\r\n", "02\r\n"}, {"cfg_ch_01\r\n", "ch_00 430.125\r\n"}},
         "获取发射通道参数失败！", 16, {"6:reason 4", "4=0"}},
        {"a channel without its frequency", {{"cfg_ch_00\r\n", "ch_00\r\n"}}, "获取发射通道参数失败！", 14,
         {"6:reason 4", "4=0"}},
        {"a protocol type of no option", {{"cfg_prtl\r\n", "ready\r\n"}}, "获取协议类型失败！", 16,
         {"8:reason 4", "4=0"}},
        {"an air baud rate of no option", {{"cfg_baud\r", "4800\r\n"}}, "获取空中波特率失败！", 20,
         {"8:reason 4", "4=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the sent lines, the answers and the log. It also marks the controller
        // connected again, because every run ends by disconnecting.
        controller.sent.clear();
        controller.connected = 1;
        controller.answers = terminal;
        for (const auto& [line, answer] : c.changed) controller.answers[line] = answer;
        log.clear();
        RecordingUnit unit(4);
        Run(Script({"OnReadAll_QV_KT4720K", "5", "6", "8"}), &unit);
        EXPECT_EQ(controller.sent.size(), c.sent);
        EXPECT_EQ(unit.Events(), c.events);
        if (c.failure) {
            EXPECT_TRUE(Logged(c.failure));
        }
    }
    g_DeviceData.Capabilities = saved;
}

TEST_F(TextDeviceCommands, WriteSendsEachSectionAndAcknowledgesCumulatively)
{
    // Nine acknowledgements, one for each setting line below.
    for (int i = 0; i < 9; ++i) controller.replies.push_back(std::string("ACK OK\r\n"));
    RecordingUnit unit(9);
    Run(WriteScript("SN7", "H2", {"430125000", "431500000"}, "1", {"2", "5", "3"}), &unit);
    EXPECT_EQ(controller.Lines(),
              (Lines{"cfg_sern SN7\r\n", "cfg_hard H2\r\n", "cfg_ch_cnt 02\r\n", "cfg_ch_00 430.12500\r\n",
                     "cfg_ch_01 431.50000\r\n", "cfg_ch_n 01\r\n", "cfg_prtl 2\r\n", "cfg_sbau 5\r\n",
                     "cfg_baud 3\r\n"}));
    const std::string ack = "ACK OK\r\n";
    // The events grow by one acknowledgement per section: the 13 section holds one and the 10
    // section holds four.
    EXPECT_EQ(unit.Events(), (Lines{"13:" + ack, "11:" + ack + ack, "12:" + ack + ack + ack,
                                    "10:" + ack + ack + ack + ack, "9=1"}));
    EXPECT_EQ(controller.calls, (Lines{"lock 1", "unlock 1", "disconnect"}));
    // Every setting line awaits a head of OK.
    for (const auto& s : controller.sent) EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.attributes.head)), "OK");
}

TEST_F(TextDeviceCommands, WriteFailingOnProtocolTypeKeepsEarlierSections)
{
    // With no frequencies, four replies cover the serial, hardware, count and current-channel
    // lines. The fifth reply, for cfg_prtl, is empty, so that step fails.
    for (int i = 0; i < 4; ++i) controller.replies.push_back(std::string("OK\r\n"));
    controller.replies.push_back(std::nullopt);
    RecordingUnit unit(9);
    EXPECT_EQ(Run(WriteScript("S", "H", {}, "0", {"2", "5", "3"}), &unit), -1);
    EXPECT_EQ(controller.Lines(), (Lines{"cfg_sern S\r\n", "cfg_hard H\r\n", "cfg_ch_cnt 00\r\n", "cfg_ch_n 00\r\n",
                                         "cfg_prtl 2\r\n"}));
    const std::string ack = "ACK OK\r\n";
    // Sections written before the failure keep their events, and only the 10 section reports null.
    EXPECT_EQ(unit.Events(), (Lines{"13:" + ack, "11:" + ack + ack, "12:" + ack + ack + ack, "10:null", "9=0"}));
    EXPECT_TRUE(Logged("设置协议类型失败！"));
}

struct RefusedValueCase {
    const char* name;
    std::string serial;
};

class TextWriteRefusedValue : public TextDeviceCommands, public ::testing::WithParamInterface<RefusedValueCase> {};

TEST_P(TextWriteRefusedValue, LineIsNotSentAndTheStepFails)
{
    for (int i = 0; i < 9; ++i) controller.replies.push_back(std::string("OK\r\n"));
    RecordingUnit unit(9);
    Run(WriteScript(GetParam().serial, "H", {}, "0", {"1", "1", "1"}), &unit);
    // The refused value never reaches the line, neither one too long for the setting capacity nor
    // one holding a line break that would split the line. The first section fails without anything
    // being sent.
    EXPECT_TRUE(controller.sent.empty());
    EXPECT_EQ(unit.Events(), (Lines{"13:null", "9=0"}));
    EXPECT_TRUE(Logged("设置序列号失败！"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextWriteRefusedValue,
                         ::testing::Values(RefusedValueCase{"TooLongForTheLine", std::string(250, 'x')},
                                           RefusedValueCase{"LineBreakInside", "SN1\r\ncfg_ch_cnt 00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextDeviceCommands, ConfigurationModeLogsItsOutcome)
{
    // Entering gets its expected answer. The quit line gets no reply, so quitting fails and logs
    // its failure.
    Answer({"into config\r\n", nullptr});
    RecordingUnit enter(30);
    Run(Script({"OnEnterConfigMode_QV_KT4720K", "30"}), &enter);
    EXPECT_EQ(enter.Events(), (Lines{"30=1"}));
    EXPECT_TRUE(Logged("进入配置模式成功！"));

    // The enter run disconnected the link, so it is marked connected again before the quit.
    controller.connected = 1;
    RecordingUnit quit(31);
    EXPECT_EQ(Run(Script({"OnQuitConfigMode_QV_KT4720K", "31"}), &quit), -1);
    EXPECT_EQ(quit.Events(), (Lines{"31=0"}));
    EXPECT_TRUE(Logged("退出配置模式失败！"));
    EXPECT_EQ(controller.Lines(), (Lines{"control\r\n", "exitcnt\r\n"}));
    // Each command locks, unlocks and disconnects on its own.
    EXPECT_EQ(controller.calls,
              (Lines{"lock 1", "unlock 1", "disconnect", "lock 1", "unlock 1", "disconnect"}));
}

TEST_F(TextDeviceCommands, ShutdownOfTheTextEditionOpensTheLinkAndQuits)
{
    // This controller starts disconnected, so the shutdown has to connect it in text mode before
    // it sends the quit line.
    FakeTextController shutdown;
    shutdown.connected = 0;
    shutdown.replies.push_back(std::string("exit config\r\n"));
    IController* shutdownSlot = &shutdown;
    {
        DataModel textModel(&shutdownSlot);
        textModel.SetEdition(9);
    }
    EXPECT_EQ(shutdown.Lines(), (Lines{"exitcnt\r\n"}));
    EXPECT_EQ(shutdown.calls, (Lines{"connect text", "lock 1", "unlock 1", "disconnect"}));
    EXPECT_TRUE(Logged("退出配置模式成功！"));

    FakeTextController other;
    IController* otherSlot = &other;
    {
        // A model set to edition 1 leaves its controller untouched when it is destroyed: nothing
        // is connected, locked or sent.
        DataModel byteModel(&otherSlot);
        byteModel.SetEdition(1);
    }
    EXPECT_TRUE(other.sent.empty());
    EXPECT_TRUE(other.calls.empty());
}

} // namespace
