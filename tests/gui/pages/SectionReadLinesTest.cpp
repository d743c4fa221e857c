// A section read that brought no reply: each page says why on its own line
// (or leaves it to the command's end line for a cut or a lost link), never
// takes the reason for a reply, and keeps what it showed. A section a write
// stopped at is named the same way, with the reason the radio did not
// confirm it.
#include <functional>
#include <memory>
#include <string>

#include "Application/mfc/core/KeyArguments.h"
#include "core/affair/IThreadAffair.h"
#include "gui/pages/PageEventSupport.h"
#include "pages/BaseInfoDialog.h"
#include "pages/CallSignDialog.h"
#include "pages/ChannelDialog.h"
#include "pages/NetworkDialog.h"
#include "pages/PersonalityDialog.h"
#include "pages/PowerManagerDialog.h"

namespace {

using namespace pagefixtures;

class SectionReadLines : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ASSERT_TRUE(host.Create(9001, nullptr));
        ModelCapabilities& caps = g_DeviceData.Capabilities;
        caps.ChannelSizeDefinitions = {{u"16", u"", 0}};
        caps.EditableFlags[kEditNetwork] = 1;
        caps.EditableFlags[kEditCallSign] = 1;
        DeviceParameters& p = g_DeviceData.Parameters;
        p.ModelName = "KEPT";
        p.ChannelList = {{0, 433125000u, 433125000u, 1}};
        p.LowVoltageAlarm = "12.0";
        p.ServerAddress = "10.0.0.1";
        p.Server_CallContent = "CALL";
        p.LinkRate = 3;
    }
    void TearDown() override
    {
        page.reset();
        host.DestroyWindow();
        PageTest::TearDown();
    }

    CDialog host{9001};
    std::unique_ptr<CUIBaseClassDialog> page;
};

template <typename Page>
std::unique_ptr<CUIBaseClassDialog> Make()
{
    return std::make_unique<Page>();
}

} // namespace

TEST_F(SectionReadLines, EachReasonShowsItsSectionsLineOrNone)
{
    struct Section {
        const char* name;
        std::function<std::unique_ptr<CUIBaseClassDialog>()> make;
        BroadcastType event;
        // The line for: nothing in time, an unusable answer, lines nobody
        // asked for, more than the edition shows (null: none).
        std::string lines[4];
    };
    const Section sections[] = {
        {"base information", Make<CUIBaseInfoDialog>, 5,
         {"00000006.0001.0009", "00000006.0005.0001", "00000006.0005.0002", "00000006.0005.0001"}},
        {"channel list", Make<CUIChannelDialog>, 6,
         {"00000006.0001.0011", "00000006.0005.0003", "00000006.0005.0004", KeyWithArguments("00000006.0005.0005", {"16"})}},
        {"current channel", Make<CUIChannelDialog>, 7,
         {"", "00000006.0005.0011", "00000006.0005.0011", "00000006.0005.0011"}},
        {"radio settings", Make<CUIPersoalityDialog>, 8,
         {"00000006.0001.0010", "00000006.0005.0006", "00000006.0005.0007", "00000006.0005.0006"}},
        {"power", Make<CUIPowerManagerDialog>, 22,
         {"00000006.0001.0026", "00000006.0005.0008", "00000006.0005.0008", "00000006.0005.0008"}},
        {"network", Make<CUINetworkDialog>, 27,
         {"00000006.0001.0028", "00000006.0005.0009", "00000006.0005.0009", "00000006.0005.0009"}},
        {"call sign", Make<CUICallSign>, 32,
         {"00000006.0001.0036", "00000006.0005.0010", "00000006.0005.0010", "00000006.0005.0010"}},
    };
    const struct {
        const char* name;
        BroadcastValue value;
        int line;   // index into the section's lines, -1 for none
    } reasons[] = {
        {"nothing in time", 0, 0},
        {"cut", kFinishCut, -1},
        {"link lost", kFinishLinkLost, -1},
        {"answer unusable", kSectionAnswerUnusable, 1},
        {"lines nobody asked for", kSectionAnswerInDoubt, 2},
        {"over the edition's limit", kSectionAnswerOverLimit, 3},
    };
    for (const Section& s : sections) {
        SCOPED_TRACE(s.name);
        page = s.make();
        ASSERT_TRUE(page->CreatePage(&host, 0, nullptr));
        Deliver();
        for (const auto& r : reasons) {
            SCOPED_TRACE(r.name);
            Statuses().lines.clear();
            Broadcast(*page, s.event, r.value);
            std::vector<StatusLine> expected;
            if (r.line >= 0 && !s.lines[r.line].empty()) expected.emplace_back(s.lines[r.line], static_cast<int>(s.event), 2);
            EXPECT_EQ(Statuses().lines, expected);

            // Nothing was decoded: the record keeps what the page showed.
            const DeviceParameters& p = g_DeviceData.Parameters;
            EXPECT_EQ(p.ModelName, "KEPT");
            EXPECT_EQ(p.ChannelList.size(), 1u);
            EXPECT_EQ(p.LowVoltageAlarm, "12.0");
            EXPECT_EQ(p.ServerAddress, "10.0.0.1");
            EXPECT_EQ(p.Server_CallContent, "CALL");
            EXPECT_EQ(p.LinkRate, 3);
        }
        page.reset();
    }
}

using SectionWriteLines = SectionReadLines;

TEST_F(SectionWriteLines, EachReasonShowsItsSectionsLineOrNone)
{
    struct Section {
        const char* name;
        std::function<std::unique_ptr<CUIBaseClassDialog>()> make;
        BroadcastType event;
        // The line for: not confirmed, an unusable answer, refused, lines
        // nobody asked for.
        const char* lines[4];
    };
    const Section sections[] = {
        {"base information", Make<CUIBaseInfoDialog>, 13,
         {"00000006.0001.0012", "00000006.0010.0006", "00000006.0010.0013", "00000006.0010.0017"}},
        {"channel list", Make<CUIChannelDialog>, 11,
         {"00000006.0001.0005", "00000006.0010.0007", "00000006.0010.0014", "00000006.0010.0018"}},
        {"current channel", Make<CUIChannelDialog>, 12,
         {"00000006.0010.0005", "00000006.0010.0008", "00000006.0010.0015", "00000006.0010.0019"}},
        {"radio settings", Make<CUIPersoalityDialog>, 10,
         {"00000006.0001.0004", "00000006.0010.0009", "00000006.0010.0016", "00000006.0010.0020"}},
        // Sections the terminal never writes: a refusal reads as not
        // confirmed, lines nobody asked for as an unusable answer.
        {"power", Make<CUIPowerManagerDialog>, 23,
         {"00000006.0001.0025", "00000006.0010.0010", "00000006.0001.0025", "00000006.0010.0010"}},
        {"network", Make<CUINetworkDialog>, 28,
         {"00000006.0001.0029", "00000006.0010.0011", "00000006.0001.0029", "00000006.0010.0011"}},
        {"call sign", Make<CUICallSign>, 33,
         {"00000006.0001.0037", "00000006.0010.0012", "00000006.0001.0037", "00000006.0010.0012"}},
    };
    protocol confirmation = FrameOf(simframe::WriteAck());
    protocol notTaken = FrameOf(simframe::Seal('A', Bytes{'n', 0x5E}));
    const struct {
        const char* name;
        BroadcastValue value;
        int line;   // index into the section's lines, -1 for none
    } answers[] = {
        {"confirmed", reinterpret_cast<BroadcastValue>(&confirmation), -1},
        {"an answer that says not taken", reinterpret_cast<BroadcastValue>(&notTaken), 0},
        {"nothing in time", 0, 0},
        {"cut", kFinishCut, -1},
        {"link lost", kFinishLinkLost, -1},
        {"answer unusable", kSectionAnswerUnusable, 1},
        {"refused", kSectionRefused, 2},
        {"lines nobody asked for", kSectionAnswerInDoubt, 3},
    };
    for (const Section& s : sections) {
        SCOPED_TRACE(s.name);
        page = s.make();
        ASSERT_TRUE(page->CreatePage(&host, 0, nullptr));
        Deliver();
        for (const auto& a : answers) {
            SCOPED_TRACE(a.name);
            Statuses().lines.clear();
            Broadcast(*page, s.event, a.value);
            std::vector<StatusLine> expected;
            if (a.line >= 0) expected.emplace_back(s.lines[a.line], static_cast<int>(s.event), 2);
            EXPECT_EQ(Statuses().lines, expected);
        }
        page.reset();
    }
}
