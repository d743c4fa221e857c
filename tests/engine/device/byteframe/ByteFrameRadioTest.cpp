// End to end: the data model and the controller drive the simulated radio over
// a pseudo-terminal, through the real link, recogniser and link client.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "core/affair/IThreadAffair.h"
#include "core/serial/Log.h"
#include "core/serial/SerialTypes.h"
#include "device/byteframe/ByteFrame.h"
#include "device/record/DeviceData.h"
#include "engine/device/byteframe/ByteFrameRadioFixture.h"
#include "engine/device/byteframe/RadioDescriptions.h"
#include "engine/device/byteframe/RadioSession.h"
#include "engine/device/byteframe/SectionReason.h"
#include "support/RadioTimeOuts.h"
#include "support/TempHome.h"
#include "support/TimeScale.h"
#include "tools/simradio/lib/ByteFrames.h"

using namespace radiosession;

namespace {

// The item tags of a delivered read reply, in order ("-" for a null frame).
std::string TagsOf(const Event& e)
{
    if (e.null) return "-";
    std::string tags;
    const Bytes& f = e.frame;
    if (f.size() < 8 || f[1] != 'R') return tags;
    for (std::size_t p = 6; p + 3 <= f.size() - 2;) {
        tags += static_cast<char>(f[p]);
        p += 3 + ((static_cast<std::size_t>(f[p + 1]) << 8) | f[p + 2]);
    }
    return tags;
}

FaultRule Fault(SimFault kind, int first, int last = INT_MAX)
{
    FaultRule rule;
    rule.kind = kind;
    rule.first = first;
    rule.last = last;
    return rule;
}

const std::string kReadAll = Items({"OnReadAll", "5", "6", "7", "8", "22", "27", "32"});

// Threads of the controller, the link and the radio meet here: these run
// under ThreadSanitizer too. No answer can miss its time-out, however slow the
// machine; the requests a case leaves unanswered get short time-outs
// (RadioTimeOuts.h). A silent request costs three sends, the exit frame
// included (its answer is not examined, but it is sent like any request).
class ByteFrameRadioConcurrency : public ByteFrameRadio {
protected:
    void SetUp() override
    {
        ByteFrameRadio::SetUp();
        radiotimeouts::NeverRunOut(session_->Radio());
    }

    // From request `at` on the radio is silent, or hangs up there; or the
    // answers to request `at` and its two repeats come with a bad check byte.
    // A damaged answer can only be judged when its time-out runs out (the
    // recogniser waits for more of it), so those three tries get the
    // program's own time-out, which no answer misses; the later requests are
    // answered.
    enum class LineFault { Silent, Damaged, HungUp };
    void FailLineFrom(LineFault line, int at)
    {
        if (line == LineFault::Damaged) {
            session_->Radio().AddFault(Fault(SimFault::BadCheck, at, at + 2));
            radiotimeouts::ScaleAtArrival(session_->Radio(),
                                          {{at - 1, radiotimeouts::kReal}, {at + 2, radiotimeouts::kGenerous}});
            return;
        }
        if (line == LineFault::Silent) session_->Radio().AddFault(Fault(SimFault::Silence, at));
        else session_->Radio().HangUpAt(at);
        radiotimeouts::RunOutFrom(session_->Radio(), at);
    }
};

} // namespace

TEST_F(ByteFrameRadioConcurrency, ReadAllDeliversEverySectionAndDecodesIntoTheRecord)
{
    ASSERT_EQ(session_->Connect(115200), 1);
    const std::size_t from = session_->Events().Count();
    ASSERT_EQ(session_->Run(kReadAll, 4), 1);

    EXPECT_EQ(Names(session_->Radio().Received()),
              (std::vector<std::string>{"hs1", "hs2", "hs3", "base", "channels", "current", "personality", "power",
                                        "network", "callsign", "hs1"}));
    EXPECT_EQ(session_->Family().AccessCode(), std::string(byteproto::kConfigAccessCode));
    const std::vector<Event> events = session_->Events().Since(from);
    EXPECT_EQ(Describe(events),
              (std::vector<std::string>{"5:R", "6:R", "7:R", "8:R", "22:R", "27:R", "32:R", "4=1"}));
    EXPECT_TRUE(StepLog().empty());

    const DeviceData record = Decode(events);
    const DeviceParameters& p = record.Parameters;
    EXPECT_EQ(p.ModelName, "SIMRADIO");
    EXPECT_EQ(p.Firmware, "V1.00");
    EXPECT_EQ(p.Hardware, "H1.0");
    EXPECT_EQ(p.ProductSerialNumber, "0000000001");
    EXPECT_EQ(p.MinFrequency, "410");
    EXPECT_EQ(p.MaxFrequency, "470");
    ASSERT_EQ(p.ChannelList.size(), 2u);
    EXPECT_EQ(p.ChannelList[0].TxFrequency, 433125000u);
    EXPECT_EQ(p.ChannelList[1].RxFrequency, 455000000u);
    EXPECT_EQ(p.ChannelList[0].Bandwidth, 1);
    EXPECT_EQ(p.ProtocolMask, 1);
    EXPECT_EQ(p.TxPowerLevel, 1);
    EXPECT_EQ(p.LinkRate, 2);
    EXPECT_EQ(p.UartRate, 4);
    EXPECT_EQ(p.ProtocolType, 1);
    EXPECT_EQ(p.TransceiverMode, 0);
    EXPECT_EQ(p.LowVoltageAlarm, "12.0");
    EXPECT_EQ(p.WirelessTransVoltage, "11.5");
    EXPECT_EQ(p.ServerType, 1);
    EXPECT_EQ(p.ServerAddress, "192.168.1.10");
    EXPECT_EQ(p.ServerPort, "2101");
    EXPECT_EQ(p.Mountpoint, "MOUNT1");
    EXPECT_EQ(p.Server_Psw, "secret");
    EXPECT_EQ(p.Server_CallContent, "SIM0");
    EXPECT_EQ(p.Server_CallInterval, 10);
}

TEST_F(ByteFrameRadioConcurrency, WriteAllStoresWhatALaterReadReturns)
{
    unsigned char* editable = g_DeviceData.Capabilities.EditableFlags;
    std::fill(editable, editable + kEditableFlagCount, 0);
    for (int i : {kEditModelName, kEditHardware, kEditNetwork, kEditCallSign}) editable[i] = 1;
    unsigned char* network = g_DeviceData.Capabilities.NetworkFieldFlags;
    std::fill(network, network + kNetworkFieldFlagCount, 1);
    network[kNetAgent] = 0;

    const std::string script = Items({
        "OnWriteAll",
        Section({"OnSetPersonality", "2", "3", "5", "4", "1", "1"}), "10",
        Section({"OnSetChannelList", "3", "410000000", "410500000", "2", "420000000", "420000000", "1", "430125000",
                 "431125000", "0"}), "11",
        Section({"OnSetCurrentChannel", "2", "258"}), "12",
        Section({"OnSetBaseInfo", " NEWMODEL ", "SN9", "H2.5", "400", "480"}), "13",
        Section({"OnSetPowerManagent", "10.8", "11"}), "23",
        Section({"OnSetCallSign", "CALL ME", "30"}), "33",
        Section({"OnSetNetworkParameter", "2", "80 80", "host.example", "MP", "me", "pw d", "apn", "agent"}), "28",
    });
    ASSERT_EQ(session_->Connect(9600), 1);
    const std::size_t from = session_->Events().Count();
    ASSERT_EQ(session_->Run(script, 9), 1);

    EXPECT_EQ(Names(session_->Radio().Received()),
              (std::vector<std::string>{"hs1", "hs2", "hs3", "write h", "write q", "write g", "write k", "write v",
                                        "write H", "write y", "save", "hs1"}));
    EXPECT_EQ(Describe(session_->Events().Since(from)),
              (std::vector<std::string>{"10:A", "11:A", "12:A", "13:A", "23:A", "33:A", "28:A", "9=1"}));
    EXPECT_EQ(session_->Family().SaveCount(), 1);

    // Read back: the radio returns what was written, as the pages decode it.
    const std::size_t readFrom = session_->Events().Count();
    ASSERT_EQ(session_->Run(kReadAll, 4), 1);
    const DeviceParameters p = Decode(session_->Events().Since(readFrom)).Parameters;
    EXPECT_EQ(p.ProtocolType, 2);
    EXPECT_EQ(p.LinkRate, 3);
    EXPECT_EQ(p.UartRate, 5);
    EXPECT_EQ(p.TxPowerLevel, 4);
    EXPECT_EQ(p.TransceiverMode, 1);
    ASSERT_EQ(p.ChannelList.size(), 3u);
    EXPECT_EQ(p.ChannelList[0].RxFrequency, 410500000u);
    EXPECT_EQ(p.ChannelList[2].TxFrequency, 430125000u);
    EXPECT_EQ(p.ChannelList[1].Bandwidth, 1);
    EXPECT_EQ(p.CurrentChannel, 2);
    EXPECT_EQ(p.ProtocolMask, 258);
    EXPECT_EQ(p.ModelName, "NEWMODEL");
    EXPECT_EQ(p.Hardware, "H2.5");
    EXPECT_EQ(p.ProductSerialNumber, "0000000001");   // its flag is off: not written
    EXPECT_EQ(p.LowVoltageAlarm, std::string("10.8"));
    EXPECT_EQ(p.WirelessTransVoltage, "11");   // sent zero-padded, read back without the padding
    EXPECT_EQ(p.Server_CallContent, "CALL ME");
    EXPECT_EQ(p.Server_CallInterval, 30);
    EXPECT_EQ(p.ServerType, 2);
    EXPECT_EQ(p.ServerPort, "8080");
    EXPECT_EQ(p.ServerAddress, "host.example");
    EXPECT_EQ(p.Server_Psw, "pwd");
    EXPECT_EQ(p.Server_Agent, "agent");   // its flag is off: the radio keeps its own
}

TEST_F(ByteFrameRadioConcurrency, CalibrationWritesItsValueThenSaves)
{
    ASSERT_EQ(session_->Connect(115200), 1);
    const std::size_t from = session_->Events().Count();
    ASSERT_EQ(session_->Run(Items({"OnWriteInputVoltageCal", Section({"OnCalibrateInputVoltage", "1"}), "26"}), 25), 1);
    EXPECT_EQ(Names(session_->Radio().Received()),
              (std::vector<std::string>{"hs1", "hs2", "hs3", "write x", "save", "hs1"}));
    EXPECT_EQ(Describe(session_->Events().Since(from)), (std::vector<std::string>{"26:A", "25=1"}));
    EXPECT_EQ(session_->Family().Field("InputVoltageCal"), Bytes{1});
}

TEST_F(ByteFrameRadioConcurrency, FailedStepEndsWithItsEventLogLineAndExitFrame)
{
    const std::string write = Items({
        "OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "0"}), "10",
        Section({"OnSetChannelList", "0"}), "11", Section({"OnSetCurrentChannel", "0", "1"}), "12",
        Section({"OnSetBaseInfo", "", "", "", "", ""}), "13", Section({"OnSetPowerManagent", "11", "12"}), "23"});
    const std::string calibrate =
        Items({"OnWriteInputVoltageCal", Section({"OnCalibrateInputVoltage", "0"}), "26"});
    struct Case {
        const char* name;
        FaultRule fault;
        std::string script;
        int code;
        std::vector<std::string> requests;
        std::vector<std::string> events;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        // A read or write whose handshake goes unanswered says so in its end.
        {"no answer to the first handshake: no exit frame", Fault(SimFault::Silence, 1), kReadAll, 4,
         {"hs1", "hs1", "hs1"}, {"4=8"}, {"OnReadAll()::握手第1次失败"}},
        {"no usable answer to the third handshake", Fault(SimFault::BadCheck, 3), kReadAll, 4,
         {"hs1", "hs2", "hs3", "hs3", "hs3", "hs1", "hs1", "hs1"}, {"4=8"}, {"OnReadAll()::握手第3次失败"}},
        {"no answer to the base information", Fault(SimFault::Silence, 4), kReadAll, 4,
         {"hs1", "hs2", "hs3", "base", "base", "base", "hs1", "hs1", "hs1"}, {"5:-", "4=0"}, {"OnReadAll()::读取电台基本信息"}},
        {"bad check byte from the personality on", Fault(SimFault::BadCheck, 7), kReadAll, 4,
         {"hs1", "hs2", "hs3", "base", "channels", "current", "personality", "personality", "personality", "hs1",
          "hs1", "hs1"},
         {"5:R", "6:R", "7:R", "8:unusable", "4=0"}, {"OnReadAll()::读取电台个性化参数"}},
        {"a byte lost from every channel list reply", Fault(SimFault::LoseByte, 5, 7), kReadAll, 4,
         {"hs1", "hs2", "hs3", "base", "channels", "channels", "channels", "hs1"}, {"5:R", "6:unusable", "4=0"},
         {"OnReadAll()::读取电台频道信息"}},
        {"no answer to the save command", Fault(SimFault::Silence, 8), write, 9,
         {"hs1", "hs2", "hs3", "write h", "write q", "write g", "write v", "save", "save", "save", "hs1", "hs1",
          "hs1"},
         {"10:A", "11:A", "12:A", "23:A", "35:-", "9=0"}, {"OnWriteAll()::发送参数保存命令"}},
        {"no answer to the second handshake of a write", Fault(SimFault::Silence, 2), write, 9,
         {"hs1", "hs2", "hs2", "hs2", "hs1", "hs1", "hs1"}, {"9=8"}, {"OnWriteAll()::握手第二次失败"}},
        {"calibration: third handshake silent, started again once", Fault(SimFault::Silence, 3), calibrate, 25,
         {"hs1", "hs2", "hs3", "hs3", "hs3", "hs1", "hs1", "hs1", "hs1", "hs1", "hs1"}, {"25=0"},
         {"OnWriteInputVoltageCal()::握手第一次失败"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session_->Radio().AddFault(c.fault);
        radiotimeouts::RunOutFrom(session_->Radio(), c.fault.first);
        ASSERT_EQ(session_->Connect(115200), 1);
        const std::size_t from = session_->Events().Count();
        const std::string& end = c.events.back();
        EXPECT_EQ(session_->Run(c.script, c.code), std::stoi(end.substr(end.find('=') + 1)));
        EXPECT_EQ(Names(session_->Radio().Received()), c.requests);
        EXPECT_EQ(Describe(session_->Events().Since(from)), c.events);
        EXPECT_EQ(StepLog(), c.log);
    }
}

// A write that stops at a section delivers, under that section's code, why
// the radio did not confirm it, as a read does; the sections it did not reach
// get no event.
TEST_F(ByteFrameRadioConcurrency, AWriteThatStopsAtASectionDeliversWhyUnderItsCode)
{
    const std::string write = Items({
        "OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "0"}), "10",
        Section({"OnSetChannelList", "0"}), "11", Section({"OnSetCurrentChannel", "0", "1"}), "12",
        Section({"OnSetBaseInfo", "M", "", "", "", ""}), "13", Section({"OnSetPowerManagent", "11", "12"}), "23",
        Section({"OnSetCallSign", "C", "5"}), "33",
        Section({"OnSetNetworkParameter", "1", "80", "h", "m", "u", "p", "a", "g"}), "28"});
    const std::vector<std::string> requests{"hs1",     "hs2",     "hs3",     "write h", "write q",
                                            "write g", "write k", "write v", "write H", "write y"};
    struct Case {
        const char* name;
        LineFault line;
        int at;   // the request from which the line fails
        std::vector<std::string> events;
        const char* step;
    };
    const Case cases[] = {
        {"no confirmation of the channel list", LineFault::Silent, 5, {"10:A", "11:-", "9=0"},
         "OnWriteAll()::设置信道列表"},
        // The acknowledgement's pattern holds its check byte: damaged, it
        // still came, and is no silence.
        {"a damaged acknowledgement of the channel list, every try", LineFault::Damaged, 5,
         {"10:A", "11:unusable", "9=0"}, "OnWriteAll()::设置信道列表"},
        {"no confirmation of the power settings", LineFault::Silent, 8,
         {"10:A", "11:A", "12:A", "13:A", "23:-", "9=0"}, "OnWriteAll()::设置电压参数失败"},
        {"no confirmation of the network settings", LineFault::Silent, 10,
         {"10:A", "11:A", "12:A", "13:A", "23:A", "33:A", "28:-", "9=0"}, "OnWriteAll()::设置网络参数失败"},
        {"the cable pulled at the current channel", LineFault::HungUp, 6, {"10:A", "11:A", "12:lost", "9=3"},
         "OnWriteAll()::设置当前频道号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        unsigned char* editable = g_DeviceData.Capabilities.EditableFlags;
        std::fill(editable, editable + kEditableFlagCount, 0);
        for (int i : {kEditModelName, kEditNetwork, kEditCallSign}) editable[i] = 1;
        unsigned char* network = g_DeviceData.Capabilities.NetworkFieldFlags;
        std::fill(network, network + kNetworkFieldFlagCount, 1);
        FailLineFrom(c.line, c.at);
        ASSERT_EQ(session_->Connect(115200), 1);
        const std::size_t from = session_->Events().Count();
        const std::string& end = c.events.back();
        EXPECT_EQ(session_->Run(write, 9), std::stoi(end.substr(end.find('=') + 1)));
        EXPECT_EQ(Describe(SectionEvents(session_->Events().Since(from))), c.events);
        EXPECT_EQ(StepLog(), std::vector<std::string>{c.step});
        // Nothing after the section it stopped at went out, nor the save.
        const std::vector<std::string> names = Names(session_->Radio().Received());
        ASSERT_GE(names.size(), static_cast<std::size_t>(c.at));
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + c.at),
                  std::vector<std::string>(requests.begin(), requests.begin() + c.at));
        for (std::size_t i = static_cast<std::size_t>(c.at); i < names.size(); ++i)
            EXPECT_TRUE(names[i] == requests[static_cast<std::size_t>(c.at - 1)] || names[i] == "hs1") << names[i];
    }
}

// A write whose sections were all confirmed, but not its save or its exit
// from configuration mode, delivers why under that step's own code before it
// ends; the end keeps its value (failed, or the lost link).
TEST_F(ByteFrameRadioConcurrency, AWriteWhoseSaveOrExitGoesUnconfirmedDeliversWhyUnderTheStepsCode)
{
    // Requests 1 to 3 are the handshakes, 4 to 7 the sections, 8 the save
    // and 9 the exit frame.
    const std::string write = Items({
        "OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "0"}), "10",
        Section({"OnSetChannelList", "0"}), "11", Section({"OnSetCurrentChannel", "0", "1"}), "12",
        Section({"OnSetBaseInfo", "", "", "", "", ""}), "13", Section({"OnSetPowerManagent", "11", "12"}), "23"});
    const std::vector<std::string> sections{"hs1", "hs2", "hs3", "write h", "write q", "write g", "write v"};
    const std::vector<std::string> confirmed{"10:A", "11:A", "12:A", "23:A"};
    const char* const save = "OnWriteAll()::发送参数保存命令";
    const char* const exit = "OnWriteAll()::发送程序退出命令";
    struct Case {
        const char* name;
        LineFault line;
        int at;   // the request from which the line fails
        std::vector<std::string> requests;   // after the sections
        std::vector<std::string> events;     // after the sections'
        const char* step;
    };
    const Case cases[] = {
        {"a damaged acknowledgement of the save, every try", LineFault::Damaged, 8, {"save", "save", "save", "hs1"},
         {"35:unusable", "9=0"}, save},
        {"the cable pulled at the save", LineFault::HungUp, 8, {"save"}, {"35:lost", "9=3"}, save},
        // The failure's own exit frame goes after the step's.
        {"no answer to the exit frame", LineFault::Silent, 9, {"save", "hs1", "hs1", "hs1", "hs1", "hs1", "hs1"},
         {"36:-", "9=0"}, exit},
        {"the cable pulled at the exit frame", LineFault::HungUp, 9, {"save", "hs1"}, {"36:lost", "9=3"}, exit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        FailLineFrom(c.line, c.at);
        ASSERT_EQ(session_->Connect(115200), 1);
        const std::size_t from = session_->Events().Count();
        const std::string& end = c.events.back();
        EXPECT_EQ(session_->Run(write, 9), std::stoi(end.substr(end.find('=') + 1)));
        std::vector<std::string> requests = sections;
        requests.insert(requests.end(), c.requests.begin(), c.requests.end());
        EXPECT_EQ(Names(session_->Radio().Received()), requests);
        std::vector<std::string> events = confirmed;
        events.insert(events.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(Describe(SectionEvents(session_->Events().Since(from))), events);
        EXPECT_EQ(StepLog(), std::vector<std::string>{c.step});
    }
}

TEST_F(ByteFrameRadioConcurrency, AReplyWithABadCheckByteCostsOneRepeat)
{
    const std::vector<std::string> read{"hs1", "hs2", "hs3", "base", "channels", "current", "personality", "power",
                                        "network", "callsign", "hs1"};
    struct Case {
        const char* name;
        int request;            // whose reply is damaged
        std::size_t repeatAt;   // where its repeat shows in the requests
    };
    const Case cases[] = {
        {"a read reply (the channel list)", 5, 4},
        {"a handshake acknowledgement (the second)", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session_->Radio().AddFault(Fault(SimFault::BadCheck, c.request, c.request));
        // The damaged try runs out its time-out, which its repeat shares.
        radiotimeouts::ScaleAtArrival(session_->Radio(),
                                      {{c.request - 1, radiotimeouts::kReal}, {c.request + 1, radiotimeouts::kGenerous}});
        ASSERT_EQ(session_->Connect(115200), 1);
        const std::size_t from = session_->Events().Count();
        EXPECT_EQ(session_->Run(kReadAll, 4), 1);

        // The damaged frame is never taken as the answer, and it goes alone:
        // the answer to the one repeat gets through.
        std::vector<std::string> expected = read;
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.repeatAt), read[c.repeatAt]);
        EXPECT_EQ(Names(session_->Radio().Received()), expected);
        EXPECT_EQ(Describe(SectionEvents(session_->Events().Since(from))),
                  (std::vector<std::string>{"5:R", "6:R", "7:R", "8:R", "22:R", "27:R", "32:R", "4=1"}));
        EXPECT_TRUE(StepLog().empty());
    }
}

TEST_F(ByteFrameRadioConcurrency, LineFaultsNeverGiveASectionAnotherSectionsReply)
{
    struct Case {
        const char* name;
        FaultRule fault;
        std::map<int, double> timeOuts;   // by request arrival (RadioTimeOuts.h)
    };
    // A try that runs out its time-out shares it with its repeat, which is
    // answered.
    const std::map<int, double> fifthRunsOut{{4, radiotimeouts::kReal}, {6, radiotimeouts::kGenerous}};
    const Case cases[] = {
        // The base information's first two replies come after the program gave
        // up on them: the first answers the repeat, the second comes while the
        // channel list waits.
        {"a reply later than its time-out", Fault(SimFault::Overtaken, 4, 5),
         {{3, radiotimeouts::kReal}, {5, radiotimeouts::kGenerous}}},
        {"a frame of the radio's own begun before a request and ended after it", Fault(SimFault::UnaskedCut, 5, 5), {}},
        {"a read reply whose length field promises bytes that never come", Fault(SimFault::BadLength, 5, 5),
         fifthRunsOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session_->Radio().AddFault(c.fault);
        radiotimeouts::ScaleAtArrival(session_->Radio(), c.timeOuts);
        ASSERT_EQ(session_->Connect(115200), 1);
        // A second read shows that the link still hears the radio afterwards.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("read " + std::to_string(round));
            const std::size_t from = session_->Events().Count();
            EXPECT_EQ(session_->Run(kReadAll, 4), 1);
            const std::vector<Event> events = SectionEvents(session_->Events().Since(from));
            std::vector<std::string> tags;
            for (const Event& e : events)
                tags.push_back(std::to_string(e.type) +
                               (IsNumberEvent(e.type) ? "=" + std::to_string(e.number) : ":" + TagsOf(e)));
            EXPECT_EQ(tags, (std::vector<std::string>{"5:iklmnops", "6:r", "7:gv",
                                                      "8:" + std::string(byteproto::kPersonalityTags), "22:wx",
                                                      "27:yzABCDEF", "32:GH", "4=1"}));
            EXPECT_TRUE(StepLog().empty());
        }
    }
}

TEST_F(ByteFrameRadioConcurrency, HangUpMidReadEndsTheReadAsALostLinkAndClosesIt)
{
    // The section being read says the link was lost, never that the radio
    // did not answer, wherever in the read the line hangs up.
    struct Case {
        const char* name;
        int at;   // the request at which the radio hangs up
        std::vector<std::string> requests;
        std::vector<std::string> events;
        const char* step;
    };
    const Case cases[] = {
        {"at the base information", 4, {"hs1", "hs2", "hs3", "base"}, {"5:lost", "4=3"},
         "OnReadAll()::读取电台基本信息"},
        {"at the channel list", 5, {"hs1", "hs2", "hs3", "base", "channels"}, {"5:R", "6:lost", "4=3"},
         "OnReadAll()::读取电台频道信息"},
        {"at the personality", 7, {"hs1", "hs2", "hs3", "base", "channels", "current", "personality"},
         {"5:R", "6:R", "7:R", "8:lost", "4=3"}, "OnReadAll()::读取电台个性化参数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session_->Radio().HangUpAt(c.at);
        radiotimeouts::RunOutFrom(session_->Radio(), c.at);
        ASSERT_EQ(session_->Connect(115200), 1);
        const std::size_t from = session_->Events().Count();
        EXPECT_EQ(session_->Run(kReadAll, 4), static_cast<std::intptr_t>(kFinishLinkLost));
        EXPECT_EQ(Names(session_->Radio().Received()), c.requests);
        EXPECT_EQ(Describe(session_->Events().Since(from)), c.events);
        EXPECT_EQ(StepLog(), std::vector<std::string>{c.step});

        // The controller closes the dead link by itself, and every viewer
        // hears that no link is open.
        EXPECT_GE(session_->Events().WaitFor(1, from, RadioSession::kDeadline, {2}), 0);
        EXPECT_EQ(session_->Controller().IsConnected(), 0);
    }
}

TEST_F(ByteFrameRadioConcurrency, AReplyWhoseItemsDoNotParseWholeIsNoAnswer)
{
    // The channel list's reply: right tags, length and check byte, but its
    // item claims more bytes than the frame holds.
    struct Case {
        const char* name;
        int last;   // the last request whose reply is damaged (the first is 5)
        std::vector<std::string> requests;
        std::vector<std::string> events;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"once: the repeat gets the answer", 5,
         {"hs1", "hs2", "hs3", "base", "channels", "channels", "current", "personality", "power", "network",
          "callsign", "hs1"},
         {"5:R", "6:R", "7:R", "8:R", "22:R", "27:R", "32:R", "4=1"},
         {}},
        {"at every send: the section could not be used", 7,
         {"hs1", "hs2", "hs3", "base", "channels", "channels", "channels", "hs1"},
         {"5:R", "6:unusable", "4=0"},
         {"OnReadAll()::读取电台频道信息"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session_->Radio().AddFault(Fault(SimFault::LongItem, 5, c.last));
        ASSERT_EQ(session_->Connect(115200), 1);
        const std::size_t from = session_->Events().Count();
        EXPECT_EQ(session_->Run(kReadAll, 4), c.events.back() == "4=1" ? 1 : 0);
        EXPECT_EQ(Names(session_->Radio().Received()), c.requests);
        const std::vector<Event> events = session_->Events().Since(from);
        EXPECT_EQ(Describe(events), c.events);
        EXPECT_EQ(StepLog(), c.steps);
        // Every frame a page gets decodes whole: the channels are there.
        if (c.steps.empty()) {
            EXPECT_EQ(Decode(events).Parameters.ChannelList.size(), 2u);
        }
    }
}

TEST_F(ByteFrameRadioConcurrency, TheServerPasswordNeverReachesTheLogWhateverTheLine)
{
    const std::string password = "Pw9#xQ";
    // The network reply as the radio sends it, but cut in the middle of the
    // password, its length field promising more: it still waits for bytes
    // when the whole reply arrives behind it, and both are logged as one run
    // when the time runs out.
    Bytes items;
    for (char tag : std::string(byteproto::kNetworkTags)) {
        const Bytes value = tag == 'D' ? Bytes(password.begin(), password.end())
                                       : session_->Family().Field(ByteFrameFamily::ReadField(tag));
        const Bytes item = simframe::Item(tag, value);
        items.insert(items.end(), item.begin(), item.end());
    }
    Bytes cut = simframe::ReadReply(items);
    cut[4] |= 0x08;
    const std::string itemText(items.begin(), items.end());
    cut.resize(6 + itemText.find(password) + 3);

    FaultRule cutBefore = Fault(SimFault::Garbage, 9, 9);   // the network read is request 9
    cutBefore.bytes = cut;
    struct Case {
        const char* name;
        FaultRule fault;
        std::size_t heads;   // read-reply heads the logged run still shows
    };
    const Case cases[] = {
        {"a network reply that lost a byte before its password", Fault(SimFault::LoseByte, 9, 9), 1},
        {"a network reply cut in its password, the whole reply behind it", cutBefore, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session_->Family().SetField("Server_Psw", Bytes(password.begin(), password.end()));
        session_->Radio().AddFault(c.fault);
        // The damaged network reply's try has to run out; its repeat, which
        // shares that time-out, is answered.
        radiotimeouts::ScaleAtArrival(session_->Radio(), {{8, radiotimeouts::kReal}, {9, radiotimeouts::kGenerous}});
        ASSERT_EQ(session_->Connect(115200), 1);
        ASSERT_EQ(session_->Run(kReadAll, 4), 1);

        std::size_t runs = 0;
        for (const std::string& line : LogLines()) {
            // No two neighbouring bytes of the password, in any line.
            for (std::size_t i = 0; i + 1 < password.size(); ++i) {
                char pair[8];
                std::snprintf(pair, sizeof pair, "%02X %02X", static_cast<unsigned char>(password[i]),
                              static_cast<unsigned char>(password[i + 1]));
                EXPECT_EQ(line.find(pair), std::string::npos) << line;
            }
            if (line.rfind("应答超时，丢弃未完成的接收数据: ", 0) != 0) continue;
            ++runs;
            // The log still shows what arrived: every reply's head.
            std::size_t heads = 0;
            for (std::size_t at = line.find("02 52 01 7A"); at != std::string::npos; at = line.find("02 52 01 7A", at + 1))
                ++heads;
            EXPECT_EQ(heads, c.heads) << line;
        }
        EXPECT_EQ(runs, 1u);
    }
}

TEST_F(ByteFrameRadioConcurrency, HangUpWhileIdleClosesTheLinkForEveryViewer)
{
    ASSERT_EQ(session_->Connect(115200), 1);
    const std::size_t from = session_->Events().Count();
    session_->Radio().HangUp();   // the cable is pulled

    const long closed = session_->Events().WaitFor(1, from, RadioSession::kDeadline);
    ASSERT_GE(closed, 0);
    EXPECT_EQ(session_->Events().Since(static_cast<std::size_t>(closed)).front().number, 0);
    EXPECT_EQ(session_->Controller().IsConnected(), 0);
    _DeviceUnit unit;
    session_->Controller().GetDeviceUnit(&unit);
    EXPECT_EQ(unit.kind, 0u);

    // A read now finds no link: nothing reaches the line.
    radiotimeouts::RunOutFrom(session_->Radio(), 1);
    EXPECT_EQ(session_->Run(kReadAll, 4), 0);
    EXPECT_TRUE(session_->Radio().Received().empty());
}

// A slow line whose radio holds back its answer to request `at`: the command
// is cut while it waits for that answer, by a disconnect, or by the first
// step of the program's shutdown (which a restart runs too).
TEST_F(ByteFrameRadioConcurrency, CutCommandSendsTheExitFrameOnceAndEndsAsCut)
{
    const std::string write = Items({
        "OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "0"}), "10",
        Section({"OnSetChannelList", "0"}), "11", Section({"OnSetCurrentChannel", "0", "1"}), "12",
        Section({"OnSetBaseInfo", "", "", "", "", ""}), "13", Section({"OnSetPowerManagent", "11", "12"}), "23"});
    const std::string calibrate = Items({"OnWriteInputVoltageCal", Section({"OnCalibrateInputVoltage", "1"}), "26"});
    enum class By { Disconnect, Shutdown };
    struct Case {
        const char* name;
        std::string script;
        int code;
        int at;
        By by;
        const char* command;
        const char* step = nullptr;   // the step's event before the end, if any
    };
    const Case cases[] = {
        {"read, disconnected during the second handshake", kReadAll, 4, 2, By::Disconnect, "OnReadAll"},
        {"write, disconnected during the save", write, 9, 8, By::Disconnect, "OnWriteAll", "35:cut"},
        {"read, disconnected during the channel list", kReadAll, 4, 5, By::Disconnect, "OnReadAll"},
        {"write, disconnected during the personality", write, 9, 4, By::Disconnect, "OnWriteAll"},
        {"read, program closed during the base information", kReadAll, 4, 4, By::Shutdown, "OnReadAll"},
        {"write, program closed during the channel list", write, 9, 5, By::Shutdown, "OnWriteAll"},
        {"calibration, program closed during its value", calibrate, 25, 4, By::Shutdown, "OnWriteInputVoltageCal"},
    };
    char exitText[256] = {};
    const Bytes exitFrame = byteproto::Handshake1();
    protocol(exitFrame.data(), 0, static_cast<int>(exitFrame.size()), nullptr).ToString(exitText, sizeof exitText);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        session_->Radio().SetPacingBaud(9600);
        session_->Radio().AddFault(Fault(SimFault::Held, c.at, c.at));
        ASSERT_EQ(session_->Connect(9600), 1);
        const std::size_t from = session_->Events().Count();

        std::intptr_t result = -2;
        std::thread command([&] { result = session_->Run(c.script, c.code); });
        ASSERT_TRUE(session_->Radio().WaitForHeld(1, RadioSession::kDeadline));
        const std::size_t mark = LogLines().size();
        if (c.by == By::Disconnect) EXPECT_EQ(session_->Disconnect(), 0);
        else session_->Controller().BeginShutdown();
        command.join();

        EXPECT_EQ(result, static_cast<std::intptr_t>(kFinishCut));
        // Sections answered before the cut are delivered; none is reported
        // unanswered; the command ends as cut.
        const std::vector<std::string> events = Describe(session_->Events().Since(from));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), std::to_string(c.code) + "=2");
        if (c.step) {
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[events.size() - 2], c.step);
        }
        for (const std::string& e : events) EXPECT_EQ(e.find(":-"), std::string::npos) << e;
        EXPECT_EQ(StepLog(), std::vector<std::string>{std::string(c.command) + "()::连接已关闭，操作中断"});

        // The exit frame went out once after the cut, and the radio got it
        // (the first handshake is the only other one).
        const std::vector<std::string> after = LogLines(mark);
        EXPECT_EQ(std::count(after.begin(), after.end(), std::string(exitText)), 1);
        std::size_t n = 2;
        while (session_->Radio().WaitForRequests(n, RadioSession::kDeadline) &&
               Names(session_->Radio().Received())[n - 1] != "hs1") {
            ++n;
        }
        const std::vector<std::string> received = Names(session_->Radio().Received());
        ASSERT_GE(received.size(), n);
        EXPECT_EQ(received[n - 1], "hs1");
        EXPECT_GE(n, static_cast<std::size_t>(c.at) + 1);
    }
}
TEST_F(ByteFrameRadioConcurrency, PortThatCannotBeOpenedFailsTheConnectAndTheRead)
{
    struct Case {
        const char* name;
        std::string port;
    };
    const Case cases[] = {
        {"no such device", "/dev/pelorn-no-such-port"},
        {"no serial port", "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(session_->Toggle(c.port, "115200"), -1);
        EXPECT_EQ(session_->Controller().IsConnected(), 0);
    }
    // Without a link the first handshake gets no answer: no exit frame.
    radiotimeouts::RunOutFrom(session_->Radio(), 1);
    EXPECT_EQ(session_->Run(kReadAll, 4), 0);
    EXPECT_EQ(StepLog(), std::vector<std::string>{"OnReadAll()::握手第1次失败"});
    EXPECT_TRUE(session_->Radio().Received().empty());
}

TEST_F(ByteFrameRadioConcurrency, PortHeldByAnotherProgramIsBusy)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may open a port held exclusively";
    const int other = ::open(session_->Radio().Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    EXPECT_EQ(session_->Connect(115200), -1);
    ::close(other);
    EXPECT_EQ(session_->Connect(115200), 1);
}

TEST_F(ByteFrameRadio, RealTimeReadAllAtNineThousandSixHundredBaud)
{
    session_->Radio().SetPacingBaud(9600);
    ASSERT_EQ(session_->Connect(9600), 1);
    const std::size_t from = session_->Events().Count();
    ASSERT_EQ(session_->Run(kReadAll, 4), 1);
    EXPECT_EQ(Describe(session_->Events().Since(from)),
              (std::vector<std::string>{"5:R", "6:R", "7:R", "8:R", "22:R", "27:R", "32:R", "4=1"}));
}
