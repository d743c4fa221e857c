// The channel and personality pages talk through two text events: the
// air baud rate picked on the personality page gives the current channel a
// bandwidth that fits it (21), and the bandwidth of the channel marked
// current picks an air baud rate that fits it (20).
#include <QAbstractButton>
#include <QComboBox>

#include "Application/mfc/core/impl/CellControls.h"
#include "device/uitext/UiText.h"
#include "pages/ChannelDialog.h"
#include "pages/PersonalityDialog.h"
#include "gui/pages/RecordingServices.h"

namespace {

using namespace pagetest;

// Queued events reach every page at once, as the broadcast worker would
// deliver them (each page copies what it needs during the call).
class BusController : public RecordingController {
public:
    // Records each posted event's type, code and payload under the lock, then delivers the same
    // record to every page through SendBroadcast and frees it. The lock's scope ends before
    // delivery, so a page that posts in reply can take the lock again.
    void PostBroadcast(CBRCAST* record) override
    {
        const unsigned type = record->GetType();
        {
            std::lock_guard<std::mutex> g(mutex);
            PostedEvent e;
            e.type = type;
            e.code = record->GetCode();
            // The payload is copied byte for byte here because the record is freed after delivery,
            // and Posted() is read only after that.
            e.payload.assign(reinterpret_cast<const char*>(record->GetPayload()),
                             static_cast<std::size_t>(record->GetPayloadLength()));
            posted.push_back(e);
        }
        SendBroadcast(type, reinterpret_cast<BroadcastValue>(record));
        FreeBroadcast(record);
    }
};

// Puts the number in the upper 16 bits, leaving the low bits free: Packed(19) is 19 << 16 =
// 1245184, and the protocol item below adds 1 with an OR.
constexpr int Packed(int device) { return device << 16; }

class ChannelAndPersonality : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Routes both pages' posts through the bus, so an event one page posts reaches the other.
        GetWindowServices().controller = &bus;
        ModelCapabilities& c = g_DeviceData.Capabilities;
        // Capabilities are reset so options left by an earlier test cannot add to the lists built
        // below.
        c = ModelCapabilities{};
        c.EditionCode = 0;
        AppendOptionItem(c.ProtocolTypeAllowed, u"Transparent", u"", Packed(1) | 1);
        // Two rates, 9 and 19, are both defined and allowed; p.LinkRate = 9 below makes the combo
        // start on 9600.
        for (auto [name, v] : {std::pair{u"9600", 9}, {u"19200", 19}}) {
            AppendOptionItem(c.LinkRateDefinitions, name, Packed(v));
            AppendOptionItem(c.LinkRateAllowed, name, Packed(v));
        }
        // The second text pairs each bandwidth with the air rate it fits: 12.5K with 9600, 25K
        // with 19200. Both tests depend on this pairing.
        AppendOptionItem(c.BandWidthAllowed, u"12.5K", u"9600", Packed(1));
        AppendOptionItem(c.BandWidthAllowed, u"25K", u"19200", Packed(2));
        AppendOptionItem(c.ChannelSizeDefinitions, u"16", 0);
        for (int f = kEditChannelList; f <= kEditBandWidth; ++f) c.EditableFlags[f] = 1;
        DeviceParameters& p = g_DeviceData.Parameters;
        p.ProtocolType = 1;
        p.LinkRate = 9;
        // Rows 0 and 2 show 12.5K and row 1 shows 25K, which the tests read back through the
        // list's column 3.
        p.ChannelList = {{1, 433125000, 433125000, 1}, {2, 440000000, 440000000, 2}, {3, 450000000, 450000000, 1}};
        // Row 0 is the current channel, the only row the first test expects to change.
        p.CurrentChannel = 0;

        channel = std::make_unique<CUIChannelDialog>();
        personality = std::make_unique<CUIPersoalityDialog>();
        ASSERT_TRUE(channel->CreatePage(&host, 0, nullptr));
        ASSERT_TRUE(personality->CreatePage(&host, 0, nullptr));
        channel->ShowWindow(SW_SHOW);
        // Both pages receive this so they show g_DeviceData before each test;
        // ProcessPostedMessages then runs whatever the pages posted in reply.
        bus.SendBroadcast(18, 1);
        ProcessPostedMessages();
    }
    void TearDown() override
    {
        // The pages are destroyed before the base TearDown, while the host they were created on
        // still exists.
        channel.reset();
        personality.reset();
        PageTest::TearDown();
    }
    QComboBox* LinkRate() { return personality->DlgItem<QComboBox>(CUIPersoalityDialog::kLinkRateCombo); }

    BusController bus;
    std::unique_ptr<CUIChannelDialog> channel;
    std::unique_ptr<CUIPersoalityDialog> personality;
};

TEST_F(ChannelAndPersonality, PickedAirRateGivesTheCurrentChannelAFittingBandwidth)
{
    ASSERT_EQ(channel->List().GetItemText(0, 3), QStringLiteral("12.5K"));
    // Picking 19200 in the combo is what makes the personality page post event 21.
    LinkRate()->setCurrentIndex(LinkRate()->findText(QStringLiteral("19200")));
    ProcessPostedMessages();
    EXPECT_EQ(channel->List().GetItemText(0, 3), QStringLiteral("25K"));
    EXPECT_EQ(channel->List().GetItemText(2, 3), QStringLiteral("12.5K"));  // not the current channel
}

TEST_F(ChannelAndPersonality, ChannelMarkedCurrentPicksAFittingAirRate)
{
    ASSERT_EQ(LinkRate()->currentText(), QStringLiteral("9600"));
    // Column 0 of row 1 holds the radio button that marks a channel current.
    auto* radio = dynamic_cast<CButton*>(channel->List().GetCellWindow(1, 0));
    ASSERT_NE(radio, nullptr);
    radio->Button()->click();
    ProcessPostedMessages();
    ASSERT_FALSE(bus.Posted(20).empty());
    // The payload is the bandwidth text, and the personality page turns 25K into 19200 through the
    // pairing set up above.
    EXPECT_EQ(bus.Posted(20).back().payload, "25K");
    EXPECT_EQ(LinkRate()->currentText(), QStringLiteral("19200"));
}

}  // namespace
