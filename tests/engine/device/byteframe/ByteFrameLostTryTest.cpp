// A byte-frame write over a line that loses tries: a request the radio never
// answers, an answer that comes just after its time-out. Every write
// acknowledgement is the same five bytes and the radio answers in order, so
// after a try without a usable answer the write brings the exchange back in
// step with a short read before the next acknowledgement it would take. A
// lost try then costs its time-out, the pause, its repeat and at most that
// one read, and a write whose every request was answered within its three
// tries succeeds, whatever it lost on the way. Over a line at 9600 baud and
// one that carries everything at once, counting the requests the radio
// received.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "device/byteframe/ByteFrame.h"
#include "device/byteframe/ByteFrameCommands.h"
#include "device/record/DeviceData.h"
#include "engine/device/byteframe/ByteFrameRadioFixture.h"
#include "engine/device/byteframe/RadioDescriptions.h"
#include "engine/device/byteframe/RadioSession.h"
#include "support/RadioTimeOuts.h"

using namespace radiosession;

namespace {

// Every section: personality, channel list, current channel, base
// information, power, call sign, network.
const std::string kWrite = Items({
    "OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "0"}), "10",
    Section({"OnSetChannelList", "0"}), "11", Section({"OnSetCurrentChannel", "0", "1"}), "12",
    Section({"OnSetBaseInfo", "M", "", "", "", ""}), "13", Section({"OnSetPowerManagent", "11", "12"}), "23",
    Section({"OnSetCallSign", "C", "5"}), "33",
    Section({"OnSetNetworkParameter", "1", "80", "h", "m", "u", "p", "a", "g"}), "28"});
const std::vector<std::string> kWritten{"10:A", "11:A", "12:A", "13:A", "23:A", "33:A", "28:A", "9=1"};

class ByteFrameLossyLine : public ByteFrameRadio {
protected:
    void SetUp() override
    {
        ByteFrameRadio::SetUp();
        unsigned char* editable = g_DeviceData.Capabilities.EditableFlags;
        std::fill(editable, editable + kEditableFlagCount, 0);
        for (int i : {kEditModelName, kEditNetwork, kEditCallSign}) editable[i] = 1;
        unsigned char* network = g_DeviceData.Capabilities.NetworkFieldFlags;
        std::fill(network, network + kNetworkFieldFlagCount, 1);
    }

    // A fresh radio and program for the next run of a table.
    void Renew()
    {
        TearDown();
        SetUp();
    }

    // Connects at the line's rate (0: everything at once) and runs the write;
    // answers its end and the events from it.
    std::vector<std::string> Write(unsigned baud)
    {
        session_->Radio().SetPacingBaud(baud);
        EXPECT_EQ(session_->Connect(baud ? baud : 115200), 1);
        const std::size_t from = session_->Events().Count();
        session_->Run(kWrite, 9);
        return Describe(SectionEvents(session_->Events().Since(from)));
    }

    int Saves() { return session_->Family().SaveCount(); }
};

// What the radio receives, in order: a request's name, with "!" for a try it
// never answers and "~" for one it answers just after the try's time-out.
struct LossCase {
    const char* name;
    std::vector<std::string> requests;
};

std::string Bare(const std::string& request)
{
    const char last = request.empty() ? ' ' : request.back();
    return last == '!' || last == '~' ? request.substr(0, request.size() - 1) : request;
}

std::vector<std::string> Bare(const std::vector<std::string>& requests)
{
    std::vector<std::string> names;
    for (const std::string& r : requests) names.push_back(Bare(r));
    return names;
}

// An answer this much after its request was in comes after the try's own
// time-out (the program's own, 3 s) and within the pause before its repeat.
constexpr unsigned kJustLateMs = byteproto::kReplyTimeoutMs + byteproto::kRetryIntervalMs / 2;

const LossCase kLosses[] = {
    {"LostFirstHandshake",
     {"hs1!", "hs1", "hs2", "hs3", "write h", "write q", "write g", "write k", "write v", "write H", "write y",
      "save", "hs1"}},
    {"LostSecondHandshake",
     {"hs1", "hs2!", "hs2", "hs3", "write h", "write q", "write g", "write k", "write v", "write H", "write y",
      "save", "hs1"}},
    {"LostChannelList",
     {"hs1", "hs2", "hs3", "write h", "write q!", "write q", "in step", "write g", "write k", "write v", "write H",
      "write y", "save", "hs1"}},
    {"LostNetwork",
     {"hs1", "hs2", "hs3", "write h", "write q", "write g", "write k", "write v", "write H", "write y!", "write y",
      "in step", "save", "hs1"}},
    {"LostSave",
     {"hs1", "hs2", "hs3", "write h", "write q", "write g", "write k", "write v", "write H", "write y", "save!",
      "save", "hs1"}},
    {"LostChannelListPowerNetwork",
     {"hs1", "hs2", "hs3", "write h", "write q!", "write q", "in step", "write g", "write k", "write v!", "write v",
      "in step", "write H", "write y!", "write y", "in step", "save", "hs1"}},
    {"LostHandshakeBaseInformationCallSignSave",
     {"hs1", "hs2!", "hs2", "hs3", "write h", "write q", "write g", "write k!", "write k", "in step", "write v",
      "write H!", "write H", "in step", "write y", "save!", "save", "hs1"}},
    {"CurrentChannelAnsweredAtItsThirdTry",
     {"hs1", "hs2", "hs3", "write h", "write q", "write g!", "write g!", "write g", "in step", "write k", "write v",
      "write H", "write y", "save", "hs1"}},
    {"LostTryOfTheReadThatBringsItInStep",
     {"hs1", "hs2", "hs3", "write h!", "write h", "in step!", "in step", "write q", "write g", "write k", "write v",
      "write H", "write y", "save", "hs1"}},
    {"PersonalityCurrentChannelSaveJustAfterTheirTimeOut",
     {"hs1", "hs2", "hs3", "write h~", "write h", "in step", "write q", "write g~", "write g", "in step", "write k",
      "write v", "write H", "write y", "save~", "save", "hs1"}},
};

struct LossRow {
    const LossCase* losses;
    unsigned baud;   // 0: the bytes at once
};

void PrintTo(const LossRow& row, std::ostream* out) { *out << row.losses->name << " at " << row.baud; }

class ByteFrameLostTry : public ByteFrameLossyLine, public ::testing::WithParamInterface<LossRow> {};

TEST_P(ByteFrameLostTry, AWriteWhoseEveryRequestWasAnsweredWithinItsTriesSucceeds)
{
    const LossCase& c = *GetParam().losses;
    // An answer just after its time-out must come when the try has ended:
    // where the machine ended the try later still and took the answer
    // within it, the run is made again.
    for (int run = 1;; ++run) {
        if (run > 1) Renew();
        SimRadio& radio = session_->Radio();
        // Tries that are not answered in time run out the program's own
        // time-out (3 s), which their repeats share; every other request
        // waits generously, however slow the machine.
        std::map<int, double> scales;
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            const char mark = c.requests[i].back();
            if (mark == '!') radio.AddFault({SimFault::Silence, number, number, 0, {}});
            if (mark == '~') radio.AddFault({SimFault::LateReply, number, number, kJustLateMs, {}});
            // Set as the request before it comes in.
            scales[number - 1] = mark == '!' || mark == '~' ? radiotimeouts::kReal : radiotimeouts::kGenerous;
        }
        radiotimeouts::ScaleAtArrival(radio, scales);

        const std::vector<std::string> events = Write(GetParam().baud);
        const std::vector<std::string> received = Names(radio.Received());
        const std::vector<std::string> expected = Bare(c.requests);
        bool placedBeyond = false;
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            if (c.requests[i].back() != '~') continue;
            placedBeyond = placedBeyond || i + 1 >= received.size() || received[i + 1] != expected[i];
        }
        if (placedBeyond && run < 3) continue;
        EXPECT_EQ(received, expected);
        EXPECT_EQ(events, kWritten);
        EXPECT_TRUE(StepLog().empty()) << ::testing::PrintToString(StepLog());
        EXPECT_EQ(Saves(), static_cast<int>(std::count(expected.begin(), expected.end(), "save")));
        return;
    }
}

std::vector<LossRow> LossRows()
{
    std::vector<LossRow> rows;
    for (const LossCase& c : kLosses)
        for (unsigned baud : {9600u, 0u}) rows.push_back({&c, baud});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ByteFrameLostTry, ::testing::ValuesIn(LossRows()),
                         [](const ::testing::TestParamInfo<LossRow>& info) {
                             return std::string(info.param.losses->name) +
                                    (info.param.baud ? "Paced9600" : "AtOnce");
                         });

class ByteFrameDamagedLateAnswer : public ByteFrameLossyLine, public ::testing::WithParamInterface<unsigned> {};

// The third handshake asked three times, its answers two or three requests
// late, the second of them damaged (a bad check byte) and followed by the
// third's in the wait of the first section's second try; the three tries of
// the first section answered two requests late each, and so the request
// after them. The damaged answer could have been anyone's: it settles nothing
// and confirms nothing. Taken for the first section's own, it would leave
// the account one answer behind, and the first section's last
// acknowledgement would confirm the second section, whose own came later.
// The radio answers in order throughout, so once the reply of the read that
// brings the write back in step is in, the write goes on in step and
// succeeds.
TEST_P(ByteFrameDamagedLateAnswer, NeverSettlesOrConfirmsARequest)
{
    SimRadio& radio = session_->Radio();
    const struct {
        int request;
        unsigned late;   // how many requests later its answer goes out
    } lateness[] = {{3, 2}, {4, 3}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}};
    for (const auto& l : lateness) {
        FaultRule late{SimFault::Overtaken, l.request, l.request, 0, {}};
        late.requests = l.late;
        radio.AddFault(late);
    }
    radio.AddFault({SimFault::BadCheck, 4, 4, 0, {}});
    // The tries answered late run out the program's own time-out.
    radiotimeouts::ScaleAtArrival(radio, {{0, radiotimeouts::kReal}, {11, radiotimeouts::kGenerous}});

    EXPECT_EQ(Write(GetParam()), kWritten);
    EXPECT_EQ(Names(radio.Received()),
              (std::vector<std::string>{"hs1", "hs2", "hs3", "hs3", "hs3", "write h", "write h", "write h", "in step",
                                        "in step", "in step", "write q", "write g", "write k", "write v", "write H",
                                        "write y", "save", "hs1"}));
    EXPECT_TRUE(StepLog().empty()) << ::testing::PrintToString(StepLog());
}

INSTANTIATE_TEST_SUITE_P(Paces, ByteFrameDamagedLateAnswer, ::testing::Values(9600u, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param ? "Paced" + std::to_string(info.param) : std::string("AtOnce");
                         });

} // namespace
