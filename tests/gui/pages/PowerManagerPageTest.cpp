// The power page: voltages to and from the record, the typing check and the
// normalisation when the focus leaves, the collection pass, read and write
// replies, and the input-voltage calibration switch.
#include <climits>

#include <QLabel>
#include <QPushButton>

#include "core/affair/UnitsOfWork.h"
#include "core/controller/ProccessController.h"
#include "device/model/DataModel.h"
#include "gui/pages/RecordingServices.h"
#include "pages/PowerManagerDialog.h"
#include "support/RadioTimeOuts.h"
#include "support/TimeScale.h"
#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/SimRadio.h"

namespace {

using namespace pagetest;

constexpr char kCollectRefused[] = "00000006.0001.0027";
constexpr char kReadMissing[] = "00000006.0001.0026";
constexpr char kWriteRefused[] = "00000006.0001.0025";
constexpr char kCalibrationFailed[] = "00000006.0004.0002";
constexpr char kCommandCut[] = "00000006.0003.0002";
constexpr char kLinkLost[] = "00000006.0003.0001";

class PowerPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        AddStatusKeys(language, {kCollectRefused, kReadMissing, kWriteRefused, kCalibrationFailed, kCommandCut, kLinkLost});
        language.texts["00000003.0007.0001"] = QStringLiteral("Power");
        language.texts["00000003.0007.0002"] = QStringLiteral("Alarm");
        language.texts["00000003.0007.0004"] = QStringLiteral("Calibrate");
        unsigned char* flags = g_DeviceData.Capabilities.EditableFlags;
        flags[kEditLowVoltageAlarm] = flags[kEditWirelessTransVoltage] = flags[kEditInputVoltageCalibration] = 1;
    }
    void TearDown() override
    {
        page.reset();
        PageTest::TearDown();
    }
    void Open()
    {
        page = std::make_unique<CUIPowerManagerDialog>();
        ASSERT_TRUE(page->CreatePage(&host, 0, nullptr));
        page->ShowWindow(SW_SHOW);
        ProcessPostedMessages();
        alarm = page->DlgItem<QLineEdit>(CUIPowerManagerDialog::kLowVoltageAlarmEdit);
        sending = page->DlgItem<QLineEdit>(CUIPowerManagerDialog::kSendingVoltageEdit);
        ASSERT_TRUE(alarm && sending);
    }
    void SetVoltages(const char* a, const char* b)
    {
        g_DeviceData.Parameters.LowVoltageAlarm = a;
        g_DeviceData.Parameters.WirelessTransVoltage = b;
        Deliver(18, 1);
    }
    QPushButton* Button() { return page->DlgItem<QPushButton>(CUIPowerManagerDialog::kCalibrationButton); }

    std::unique_ptr<CUIPowerManagerDialog> page;
    QLineEdit* alarm = nullptr;
    QLineEdit* sending = nullptr;
};

TEST_F(PowerPage, ReloadFillsTheEditsAndExportStoresThemBack)
{
    Open();
    EXPECT_EQ(alarm->text(), QString());
    SetVoltages("11.5", "10.0");
    EXPECT_EQ(alarm->text(), QStringLiteral("11.5"));
    EXPECT_EQ(sending->text(), QStringLiteral("10.0"));

    alarm->clear();
    QTest::keyClicks(alarm, "12.0");
    LoseFocus(alarm);
    Deliver(18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.LowVoltageAlarm, "12.0");
    EXPECT_EQ(g_DeviceData.Parameters.WirelessTransVoltage, "10.0");

    // Invalid voltages at an export leave the record alone, without a line.
    alarm->setText(QStringLiteral("08.0"));
    Deliver(18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.LowVoltageAlarm, "12.0");
    EXPECT_TRUE(StatusLines().isEmpty());
}

TEST_F(PowerPage, TypingCheckKeepsOnlyVoltageShapedTexts)
{
    Open();
    struct Case {
        const char* before;
        const char* typed;
        const char* after;
    } cases[] = {
        {"", "12.34", "12.34"},
        {"", "9", "9"},
        {"12", "a", "12"},
        {"12.3", ".", "12.3"},      // a second point
        {"12.34", "5", "12.34"},    // a third decimal
        {"", ".", ""},              // a digit must come first
        {"", "123", "123"},         // the point is optional
        {"", "1234", "1234"},
        {"", "12345", "1234"},
    };
    for (const Case& c : cases) {
        alarm->setText(QString::fromLatin1(c.before));
        QTest::keyClicks(alarm, QString::fromLatin1(c.typed));
        EXPECT_EQ(alarm->text(), QString::fromLatin1(c.after)) << c.before << " + " << c.typed;
        EXPECT_EQ(alarm->cursorPosition(), alarm->text().size()) << c.before << " + " << c.typed;
    }

    // A refused key typed in the middle puts the caret at the end.
    alarm->setText(QStringLiteral("12.3"));
    alarm->setCursorPosition(1);
    QTest::keyClicks(alarm, "x");
    EXPECT_EQ(alarm->text(), QStringLiteral("12.3"));
    EXPECT_EQ(alarm->cursorPosition(), 4);

    // A Chinese character is no digit.
    alarm->setText(QStringLiteral("1"));
    alarm->insert(QString::fromUtf8("伏"));
    EXPECT_EQ(alarm->text(), QStringLiteral("1"));

    // Deleting every character leaves the edit empty, and typing goes on
    // from there.
    alarm->setText(QStringLiteral("12"));
    QTest::keyClick(alarm, Qt::Key_Backspace);
    QTest::keyClick(alarm, Qt::Key_Backspace);
    EXPECT_EQ(alarm->text(), QString());
    QTest::keyClicks(alarm, "x");
    EXPECT_EQ(alarm->text(), QString());
}

TEST_F(PowerPage, LeavingAnEditNormalisesItsText)
{
    Open();
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"9", "09.0"}, {"12.34", "12.3"}, {"123", "23.0"}, {"1234", "34.0"}, {"16", "16.0"}, {"", "00.0"},
    };
    for (const Case& c : cases) {
        sending->setText(QString::fromLatin1(c.typed));
        LoseFocus(sending);
        EXPECT_EQ(sending->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST_F(PowerPage, CollectionAnswersOnlyForValidVoltages)
{
    Open();
    struct Case {
        const char* alarm;
        const char* sending;
        bool accepted;
    } cases[] = {
        {"16.0", "09.0", true},    // both bounds are inclusive
        {"12.0", "11.9", true},
        {"16.1", "10.0", false},
        {"12.0", "08.9", false},
        {"12.0", "12.0", false},   // the alarm must lie above the sending voltage
        {"10.0", "12.0", false},
        {"", "10.0", false},       // empty sorts before "09.0"
        {"12.0", "", false},
        {"9.5", "09.0", false},    // never normalised: "9.5" sorts after "16.0"
        {"09.5", "09.0", true},
    };
    for (const Case& c : cases) {
        CUIMessage::CloseOwnerWindows(nullptr);
        recorder.posted.clear();
        g_DeviceData.Parameters.LowVoltageAlarm = "old";
        g_DeviceData.Parameters.WirelessTransVoltage = "old";
        alarm->setText(QString::fromLatin1(c.alarm));
        sending->setText(QString::fromLatin1(c.sending));
        DeliverCode(14, 1);
        const auto answers = recorder.Posted(24);
        if (c.accepted) {
            ASSERT_EQ(answers.size(), 1u) << c.alarm << " / " << c.sending;
            EXPECT_EQ(answers[0].code, 1);
            EXPECT_EQ(g_DeviceData.Parameters.LowVoltageAlarm, c.alarm);
            EXPECT_EQ(g_DeviceData.Parameters.WirelessTransVoltage, c.sending);
            EXPECT_TRUE(StatusLines().isEmpty());
        } else {
            EXPECT_TRUE(answers.empty()) << c.alarm << " / " << c.sending;
            EXPECT_EQ(g_DeviceData.Parameters.LowVoltageAlarm, "old");
            EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kCollectRefused)}) << c.alarm << " / " << c.sending;
        }
    }
    // Another collection code is not a request to this page.
    alarm->setText(QStringLiteral("12.0"));
    sending->setText(QStringLiteral("10.0"));
    recorder.posted.clear();
    DeliverCode(14, 2);
    EXPECT_TRUE(recorder.posted.empty());
}

TEST_F(PowerPage, ReadAndWriteReplies)
{
    Open();
    model.decode = [](DeviceData& r) {
        r.Parameters.LowVoltageAlarm = "11.0";
        r.Parameters.WirelessTransVoltage = "10.5";
    };
    DeliverFrame(22, "\x02R\x01z-power");
    ASSERT_EQ(model.calls.size(), 1u);
    EXPECT_EQ(model.calls[0].bytes, "\x02R\x01z-power");
    EXPECT_TRUE(model.calls[0].intoRecord);
    EXPECT_EQ(model.calls[0].kind, 1);
    EXPECT_EQ(alarm->text(), QStringLiteral("11.0"));
    EXPECT_EQ(sending->text(), QStringLiteral("10.5"));

    // A written section the radio acknowledged shows nothing; one it did not,
    // or that got no reply at all, shows its line.
    model.answer = 1;
    DeliverFrame(23, "ack");
    EXPECT_TRUE(StatusLines().isEmpty());
    model.answer = 0;
    DeliverFrame(23, "nak");
    EXPECT_FALSE(model.calls.back().intoRecord);
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kWriteRefused)});
    Deliver(23, 0);
    EXPECT_EQ(StatusLines(), (QStringList{QString::fromLatin1(kWriteRefused), QString::fromLatin1(kWriteRefused)}));

    // A read without the reply keeps the edits and says so.
    CUIMessage::CloseOwnerWindows(nullptr);
    Deliver(22, 0);
    EXPECT_EQ(alarm->text(), QStringLiteral("11.0"));
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kReadMissing)});
}

TEST_F(PowerPage, CalibrationSwitchesOnlyWhenTheRadioAcknowledges)
{
    Open();
    // Without a link nothing is sent.
    Button()->click();
    EXPECT_TRUE(recorder.scripts.empty());

    recorder.connected = 1;
    Button()->click();
    ASSERT_EQ(recorder.scripts.size(), 1u);
    EXPECT_EQ(recorder.scripts[0], "OnWriteInputVoltageCal\x04\x04OnCalibrateInputVoltage\x17\x17" "1\x04\x04" "26");
    ASSERT_EQ(recorder.units.size(), 1u);
    IThreadAffair* unit = recorder.units[0];

    // While the request is in flight the switch takes no click.
    EXPECT_TRUE(page->CalibrationInFlight());
    EXPECT_FALSE(Button()->isEnabled());
    QTest::mouseClick(Button(), Qt::LeftButton);
    EXPECT_EQ(recorder.scripts.size(), 1u);

    // The unit's results reach this page (and only through its window).
    model.answer = 1;
    protocol ack(reinterpret_cast<const unsigned char*>("ack"), 0, 3, nullptr);
    std::thread([&] {
        unit->Deliver(reinterpret_cast<BroadcastValue>(&ack), 26);
        unit->Finish(1);
    }).join();
    ProcessPostedMessages();
    EXPECT_EQ(page->CalibrationState(), 1);
    EXPECT_TRUE(static_cast<CImageButtonUI*>(CWnd::FromWidget(Button()))->IsActive());
    EXPECT_TRUE(recorder.Posted(25).empty());  // nothing went to the other viewers
    EXPECT_TRUE(Button()->isEnabled());
    EXPECT_TRUE(StatusLines().isEmpty());

    // The next click switches it off; an unacknowledged reply changes
    // nothing but says that the request failed.
    Button()->click();
    ASSERT_EQ(recorder.scripts.size(), 2u);
    EXPECT_EQ(recorder.scripts[1], "OnWriteInputVoltageCal\x04\x04OnCalibrateInputVoltage\x17\x17" "0\x04\x04" "26");
    model.answer = 0;
    recorder.units[1]->Deliver(reinterpret_cast<BroadcastValue>(&ack), 26);
    recorder.units[1]->Deliver(0, 26);
    recorder.units[1]->Finish(0);
    ProcessPostedMessages();
    EXPECT_EQ(page->CalibrationState(), 1);
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kCalibrationFailed)});
}

// Every way a calibration request can end gives the switch back, and every
// one but a confirmed switch says that it failed.
TEST_F(PowerPage, EveryEndOfACalibrationRequestFreesTheSwitch)
{
    Open();
    recorder.connected = 1;
    enum class End { Confirmed, Unconfirmed, Failed, FinishedWithoutReply, Vanished, Cut, LinkLost };
    const struct {
        const char* name;
        End end;
        int state;
        const char* line;   // the outcome's status line, or none
    } cases[] = {
        {"confirmed", End::Confirmed, 1, nullptr},
        {"the radio refused the value", End::Unconfirmed, 1, kCalibrationFailed},
        {"the exchange failed", End::Failed, 1, kCalibrationFailed},
        {"finished without a reply", End::FinishedWithoutReply, 1, kCalibrationFailed},
        {"the unit went without a word", End::Vanished, 1, kCalibrationFailed},
        {"cut by a disconnect", End::Cut, 1, kCommandCut},
        {"the cable was pulled", End::LinkLost, 1, kLinkLost},
    };
    protocol reply(reinterpret_cast<const unsigned char*>("ack"), 0, 3, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUIMessage::CloseOwnerWindows(nullptr);
        Button()->click();
        ASSERT_FALSE(recorder.units.empty());
        IThreadAffair* unit = recorder.units.back();
        ASSERT_TRUE(page->CalibrationInFlight());
        switch (c.end) {
        case End::Confirmed:
            model.answer = 1;
            unit->Deliver(reinterpret_cast<BroadcastValue>(&reply), 26);
            unit->Finish(1);
            break;
        case End::Unconfirmed:
            model.answer = 0;
            unit->Deliver(reinterpret_cast<BroadcastValue>(&reply), 26);
            unit->Finish(1);
            break;
        case End::Failed:
            unit->Finish(0);
            break;
        case End::FinishedWithoutReply:
            unit->Finish(1);
            break;
        case End::Vanished:
            recorder.units.pop_back();
            delete unit;
            break;
        case End::Cut:
            unit->Finish(kFinishCut);
            break;
        case End::LinkLost:
            unit->Finish(kFinishLinkLost);
            break;
        }
        ProcessPostedMessages();
        EXPECT_FALSE(page->CalibrationInFlight());
        // The switch is the page's again (the status window disables the whole
        // main window while it is open).
        EXPECT_TRUE(Button()->isEnabledTo(host.GetWidget()));
        EXPECT_EQ(page->CalibrationState(), c.state);
        EXPECT_EQ(StatusLines(), c.line ? QStringList{QString::fromLatin1(c.line)} : QStringList{});
    }
}

TEST_F(PowerPage, CalibrationResultsAfterThePageClosedAreDropped)
{
    Open();
    recorder.connected = 1;
    Button()->click();
    ASSERT_EQ(recorder.units.size(), 1u);
    page->ClosePage();
    page.reset();
    protocol ack(reinterpret_cast<const unsigned char*>("ack"), 0, 3, nullptr);
    recorder.units[0]->Deliver(reinterpret_cast<BroadcastValue>(&ack), 26);
    recorder.units[0]->Finish(1);
    ProcessPostedMessages();
    EXPECT_TRUE(model.calls.empty());
}

TEST_F(PowerPage, UnitThatCouldNotStartIsNotKept)
{
    Open();
    recorder.connected = 1;
    recorder.executeAnswer = 0;
    Button()->click();
    EXPECT_EQ(recorder.scripts.size(), 1u);
    EXPECT_TRUE(recorder.units.empty());
    EXPECT_EQ(page->CalibrationState(), 0);
    EXPECT_FALSE(page->CalibrationInFlight());
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kCalibrationFailed)});
    // The unit's notice of its end, drawn from the refused unit, changes nothing.
    ProcessPostedMessages();
    EXPECT_EQ(StatusLines().size(), 1);
}

TEST_F(PowerPage, EditableFlagsDecideWhatCanBeChanged)
{
    unsigned char* flags = g_DeviceData.Capabilities.EditableFlags;
    flags[kEditLowVoltageAlarm] = 0;
    flags[kEditInputVoltageCalibration] = 0;
    Open();
    EXPECT_FALSE(alarm->isEnabled());
    EXPECT_TRUE(sending->isEnabled());
    EXPECT_TRUE(Button()->isHidden());
    EXPECT_FALSE(Button()->isEnabled());
    EXPECT_TRUE(page->GetDlgItem(CUIPowerManagerDialog::kCalibrationCaption)->isHidden());
    SetVoltages("11.0", "10.0");
    EXPECT_EQ(alarm->text(), QStringLiteral("11.0"));

    flags[kEditInputVoltageCalibration] = 1;
    page->InitPage();
    EXPECT_FALSE(Button()->isHidden());
    EXPECT_TRUE(Button()->isEnabled());
    EXPECT_FALSE(page->GetDlgItem(CUIPowerManagerDialog::kCalibrationCaption)->isHidden());
}

TEST_F(PowerPage, CaptionsComeFromTheLanguage)
{
    Open();
    EXPECT_EQ(page->GetDlgItemText(1038), QStringLiteral("Power"));
    EXPECT_EQ(page->GetDlgItemText(1041), QStringLiteral("Alarm"));
    EXPECT_EQ(page->GetDlgItemText(1042), QString());  // no text for that key
    EXPECT_EQ(page->GetDlgItemText(1043), QStringLiteral("Calibrate"));
    language.texts["00000003.0007.0002"] = QStringLiteral("Low alarm");
    Deliver(3, 0);
    EXPECT_EQ(page->GetDlgItemText(1041), QStringLiteral("Low alarm"));
}

}  // namespace

// The calibration switch against the controller, the data model and the
// simulated radio: the command the page builds is the one the radio gets,
// and the radio's acknowledgement switches the page.
class PowerPageRadio : public PowerPage {
protected:
    void SetUp() override
    {
        PowerPage::SetUp();
        ASSERT_TRUE(radio.Start());
        // No answer can miss its time-out, however slow the machine.
        radiotimeouts::NeverRunOut(radio);
        real = std::make_unique<ProccessController>(&dataModel);
        slot = real.get();
        GetWindowServices().controller = real.get();
        GetWindowServices().model = &dataModel;
        std::string script = "OnDeviceConnected\x04\x04" + radio.Path() + "\x04\x04" "115200";
        char* text = script.data();
        ASSERT_EQ(real->Execute(&text, nullptr, true), 1);
        ASSERT_EQ(real->IsConnected(), 1);
    }
    void TearDown() override
    {
        page.reset();
        EXPECT_TRUE(WaitForUnitsOfWork(30000));
        if (real->IsConnected()) {
            std::string script = "OnDeviceConnected\x04\x04" + radio.Path() + "\x04\x04" "115200";
            char* text = script.data();
            real->Execute(&text, nullptr, true);
        }
        radio.SetArrivalHook({});
        SetTimeoutScale(1.0);
        PowerPage::TearDown();
        slot = nullptr;
        real.reset();
        radio.Stop();
    }
    ByteFrameFamily& Family() { return *radio.FamilyAs<ByteFrameFamily>(); }

    SimRadio radio{std::make_unique<ByteFrameFamily>()};
    IController* slot = nullptr;
    DataModel dataModel{&slot};
    std::unique_ptr<ProccessController> real;
};

TEST_F(PowerPageRadio, EachAcknowledgedClickSwitchesTheRadioAndThePage)
{
    Open();
    for (int expected : {1, 0, 1}) {
        Button()->click();
        // The switch takes the next click once its request has ended.
        ASSERT_TRUE(WaitFor([&] { return page->CalibrationState() == expected && !page->CalibrationInFlight(); }))
            << expected;
        ASSERT_TRUE(WaitForUnitsOfWork(30000));
        EXPECT_EQ(Family().Field("InputVoltageCal"), Bytes{static_cast<std::uint8_t>(expected)}) << expected;
    }
    EXPECT_TRUE(StatusLines().isEmpty());
}

TEST_F(PowerPageRadio, SilentRadioLeavesTheSwitchAsItWasAndSaysSo)
{
    Open();
    radio.SilenceFrom(1);
    radiotimeouts::RunOutFrom(radio, 1);
    Button()->click();
    ASSERT_TRUE(WaitForUnitsOfWork(60000));
    ProcessPostedMessages();
    EXPECT_EQ(page->CalibrationState(), 0);
    EXPECT_FALSE(page->CalibrationInFlight());
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kCalibrationFailed)});
}

TEST_F(PowerPageRadio, ClicksWhileTheRequestIsInFlightSendNothing)
{
    Open();
    // A 9600-baud line on which the radio answers after 200 ms.
    radio.SetPacingBaud(9600);
    radio.AddFault({SimFault::LateReply, 1, INT_MAX, 200, {}});
    QTest::mouseClick(Button(), Qt::LeftButton);
    QTest::mouseClick(Button(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !page->CalibrationInFlight(); }, 60000));
    ASSERT_TRUE(WaitForUnitsOfWork(30000));
    // One exchange (three handshakes, the value, save, exit), and the switch
    // shows what the radio holds.
    EXPECT_EQ(radio.Received().size(), 6u);
    EXPECT_EQ(Family().Field("InputVoltageCal"), Bytes{1});
    EXPECT_EQ(page->CalibrationState(), 1);
    EXPECT_TRUE(Button()->isEnabled());
    EXPECT_TRUE(StatusLines().isEmpty());
}
