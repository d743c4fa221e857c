// The call-sign page: typing checks of the call sign and the interval, the
// interval's focus-loss default, record round trips, the collection answer
// and the read and write replies.
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include "gui/pages/PageEventSupport.h"
#include "pages/CallSignDialog.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"

using namespace pagefixtures;
using simframe::operator+;

namespace {

using C = CUICallSign;

class CallSignPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The host must exist before CreatePage, which places the page inside it.
        ASSERT_TRUE(host.Create(9001, nullptr));
        // Built after the fixture has set up the services, which a page
        // takes when it is constructed.
        page = std::make_unique<C>();
        ASSERT_TRUE(page->CreatePage(&host, 0, nullptr));
        callSign = page->DlgItem<QLineEdit>(C::kCallSignId);
        interval = page->DlgItem<QLineEdit>(C::kIntervalId);
        ASSERT_TRUE(callSign && interval);
    }
    void TearDown() override
    {
        page.reset();
        host.DestroyWindow();
        PageTest::TearDown();
    }

    // Sends FocusOut straight to the widget without moving the real focus. Calling it twice in a
    // row delivers two independent focus losses.
    static void LoseFocus(QWidget* w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }

    CDialog host{9001};
    std::unique_ptr<C> page;
    QLineEdit* callSign = nullptr;
    QLineEdit* interval = nullptr;
};

TEST_F(CallSignPage, TypingChecksKeepOnlyWhatTheRulesAllow)
{
    struct Case {
        const char* what;
        bool intervalField;
        QString typed;
        QString expected;
    };
    const Case cases[] = {
        {"letters and digits", false, QStringLiteral("BD7ABC01"), QStringLiteral("BD7ABC01")},
        {"blank refused", false, QStringLiteral("BD7 ABC"), QStringLiteral("BD7ABC")},
        {"hyphen refused", false, QStringLiteral("BD7-1"), QStringLiteral("BD71")},
        {"17th character refused", false, QStringLiteral("ABCDEFGHIJKLMNOPQ"), QStringLiteral("ABCDEFGHIJKLMNOP")},
        {"1 to 30", true, QStringLiteral("30"), QStringLiteral("30")},
        {"31 refused", true, QStringLiteral("31"), QStringLiteral("3")},
        {"99 refused", true, QStringLiteral("99"), QStringLiteral("9")},
        {"0 refused", true, QStringLiteral("0"), QString()},
        {"leading 0 refused", true, QStringLiteral("05"), QStringLiteral("5")},
        {"third digit refused", true, QStringLiteral("123"), QStringLiteral("12")},
        {"letter refused", true, QStringLiteral("1a"), QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* edit = c.intervalField ? interval : callSign;
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.expected);
    }
}

TEST_F(CallSignPage, AnEmptiedIntervalBecomesOneWhenTheFocusLeaves)
{
    QTest::keyClicks(interval, QStringLiteral("7"));
    QTest::keyClick(interval, Qt::Key_Backspace);
    EXPECT_EQ(interval->text(), QString());
    // Collected before the focus leaves, the empty interval is stored as 0.
    BroadcastCode(*page, 14, 1);
    EXPECT_EQ(g_DeviceData.Parameters.Server_CallInterval, 0);
    LoseFocus(interval);
    EXPECT_EQ(interval->text(), QStringLiteral("1"));
    // A second focus loss leaves the 1 as it is.
    LoseFocus(interval);
    EXPECT_EQ(interval->text(), QStringLiteral("1"));
    // An empty call sign stays empty.
    LoseFocus(callSign);
    EXPECT_EQ(callSign->text(), QString());
}

TEST_F(CallSignPage, RecordValuesRoundTripAndInvalidOnesShowTheLastAcceptedText)
{
    DeviceParameters& p = g_DeviceData.Parameters;
    // Before anything was accepted an invalid interval shows an empty field.
    p.Server_CallContent = "BD7XYZ";
    p.Server_CallInterval = 0;
    // An interval of 0 is invalid, and with nothing accepted yet the interval field shows empty
    // text.
    page->FillFromRecord(g_DeviceData);
    EXPECT_EQ(callSign->text(), QStringLiteral("BD7XYZ"));
    EXPECT_EQ(interval->text(), QString());

    p.Server_CallInterval = 12;
    page->FillFromRecord(g_DeviceData);
    EXPECT_EQ(interval->text(), QStringLiteral("12"));

    // Each invalid interval (0, 31, 255, -1) shows the last accepted "12". The call sign "BAD
    // CALL" contains a blank, so it falls back to "BD7XYZ".
    for (int bad : {0, 31, 255, -1}) {
        SCOPED_TRACE(bad);
        p.Server_CallInterval = bad;
        p.Server_CallContent = "BAD CALL";
        page->FillFromRecord(g_DeviceData);
        EXPECT_EQ(interval->text(), QStringLiteral("12"));
        EXPECT_EQ(callSign->text(), QStringLiteral("BD7XYZ"));
    }

    p = DeviceParameters();
    // The store writes the displayed texts, so the fallback values reach the emptied record.
    page->StoreToRecord(g_DeviceData);
    EXPECT_EQ(p.Server_CallContent, "BD7XYZ");
    EXPECT_EQ(p.Server_CallInterval, 12);
}

TEST_F(CallSignPage, CollectionAlwaysAnswersAndReloadFillsOrStores)
{
    callSign->setText(QStringLiteral("N0CALL"));
    // A collection code of 0 posts nothing. Code 1 posts one message of type 34 with code 1 and
    // stores the call sign first.
    BroadcastCode(*page, 14, 0);
    EXPECT_TRUE(posting.Snapshot().empty());
    BroadcastCode(*page, 14, 1);
    auto posted = posting.Snapshot();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, 34u);
    EXPECT_EQ(posted[0].code(), 1);
    EXPECT_EQ(g_DeviceData.Parameters.Server_CallContent, "N0CALL");

    g_DeviceData.Parameters.Server_CallInterval = 25;
    // Broadcasting 18 with 1 fills the fields from the record; 18 with 2 stores them back.
    Broadcast(*page, 18, 1);
    EXPECT_EQ(interval->text(), QStringLiteral("25"));
    interval->setText(QStringLiteral("3"));
    Broadcast(*page, 18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.Server_CallInterval, 3);
}

TEST_F(CallSignPage, ReadAndWriteRepliesFillThePageOrReportFailures)
{
    // A read reply carrying a 'G' call sign and an 'H' interval byte fills both fields and also
    // stores the interval into the record.
    protocol reply = ReplyFrame(simframe::Item('G', std::string("BG4AAA")) + simframe::Item('H', Bytes{15}));
    BroadcastFrame(*page, 32, &reply);
    EXPECT_EQ(callSign->text(), QStringLiteral("BG4AAA"));
    EXPECT_EQ(interval->text(), QStringLiteral("15"));
    EXPECT_EQ(g_DeviceData.Parameters.Server_CallInterval, 15);

    // A missing read reply leaves the fields unchanged.
    BroadcastFrame(*page, 32, nullptr);
    EXPECT_EQ(callSign->text(), QStringLiteral("BG4AAA"));
    protocol ack = FrameOf(simframe::WriteAck());
    // A good write acknowledgement adds no status line. Only the missing read reply and the
    // damaged write reply below are reported, each tagged with its event number.
    BroadcastFrame(*page, 33, &ack);
    protocol damaged = FrameOf(Bytes{0x02, 'A', 'a', 0x5F, 0x03});  // wrong check byte
    BroadcastFrame(*page, 33, &damaged);
    EXPECT_EQ(Statuses().lines,
              (std::vector<StatusLine>{{"00000006.0001.0036", 32, 2}, {"00000006.0001.0037", 33, 2}}));
}

TEST_F(CallSignPage, LanguageTextsReplaceCaptionsAndMissingKeysKeepTheTemplateText)
{
    // The call-sign caption keeps its template text because the language has no key for it.
    EXPECT_EQ(page->GetDlgItemText(C::kCallSignCaptionId), QStringLiteral("Call Sign"));
    language.texts["00000003.0008.0009"] = QStringLiteral("Every");
    Broadcast(*page, 3, 0);
    EXPECT_EQ(page->GetDlgItemText(C::kIntervalCaptionId), QStringLiteral("Every"));
    EXPECT_EQ(page->GetDlgItemText(C::kGroupId), QStringLiteral("Call Sign"));
    EXPECT_EQ(page->GetDlgItemText(C::kUnitCaptionId), QStringLiteral("min"));
}

TEST_F(CallSignPage, TheIntervalsUnitSpeaksTheInterfaceLanguageAndFollowsASwitch)
{
    RegisterRiniStoresForTest();
    CLanguage service(nullptr);
    LanguageServiceTexts texts(&service);
    // The page must be built after the real language service is installed, because it takes the
    // service when constructed.
    GetWindowServices().language = &texts;
    service.Load("Russian", true);
    C shipped;  // a page takes the language service when it is built
    ASSERT_TRUE(shipped.CreatePage(&host, 0, nullptr));
    // The shipped language files, switched while the page is open.
    const struct {
        const char* language;
        const char* unit;
    } cases[] = {{"Russian", "мин"}, {"Chinese", "分钟"}, {"English", "min"}, {"Russian", "мин"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        service.Load(c.language, true);
        Broadcast(shipped, 3, 0);
        EXPECT_EQ(shipped.GetDlgItemText(C::kUnitCaptionId), QString::fromUtf8(c.unit));
    }
    shipped.DestroyWindow();
    // The fixture's language is restored, so the texts set through it reach later tests again.
    GetWindowServices().language = &language;
}

} // namespace
