// The personality page: options to and from the record, the protocol mask,
// FEC, the air baud rates a protocol allows, the text events with the channel
// page, read and write replies, the collection pass and the 4720K layout.
#include <QComboBox>

#include "device/uitext/UiText.h"
#include "pages/PersonalityDialog.h"
#include "gui/pages/RecordingServices.h"

namespace {

using namespace pagetest;

constexpr char kReadMissing[] = "00000006.0001.0010";
constexpr char kWriteRefused[] = "00000006.0001.0004";

constexpr int Packed(int device, int low = 0) { return device << 16 | low; }

class PersonalityPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        AddStatusKeys(language, {kReadMissing, kWriteRefused});
        language.texts["00000002.0004.0001"] = QStringLiteral("Personality");
        language.texts["00000002.0004.0001.0002"] = QStringLiteral("Air rate");
        ModelCapabilities& c = g_DeviceData.Capabilities;
        c = ModelCapabilities{};
        // Three protocols: one leaves the air baud rates alone, one allows
        // two of them, one names none that is known.
        AppendOptionItem(c.ProtocolTypeAllowed, u"Plain", u"", Packed(3, 4));
        AppendOptionItem(c.ProtocolTypeAllowed, u"Transparent", u"9600,19200", Packed(1, 1));
        AppendOptionItem(c.ProtocolTypeAllowed, u"Mesh", u"115200", Packed(2, 2));
        for (auto [name, v] : {std::pair{u"4800", 4}, {u"9600", 9}, {u"19200", 19}}) {
            AppendOptionItem(c.LinkRateDefinitions, name, Packed(v));
            AppendOptionItem(c.LinkRateAllowed, name, Packed(v));
        }
        AppendOptionItem(c.UartRateAllowed, u"38400", Packed(38));
        AppendOptionItem(c.UartRateAllowed, u"115200", Packed(115));
        AppendOptionItem(c.PowerLevelAllowed, u"Low", Packed(0));
        AppendOptionItem(c.PowerLevelAllowed, u"High", Packed(1));
        AppendOptionItem(c.TransceiverModeAllowed, u"Half", Packed(0));
        AppendOptionItem(c.TransceiverModeAllowed, u"Full", Packed(1));
        AppendOptionItem(c.BandWidthAllowed, u"12.5K", u" ,4800,9600", Packed(1));
        AppendOptionItem(c.BandWidthAllowed, u"25K", u"38400,19200,9600", Packed(2));
        AppendOptionItem(c.BandWidthAllowed, u"25K", u"4800", Packed(3));
        AppendOptionItem(c.BandWidthAllowed, u"50K", u"57600", Packed(4));
        for (int f = kEditProtocolType; f <= kEditTransceiverMode; ++f) c.EditableFlags[f] = 1;
    }
    void TearDown() override
    {
        page.reset();
        PageTest::TearDown();
    }
    void Open(int edition = 0)
    {
        g_DeviceData.Capabilities.EditionCode = edition;
        page = std::make_unique<CUIPersoalityDialog>();
        ASSERT_TRUE(page->CreatePage(&host, 0, nullptr));
        page->ShowWindow(SW_SHOW);
        ProcessPostedMessages();
    }
    QComboBox* Combo(int id) { return page->DlgItem<QComboBox>(id); }
    QString Shown(int id) { return Combo(id)->currentIndex() < 0 ? QString() : Combo(id)->currentText(); }
    QStringList Items(int id)
    {
        QStringList out;
        for (int i = 0; i < Combo(id)->count(); ++i) out << Combo(id)->itemText(i);
        return out;
    }
    // What the operator's pick does: the list reports a selection change.
    void Pick(int id, const char* name) { Combo(id)->setCurrentIndex(Combo(id)->findText(QString::fromUtf8(name))); }
    void SetRecord(int protocol, int link, int uart, int power, int mode, int pec)
    {
        DeviceParameters& p = g_DeviceData.Parameters;
        p.ProtocolType = protocol;
        p.LinkRate = link;
        p.UartRate = uart;
        p.TxPowerLevel = power;
        p.TransceiverMode = mode;
        p.PEC = pec;
    }

    std::unique_ptr<CUIPersoalityDialog> page;
};

using C = CUIPersoalityDialog;

TEST_F(PersonalityPage, ReloadShowsTheRecordAndExportStoresItBack)
{
    Open();
    EXPECT_EQ(Items(C::kProtocolTypeCombo), (QStringList{"Plain", "Transparent", "Mesh"}));
    EXPECT_EQ(Items(C::kFecCombo), (QStringList{"ON", "OFF"}));

    SetRecord(1, 19, 115, 1, 0, 1);
    Deliver(18, 1);
    EXPECT_EQ(Shown(C::kProtocolTypeCombo), "Transparent");
    EXPECT_EQ(Items(C::kLinkRateCombo), (QStringList{"9600", "19200"}));  // narrowed by the protocol
    EXPECT_EQ(Shown(C::kLinkRateCombo), "19200");
    EXPECT_EQ(Shown(C::kUartRateCombo), "115200");
    EXPECT_EQ(Shown(C::kPowerLevelCombo), "High");
    EXPECT_EQ(Shown(C::kTransceiverModeCombo), "Half");
    EXPECT_EQ(Shown(C::kFecCombo), "ON");
    // Showing the record is not a pick: the record stays and nothing is sent.
    EXPECT_EQ(g_DeviceData.Parameters.LinkRate, 19);
    EXPECT_TRUE(recorder.Posted(21).empty());

    SetRecord(0, 0, 0, 0, 1, 0);
    g_DeviceData.Parameters.ProtocolMask = 0x100;
    Deliver(18, 2);
    const DeviceParameters& p = g_DeviceData.Parameters;
    EXPECT_EQ(p.ProtocolType, 1);
    EXPECT_EQ(p.ProtocolMask, 7);  // every protocol on offer, whichever is chosen
    EXPECT_EQ(p.LinkRate, 19);
    EXPECT_EQ(p.UartRate, 115);
    EXPECT_EQ(p.TxPowerLevel, 1);
    EXPECT_EQ(p.TransceiverMode, 0);
    EXPECT_EQ(p.PEC, 1);
}

TEST_F(PersonalityPage, FecShowsOnForEveryValueButZero)
{
    Open();
    struct Case {
        int pec;
        const char* shown;
        int stored;
    } cases[] = {{1, "ON", 1}, {0, "OFF", 0}, {2, "ON", 1}, {-1, "ON", 1}};
    for (const Case& c : cases) {
        SetRecord(1, 9, 38, 0, 0, c.pec);
        Deliver(18, 1);
        EXPECT_EQ(Shown(C::kFecCombo), c.shown) << c.pec;
        Deliver(18, 2);
        EXPECT_EQ(g_DeviceData.Parameters.PEC, c.stored) << c.pec;
    }
}

TEST_F(PersonalityPage, ValueNoOptionCarriesLeavesNoSelectionAndKeepsTheRecord)
{
    Open();
    SetRecord(7, 77, 77, 77, 77, 0);
    Deliver(18, 1);
    for (int id : {C::kProtocolTypeCombo, C::kUartRateCombo, C::kPowerLevelCombo, C::kTransceiverModeCombo}) {
        EXPECT_EQ(Combo(id)->currentIndex(), -1) << id;
    }
    Deliver(18, 2);
    const DeviceParameters& p = g_DeviceData.Parameters;
    EXPECT_EQ(p.ProtocolType, 7);
    EXPECT_EQ(p.UartRate, 77);
    EXPECT_EQ(p.TxPowerLevel, 77);
    EXPECT_EQ(p.TransceiverMode, 77);
    EXPECT_EQ(p.ProtocolMask, 7);

    // A list item whose name is no longer allowed adds nothing to the mask.
    g_DeviceData.Capabilities.ProtocolTypeAllowed.pop_back();
    Deliver(18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.ProtocolMask, 5);
}

TEST_F(PersonalityPage, PickingAProtocolOffersItsRatesAndTellsTheChannelPage)
{
    Open();
    SetRecord(3, 4, 38, 0, 0, 0);
    Deliver(18, 1);
    EXPECT_EQ(Items(C::kLinkRateCombo), (QStringList{"4800", "9600", "19200"}));

    Pick(C::kProtocolTypeCombo, "Transparent");
    EXPECT_EQ(Items(C::kLinkRateCombo), (QStringList{"9600", "19200"}));
    EXPECT_EQ(Shown(C::kLinkRateCombo), "9600");
    EXPECT_EQ(g_DeviceData.Parameters.LinkRate, 9);  // written at once, before any write
    auto sent = recorder.Posted(21);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, "9600");  // the name alone, no terminating zero

    // A protocol without a list of rates keeps the rates offered before.
    Pick(C::kProtocolTypeCombo, "Plain");
    EXPECT_EQ(Items(C::kLinkRateCombo), (QStringList{"9600", "19200"}));
    EXPECT_EQ(recorder.Posted(21).back().payload, "9600");

    // One that names no known rate empties the list and sends an empty name.
    Pick(C::kProtocolTypeCombo, "Mesh");
    EXPECT_TRUE(Items(C::kLinkRateCombo).isEmpty());
    EXPECT_EQ(Combo(C::kLinkRateCombo)->currentIndex(), -1);
    EXPECT_EQ(g_DeviceData.Parameters.LinkRate, 9);
    ASSERT_EQ(recorder.Posted(21).size(), 3u);
    EXPECT_EQ(recorder.Posted(21).back().payload, "");

    // Picking an air baud rate sends its name too.
    Pick(C::kProtocolTypeCombo, "Transparent");
    Pick(C::kLinkRateCombo, "19200");
    EXPECT_EQ(recorder.Posted(21).back().payload, "19200");
    EXPECT_EQ(g_DeviceData.Parameters.LinkRate, 9);  // stored with the page, not on the pick
}

TEST_F(PersonalityPage, BandwidthFromTheChannelPageSelectsAFittingRate)
{
    Open();
    SetRecord(3, 4, 38, 0, 0, 0);
    Deliver(18, 1);
    ASSERT_EQ(Shown(C::kLinkRateCombo), "4800");
    struct Case {
        const char* bandwidth;
        const char* shown;
    } cases[] = {
        {"25K", "19200"},    // 38400 is not offered; only the first "25K" counts
        {"12.5K", "4800"},   // a lone blank token is skipped
        {"50K", "4800"},     // lists nothing offered
        {"100K", "4800"},    // no such bandwidth
        {"", "4800"},
    };
    for (const Case& c : cases) {
        Pick(C::kLinkRateCombo, "4800");
        DeliverText(20, c.bandwidth);
        EXPECT_EQ(Shown(C::kLinkRateCombo), c.shown) << c.bandwidth;
    }
    // The record changes only when the page is next stored, and the choice
    // goes back to the channel page only when the operator picks.
    DeliverText(20, "25K");
    EXPECT_EQ(g_DeviceData.Parameters.LinkRate, 4);
    const std::size_t before = recorder.Posted(21).size();
    Deliver(20, 0);
    EXPECT_EQ(recorder.Posted(21).size(), before);
    Deliver(18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.LinkRate, 19);
}

TEST_F(PersonalityPage, ReadResetsTheValuesBeforeDecoding)
{
    Open();
    SetRecord(2, 19, 115, 1, 1, 1);
    g_DeviceData.Parameters.ProtocolMask = 7;
    DeliverFrame(8, "\x02R\x01z-personality");
    ASSERT_EQ(model.calls.size(), 1u);
    EXPECT_EQ(model.calls[0].bytes, "\x02R\x01z-personality");
    EXPECT_TRUE(model.calls[0].intoRecord);
    EXPECT_EQ(model.calls[0].kind, 1);
    const DeviceParameters& p = g_DeviceData.Parameters;
    EXPECT_EQ(p.ProtocolType, 1);
    EXPECT_EQ(p.ProtocolMask, 0);
    EXPECT_EQ(p.LinkRate, 0);
    EXPECT_EQ(p.UartRate, 0);
    EXPECT_EQ(p.TxPowerLevel, 0);
    EXPECT_EQ(p.TransceiverMode, 0);
    EXPECT_EQ(p.PEC, 0);
    EXPECT_EQ(Shown(C::kProtocolTypeCombo), "Transparent");
    EXPECT_EQ(Shown(C::kFecCombo), "OFF");

    // What the reply carries is shown.
    model.decode = [](DeviceData& r) { r.Parameters.UartRate = 38; };
    DeliverFrame(8, "again");
    EXPECT_EQ(Shown(C::kUartRateCombo), "38400");

    // No reply: the lists keep their selections and the record is not reset.
    g_DeviceData.Parameters.TxPowerLevel = 1;
    Deliver(8, 0);
    EXPECT_EQ(g_DeviceData.Parameters.TxPowerLevel, 1);
    EXPECT_EQ(Shown(C::kUartRateCombo), "38400");
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kReadMissing)});
}

TEST_F(PersonalityPage, WriteReplyTheRadioRefusedShowsALine)
{
    Open();
    model.answer = 1;
    DeliverFrame(10, "ack");
    EXPECT_TRUE(StatusLines().isEmpty());
    model.answer = 0;
    DeliverFrame(10, "nak");
    EXPECT_FALSE(model.calls.back().intoRecord);
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kWriteRefused)});
    // No reply at all: the radio did not confirm either.
    Deliver(10, 0);
    EXPECT_EQ(StatusLines(), (QStringList{QString::fromLatin1(kWriteRefused), QString::fromLatin1(kWriteRefused)}));
}

TEST_F(PersonalityPage, CollectionAlwaysAnswers)
{
    Open();
    SetRecord(77, 77, 77, 77, 77, 0);  // nothing selectable
    Deliver(18, 1);
    DeliverCode(14, 1);
    auto answers = recorder.Posted(15);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, 1);
    EXPECT_EQ(g_DeviceData.Parameters.ProtocolMask, 7);
    DeliverCode(14, 0);
    EXPECT_EQ(recorder.Posted(15).size(), 1u);
}

TEST_F(PersonalityPage, TerminalLayoutHidesPowerAndModeButKeepsThem)
{
    Open(C::kEdition4720K);
    for (int id : {C::kPowerLevelCombo, C::kPowerLevelCaption, C::kTransceiverModeCombo, C::kTransceiverModeCaption}) {
        EXPECT_TRUE(page->GetDlgItem(id)->isHidden()) << id;
    }
    for (int id : {C::kFecCombo, C::kFecCaption, C::kProtocolTypeCombo, C::kUartRateCombo}) {
        EXPECT_FALSE(page->GetDlgItem(id)->isHidden()) << id;
    }
    SetRecord(1, 9, 38, 1, 1, 0);
    Deliver(18, 1);
    EXPECT_EQ(Shown(C::kPowerLevelCombo), "High");
    g_DeviceData.Parameters.TxPowerLevel = 0;
    Deliver(18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.TxPowerLevel, 1);
    // The terminal's replies are text answers.
    DeliverFrame(8, "answer");
    EXPECT_EQ(model.calls.back().kind, 2);
}

TEST_F(PersonalityPage, EditableFlagsAndCaptions)
{
    g_DeviceData.Capabilities.EditableFlags[kEditUartRate] = 0;
    Open();
    EXPECT_FALSE(Combo(C::kUartRateCombo)->isEnabled());
    EXPECT_TRUE(Combo(C::kLinkRateCombo)->isEnabled());
    EXPECT_EQ(page->GetDlgItemText(C::kGroupBox), QStringLiteral("Personality"));
    EXPECT_EQ(page->GetDlgItemText(C::kLinkRateCaption), QStringLiteral("Air rate"));
    EXPECT_EQ(page->GetDlgItemText(C::kUartRateCaption), QString());  // key not in the language
    EXPECT_EQ(page->GetDlgItemText(C::kFecCaption), QStringLiteral("FEC"));
}

}  // namespace
