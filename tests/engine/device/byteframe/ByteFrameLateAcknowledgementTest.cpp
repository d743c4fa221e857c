// A write whose section the radio answers only after its repeat, both of that
// section's acknowledgements late: the first comes while the repeat waits,
// the second only once the next request is in, and the request after the
// section (another section, or the save) is never answered. Every write
// acknowledgement is the same five bytes, so the second one must not confirm
// that request: the write brings the exchange back in step with a short read
// first, and stops at the request with no reply, never in success. At the
// first, a middle and the last section, over a line at 9600 baud and one
// that carries everything at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

using namespace radiosession;

namespace {

enum class Place { First, Middle, Last };

struct LateCase {
    Place place;
    unsigned baud;   // 0: the bytes at once
};

std::string NameOf(const ::testing::TestParamInfo<LateCase>& info)
{
    static const char* const places[] = {"First", "Middle", "Last"};
    return std::string(places[static_cast<int>(info.param.place)]) +
           (info.param.baud ? "Paced" + std::to_string(info.param.baud) : std::string("AtOnce"));
}

// Requests 1 to 3 are the handshakes, 4 to 7 the sections, 8 the save and 9
// the exit frame; each section's code and the line a failure there logs.
const std::string kWrite = Items({
    "OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "0"}), "10",
    Section({"OnSetChannelList", "0"}), "11", Section({"OnSetCurrentChannel", "0", "1"}), "12",
    Section({"OnSetBaseInfo", "", "", "", "", ""}), "13", Section({"OnSetPowerManagent", "11", "12"}), "23"});
const std::vector<std::string> kRequests{"hs1", "hs2", "hs3", "write h", "write q", "write g", "write v", "save"};
const std::vector<std::string> kConfirmed{"10:A", "11:A", "12:A", "23:A"};
const std::vector<std::string> kStepCodes{"10", "11", "12", "23", "35"};
const std::vector<std::string> kStepLines{"OnWriteAll()::设置个性化参数", "OnWriteAll()::设置信道列表",
                                          "OnWriteAll()::设置当前频道号", "OnWriteAll()::设置电压参数失败",
                                          "OnWriteAll()::发送参数保存命令"};

class ByteFrameLateAcknowledgementConcurrency : public ByteFrameRadio, public ::testing::WithParamInterface<LateCase> {
protected:
    void SetUp() override
    {
        ByteFrameRadio::SetUp();
        unsigned char* editable = g_DeviceData.Capabilities.EditableFlags;
        std::fill(editable, editable + kEditableFlagCount, 0);   // no base information, no call sign
    }

    // The section answered late (the request number of its first try).
    int Late() const
    {
        switch (GetParam().place) {
        case Place::First: return 4;
        case Place::Middle: return 5;
        case Place::Last: return 7;
        }
        return 4;
    }
};

TEST_P(ByteFrameLateAcknowledgementConcurrency, TheRepeatsLateAcknowledgementNeverConfirmsTheNextRequest)
{
    const int late = Late();
    SimRadio& radio = session_->Radio();
    radio.SetPacingBaud(GetParam().baud);
    // Each of the section's two acknowledgements goes out only once the
    // request after it has come in; the next request is then never
    // answered, nor are its two repeats.
    radio.AddFault({SimFault::Overtaken, late, late + 1, 0, {}});
    // The read that brings the write back in step is answered; the request
    // after the section never is, nor its two repeats.
    radio.AddFault({SimFault::Silence, late + 3, late + 5, 0, {}});
    // The section's first try runs out the program's own time-out, which its
    // repeat shares, and so do the tries of the request after it.
    radiotimeouts::ScaleAtArrival(radio, {{late - 1, radiotimeouts::kReal}});
    ASSERT_EQ(session_->Connect(GetParam().baud ? GetParam().baud : 115200), 1);
    const std::size_t from = session_->Events().Count();

    EXPECT_EQ(session_->Run(kWrite, 9), 0) << "never confirmed by the acknowledgement of the section before";

    // The section stands (the radio acknowledged it); the request after it
    // goes three times and fails with no reply.
    const std::size_t next = static_cast<std::size_t>(late) - 3;   // its step, counted from the first section
    std::vector<std::string> requests(kRequests.begin(), kRequests.begin() + late);
    requests.push_back(kRequests[static_cast<std::size_t>(late - 1)]);
    requests.push_back("in step");
    for (int i = 0; i < 3; ++i) requests.push_back(kRequests[static_cast<std::size_t>(late)]);
    requests.push_back("hs1");
    EXPECT_EQ(Names(radio.Received()), requests);
    std::vector<std::string> events(kConfirmed.begin(), kConfirmed.begin() + static_cast<std::ptrdiff_t>(next));
    events.push_back(kStepCodes[next] + ":-");
    events.push_back("9=0");
    EXPECT_EQ(Describe(SectionEvents(session_->Events().Since(from))), events);
    EXPECT_EQ(StepLog(), std::vector<std::string>{kStepLines[next]});
    EXPECT_TRUE(Logged("先前请求的应答可能仍在途中，先读取一项参数使收发重新同步"));
}

INSTANTIATE_TEST_SUITE_P(Rows, ByteFrameLateAcknowledgementConcurrency,
                         ::testing::Values(LateCase{Place::First, 9600}, LateCase{Place::First, 0},
                                           LateCase{Place::Middle, 9600}, LateCase{Place::Middle, 0},
                                           LateCase{Place::Last, 9600}, LateCase{Place::Last, 0}),
                         NameOf);

} // namespace
