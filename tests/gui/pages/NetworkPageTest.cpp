// The network page: typing checks of the seven fields, the layout that each
// server type's text gives, record round trips, the collection answer, read
// and write replies, and the password edit that never shows its text.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "gui/pages/PageEventSupport.h"
#include "device/link/FrameLogMask.h"
#include "pages/NetworkDialog.h"

using namespace pagefixtures;
using simframe::operator+;

namespace {

using N = CUINetworkDialog;

// Each test first sets capabilities, then calls Open, because the page reads the server types and
// their texts when it is created.
class NetworkPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The id 9001 matches the one the host member is constructed with.
        ASSERT_TRUE(host.Create(9001, nullptr));
    }
    void TearDown() override
    {
        // The page goes before the host window it was created on.
        page.reset();
        host.DestroyWindow();
        PageTest::TearDown();
    }

    // Allowed server types named "T1", "T2", ... with the numbers 1, 2, ...
    // and the given field texts.
    static void UseServerTypes(const std::vector<std::string>& texts)
    {
        // Text i gets the name "T(i+1)" and the number (i+1) << 16. For example, the third text
        // gives "T3" with 3 << 16 = 196608. The two lists are paired by name.
        ModelCapabilities& caps = g_DeviceData.Capabilities;
        caps.ServerTypeAllowed.clear();
        caps.ServerTypeTexts.clear();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::u16string name = u"T" + QString::number(i + 1).toStdU16String();
            caps.ServerTypeAllowed.push_back({name, u"", static_cast<std::int32_t>((i + 1) << 16)});
            caps.ServerTypeTexts.push_back({name, texts[i]});
        }
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function. A
    // failed CreatePage is reported, but the page is still returned.
    N& Open()
    {
        page = std::make_unique<N>();
        EXPECT_TRUE(page->CreatePage(&host, 0, nullptr));
        return *page;
    }
    QLineEdit* Edit(int id) const { return page->DlgItem<QLineEdit>(id); }
    QWidget* Item(int id) const { return page->GetDlgItem(id); }
    QComboBox* Combo() const { return page->DlgItem<QComboBox>(N::kServerTypeId); }
    // The page writes one flag per field when it lays out a type; these tests read 1 as sent and 0
    // as not sent.
    const unsigned char* Flags() const { return g_DeviceData.Capabilities.NetworkFieldFlags; }

    CDialog host{9001};
    std::unique_ptr<N> page;
};

// ---- typing checks --------------------------------------------------------

struct TypingCase {
    const char* what;
    int field;
    std::u16string typed;     // typed key by key
    std::u16string expected;  // what the edit holds afterwards
};

TEST_F(NetworkPage, TypingChecksRefuseEveryKeystrokeThatBreaksTheFieldsRule)
{
    // Each string fills a field to its limit: 20 for the mount point, 50 for the address, 15 for
    // the user, 10 for the password, 30 for the agent. The next key must be refused.
    const std::u16string twenty(20, u'm'), fifty(50, u'a'), fifteen(15, u'u'), ten(10, u'p'), thirty(30, u'g');
    // Port keys are checked against the value so far. In "65536", the final 6 would make 65536,
    // which is over 65535, so "6553" remains. In "012345", the sixth digit is refused even though
    // the leading zero is kept.
    const TypingCase cases[] = {
        {"mount point blank", N::kMountpointId, u"ab c", u"abc"},
        {"mount point 21st byte", N::kMountpointId, twenty + u"x", twenty},
        {"address 51st byte", N::kAddressId, fifty + u"x", fifty},
        {"address with dots passes", N::kAddressId, u"rtk.example.net", u"rtk.example.net"},
        {"port 65535 passes", N::kPortId, u"65535", u"65535"},
        {"port 65536 refused", N::kPortId, u"65536", u"6553"},
        {"port 99999 refused", N::kPortId, u"99999", u"9999"},
        {"port letter refused", N::kPortId, u"80a0", u"800"},
        {"port sixth digit refused", N::kPortId, u"012345", u"01234"},
        {"user blank", N::kUserId, u"us er", u"user"},
        {"user 16th byte", N::kUserId, fifteen + u"x", fifteen},
        {"password 11th byte", N::kPasswordId, ten + u"x", ten},
        {"password blank", N::kPasswordId, u"pa ss", u"pass"},
        {"APN hyphen", N::kApnId, u"cm-net", u"cmnet"},
        {"APN 11th character", N::kApnId, u"abcdefghij1", u"abcdefghij"},
        {"agent 31st byte", N::kAgentId, thirty + u"x", thirty},
        {"agent blank", N::kAgentId, u"a b", u"ab"},
    };
    // One page serves every case; clearing each edit first stops one case's text from counting
    // toward the next one's limit.
    Open();
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* edit = Edit(c.field);
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdU16String(c.typed));
        EXPECT_EQ(edit->text(), QString::fromStdU16String(c.expected));
    }
}

TEST_F(NetworkPage, LengthsCountGbkBytesAndTabsAreBlanks)
{
    Open();
    struct Change {
        const char* what;
        int field;
        QString before;
        QString after;     // set as one change (a paste)
        QString expected;
    };
    // Adding one more character makes 22 bytes, over the mount point's 20. The whole paste is
    // refused rather than cut, so the edit keeps tenHan.
    const QString tenHan = QString(10, QChar(0x4E2D));  // 10 characters, 20 GBK bytes
    const Change changes[] = {
        {"20 bytes of Chinese fit the mount point", N::kMountpointId, QString(), tenHan, tenHan},
        {"a 21st and 22nd byte do not", N::kMountpointId, tenHan, tenHan + QChar(0x6587), tenHan},
        {"tab in the user", N::kUserId, QStringLiteral("ab"), QStringLiteral("a\tb"), QStringLiteral("ab")},
        {"Chinese in the APN", N::kApnId, QStringLiteral("ab"), QStringLiteral("ab") + QChar(0x4E2D),
         QStringLiteral("ab")},
        {"emptied field is accepted", N::kAgentId, QStringLiteral("abc"), QString(), QString()},
        {"emptied port is accepted", N::kPortId, QStringLiteral("80"), QString(), QString()},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        QLineEdit* edit = Edit(c.field);
        edit->setText(c.before);
        ASSERT_EQ(edit->text(), c.before);
        // A single setText is one change, so the tabs, the Chinese and the emptied fields are each
        // judged as a whole.
        edit->setText(c.after);
        EXPECT_EQ(edit->text(), c.expected);
    }
}

TEST_F(NetworkPage, ARefusedKeystrokeLeavesTheCaretWhereItBeganAndTheOtherFieldsAlone)
{
    Open();
    Edit(N::kAddressId)->setText(QStringLiteral("host"));
    QLineEdit* port = Edit(N::kPortId);
    QTest::keyClicks(port, QStringLiteral("2101"));
    port->setCursorPosition(2);
    // Between "21" and "01", the refused letter must leave the caret at 2. The next accepted digit
    // then lands there: "21" + "0" + "01" gives "21001".
    QTest::keyClicks(port, QStringLiteral("x"));
    EXPECT_EQ(port->text(), QStringLiteral("2101"));
    EXPECT_EQ(port->cursorPosition(), 2);
    EXPECT_FALSE(port->hasSelectedText());
    QTest::keyClicks(port, QStringLiteral("0"));
    EXPECT_EQ(port->text(), QStringLiteral("21001"));
    EXPECT_EQ(Edit(N::kAddressId)->text(), QStringLiteral("host"));
}

// ---- record round trips ----------------------------------------------------

TEST_F(NetworkPage, RecordFillsThePageAndComesBackUnchanged)
{
    // All three types share one text, so the layout stays the same and only the type number
    // changes.
    UseServerTypes({"hostName:true:true", "hostName:true:true", "hostName:true:true"});
    Open();
    DeviceParameters& p = g_DeviceData.Parameters;
    p.ServerType = 2;
    p.Mountpoint = "RTCM32";
    p.ServerAddress = "192.168.1.20";
    p.ServerPort = "2101";
    p.Server_UserID = "rover";
    p.Server_Psw = "s3cret";
    p.Server_APN = "cmnet";
    p.Server_Agent = "NTRIP/2.0";
    page->FillFromRecord(g_DeviceData);
    EXPECT_EQ(Combo()->currentText(), QStringLiteral("T2"));
    EXPECT_EQ(Edit(N::kAddressId)->text(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(Edit(N::kPasswordId)->text(), QStringLiteral("s3cret"));

    const DeviceParameters filled = p;
    p = DeviceParameters();
    // Seven matches no type, so reading back 2 proves StoreToRecord takes the combo's type rather
    // than keeping the record's.
    p.ServerType = 7;
    page->StoreToRecord(g_DeviceData);
    EXPECT_EQ(p.ServerType, 2);
    EXPECT_EQ(p.Mountpoint, filled.Mountpoint);
    EXPECT_EQ(p.ServerAddress, filled.ServerAddress);
    EXPECT_EQ(p.ServerPort, filled.ServerPort);
    EXPECT_EQ(p.Server_UserID, filled.Server_UserID);
    EXPECT_EQ(p.Server_Psw, filled.Server_Psw);
    EXPECT_EQ(p.Server_APN, filled.Server_APN);
    EXPECT_EQ(p.Server_Agent, filled.Server_Agent);

    // Picking another type by hand reaches the record.
    Combo()->setCurrentIndex(2);
    page->StoreToRecord(g_DeviceData);
    EXPECT_EQ(p.ServerType, 3);
}

TEST_F(NetworkPage, ATypedPasswordNeverReachesTheLog)
{
    // Once the page hands the typed password to the record, the log hides
    // it wherever it shows, also in bytes that show no frame around it.
    ForgetLogSecrets();
    Open();
    Edit(N::kPasswordId)->setText(QStringLiteral("Typed#42"));
    page->StoreToRecord(g_DeviceData);
    ASSERT_EQ(g_DeviceData.Parameters.Server_Psw, "Typed#42");
    std::vector<unsigned char> bytes{0x55, 'T', 'y', 'p', 'e', 'd', '#', '4', '2', 0x13};
    MaskFrameForLog(bytes);
    // Each of the eight password bytes becomes '*'; the bytes around them stay as they were.
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x55, '*', '*', '*', '*', '*', '*', '*', '*', 0x13}));
    ForgetLogSecrets();
}

TEST_F(NetworkPage, InvalidRecordTextsShowTheLastAcceptedTextAndUnknownTypesKeepTheRecord)
{
    UseServerTypes({"hostName:true:true"});
    Open();
    DeviceParameters& p = g_DeviceData.Parameters;
    p.ServerType = 1;
    p.Mountpoint = "MP1";
    p.ServerPort = "2101";
    page->FillFromRecord(g_DeviceData);
    ASSERT_EQ(Edit(N::kMountpointId)->text(), QStringLiteral("MP1"));

    // A blank in the mount point, a port over 65535 and a hyphen in the APN each break their
    // field's rule. The edits keep their last accepted text, and the APN, never filled, stays
    // empty.
    p.ServerType = 9;  // no allowed type carries 9
    p.Mountpoint = "M P";
    p.ServerPort = "70000";
    p.Server_APN = "c-m";
    page->FillFromRecord(g_DeviceData);
    EXPECT_EQ(Edit(N::kMountpointId)->text(), QStringLiteral("MP1"));
    EXPECT_EQ(Edit(N::kPortId)->text(), QStringLiteral("2101"));
    EXPECT_EQ(Edit(N::kApnId)->text(), QString());
    EXPECT_EQ(Combo()->currentIndex(), -1);

    // With no combo entry selected, StoreToRecord leaves type 9 alone and writes back the texts
    // the edits kept.
    page->StoreToRecord(g_DeviceData);
    EXPECT_EQ(p.ServerType, 9);
    EXPECT_EQ(p.Mountpoint, "MP1");
    EXPECT_EQ(p.ServerPort, "2101");
}

// ---- layout by server type ---------------------------------------------------

TEST_F(NetworkPage, TemplatePlacesAreTheSixSlots)
{
    Open();
    const auto& places = page->LayoutSlots();
    // The six slots come from the template: slot 0 is the address, with its caption, and slot 5 is
    // the agent.
    ASSERT_EQ(places.size(), 6u);
    EXPECT_EQ(places[0].edit, Item(N::kAddressId)->geometry());
    EXPECT_EQ(places[0].caption, Item(N::kAddressCaptionId)->geometry());
    EXPECT_EQ(places[5].edit, Item(N::kAgentId)->geometry());
}

TEST_F(NetworkPage, AHiddenAddressLetsTheNextFieldTakeItsPlace)
{
    // Lines are separated by newlines. In type 1, the address is hidden, so the port takes slot 0
    // and the user slot 1. The user is shown but disabled, and its flag becomes 0.
    UseServerTypes({"hostName:false\nhostPort:true\nnetUserID:true:false",
                    "hostName:true:false\nhostPort:true\nnetPassword:true"});
    Open();
    const auto places = page->LayoutSlots();
    // Type 1 is laid out when the combo is filled.
    EXPECT_TRUE(Item(N::kAddressId)->isHidden());
    EXPECT_TRUE(Item(N::kAddressCaptionId)->isHidden());
    EXPECT_EQ(Item(N::kPortId)->geometry(), places[0].edit);
    EXPECT_EQ(Item(N::kPortCaptionId)->geometry(), places[0].caption);
    EXPECT_EQ(Item(N::kUserId)->geometry(), places[1].edit);
    EXPECT_FALSE(Item(N::kUserId)->isEnabled());
    // The mount point is not named, so its flag stays 1.
    EXPECT_EQ(Flags()[kNetHostName], 0);
    EXPECT_EQ(Flags()[kNetHostPort], 1);
    EXPECT_EQ(Flags()[kNetUserID], 0);
    EXPECT_EQ(Flags()[kNetMountpoint], 1);

    // Type 2: the address is shown read-only and keeps slot 0; the port goes
    // to slot 1, the password to slot 2. The user, not named, stays as type 1
    // left it.
    Combo()->setCurrentIndex(1);
    EXPECT_FALSE(Item(N::kAddressId)->isHidden());
    EXPECT_TRUE(Edit(N::kAddressId)->isReadOnly());
    EXPECT_TRUE(Edit(N::kAddressId)->isEnabled());
    EXPECT_EQ(Item(N::kAddressId)->geometry(), places[0].edit);
    EXPECT_EQ(Item(N::kPortId)->geometry(), places[1].edit);
    EXPECT_EQ(Item(N::kPasswordId)->geometry(), places[2].edit);
    EXPECT_EQ(Item(N::kUserId)->geometry(), places[1].edit);
    EXPECT_FALSE(Item(N::kUserId)->isEnabled());
    EXPECT_EQ(Flags()[kNetHostName], 0);
    // The address is shown read-only, yet its flag is 0, like the disabled user's.
    EXPECT_EQ(Flags()[kNetPassword], 1);
    EXPECT_EQ(Flags()[kNetUserID], 0);
}

TEST_F(NetworkPage, FieldLinesAreTrimmedOfBlanksAndComparedExactly)
{
    struct Case {
        const char* text;
        bool hidden;
        bool enabled;
        unsigned char flag;
    };
    // Blanks and tabs are trimmed from each part, but values compare case-sensitively. "TRUE" does
    // not count as true, so the field is hidden. "False" does not count as false, and a missing
    // third part leaves the field enabled. In these cases the flag is 1 only when the user edit is
    // both shown and enabled.
    const Case cases[] = {
        {"netUserID : \t true \t: false\t", false, false, 0},
        {"netUserID:TRUE:true", true, true, 0},
        {"netUserID:true", false, true, 1},
        {"netUserID:true:False", false, true, 1},
        {"netuserid:false", false, true, 1},  // another key: ignored, field as the template has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UseServerTypes({c.text});
        Open();
        EXPECT_EQ(Item(N::kUserId)->isHidden(), c.hidden);
        EXPECT_EQ(Item(N::kUserCaptionId)->isHidden(), c.hidden);
        EXPECT_EQ(Item(N::kUserId)->isEnabled(), c.enabled);
        EXPECT_EQ(Flags()[kNetUserID], c.flag);
        // The old page is destroyed before the next Open creates another on the same host.
        page.reset();
    }
}

TEST_F(NetworkPage, WithoutServerTypesTheComboIsEmptyAndEveryFieldIsSent)
{
    // The flags are zeroed first, so the test proves the page itself sets each one to 1.
    std::fill(std::begin(g_DeviceData.Capabilities.NetworkFieldFlags),
              std::end(g_DeviceData.Capabilities.NetworkFieldFlags), 0);
    Open();
    EXPECT_EQ(Combo()->count(), 0);
    for (unsigned char flag : g_DeviceData.Capabilities.NetworkFieldFlags) EXPECT_EQ(flag, 1);
    for (int id : {N::kMountpointId, N::kAddressId, N::kPortId, N::kUserId, N::kPasswordId, N::kApnId, N::kAgentId})
        EXPECT_FALSE(Item(id)->isHidden());

    // A type whose text is missing from the text list changes nothing.
    g_DeviceData.Capabilities.ServerTypeAllowed.push_back({u"T1", u"", 1 << 16});
    g_DeviceData.Parameters.ServerType = 1;
    page->FillFromRecord(g_DeviceData);
    EXPECT_EQ(Combo()->currentIndex(), -1);  // the combo was filled before the type existed
    EXPECT_FALSE(Item(N::kAddressId)->isHidden());
}

TEST_F(NetworkPage, MoreVisibleFieldsThanSlotsKeepTheirPlaces)
{
    // Eight lines name six fields, with the port and the user each named twice. Every named
    // visible line asks for the next slot in order.
    UseServerTypes({"hostPort:true\nnetUserID:true\nnetPassword:true\nAPN:true\nAgent:true\nhostPort:true\n"
                    "hostName:true\nnetUserID:true"});
    Open();
    const auto places = page->LayoutSlots();
    // Port 0, user 1, password 2, APN 3, agent 4, port again 5; the address
    // counts 6; the user finds no seventh slot and stays in slot 1.
    EXPECT_EQ(Item(N::kPortId)->geometry(), places[5].edit);
    EXPECT_EQ(Item(N::kUserId)->geometry(), places[1].edit);
    EXPECT_EQ(Item(N::kAgentId)->geometry(), places[4].edit);
}

// ---- the password ------------------------------------------------------------

TEST_F(NetworkPage, ThePasswordIsNeverShownInClear)
{
    UseServerTypes({"netPassword:true:true"});
    Open();
    g_DeviceData.Parameters.Server_Psw = "s3cret";
    page->FillFromRecord(g_DeviceData);
    QLineEdit* edit = Edit(N::kPasswordId);
    ASSERT_EQ(edit->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // In password mode the displayed text is masks, so neither the filled text nor the typed key
    // appears in it.
    EXPECT_FALSE(edit->displayText().contains(QStringLiteral("s3cret")));
    QTest::keyClicks(edit, QStringLiteral("9"));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(edit->displayText().contains(QStringLiteral("9")));
    // Never on a caption either.
    for (QLabel* label : page->GetWidget()->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("s3cret")));
}

// ---- events --------------------------------------------------------------------

TEST_F(NetworkPage, CollectionAlwaysAnswersAfterStoringAndOtherCodesAreIgnored)
{
    Open();
    Edit(N::kMountpointId)->setText(QStringLiteral("MP"));
    Edit(N::kPortId)->setText(QString());
    // Type 14 with code 2 posts nothing. Code 1 first stores the edits to the record, then posts
    // type 29 with code 1.
    BroadcastCode(*page, 14, 2);
    EXPECT_TRUE(posting.Snapshot().empty());
    BroadcastCode(*page, 14, 1);
    const auto posted = posting.Snapshot();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, 29u);
    EXPECT_EQ(posted[0].code(), 1);
    EXPECT_EQ(g_DeviceData.Parameters.Mountpoint, "MP");
    // The emptied port is stored as an empty string rather than refused.
    EXPECT_EQ(g_DeviceData.Parameters.ServerPort, "");
}

TEST_F(NetworkPage, ReloadEventFillsOrStores)
{
    Open();
    g_DeviceData.Parameters.Server_Agent = "imported";
    // Code 1 of type 18 fills the page from the record, and code 2 stores the page to it.
    Broadcast(*page, 18, 1);
    EXPECT_EQ(Edit(N::kAgentId)->text(), QStringLiteral("imported"));
    Edit(N::kAgentId)->setText(QStringLiteral("typed"));
    Broadcast(*page, 18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.Server_Agent, "typed");
}

TEST_F(NetworkPage, ReadAndWriteRepliesFillThePageOrReportFailures)
{
    UseServerTypes({"hostName:true", "hostName:true"});
    Open();
    // Going by the checks below, 'y' carries the type number 2 (shown as "T2"), 'A' the address,
    // 'z' the port, 'B' the mount point and 'D' the password.
    protocol reply = ReplyFrame(simframe::Item('y', Bytes{2}) + simframe::Item('A', std::string("10.0.0.9")) +
                                simframe::Item('z', std::string("2102")) + simframe::Item('B', std::string("MNT")) +
                                simframe::Item('D', std::string("pw")));
    BroadcastFrame(*page, 27, &reply);
    EXPECT_EQ(Combo()->currentText(), QStringLiteral("T2"));
    EXPECT_EQ(Edit(N::kAddressId)->text(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(Edit(N::kPortId)->text(), QStringLiteral("2102"));
    EXPECT_EQ(Edit(N::kMountpointId)->text(), QStringLiteral("MNT"));
    EXPECT_EQ(Edit(N::kPasswordId)->text(), QStringLiteral("pw"));
    // A complete read reply adds no status line.
    EXPECT_TRUE(Statuses().lines.empty());

    // A missing read reply keeps the fields and says so.
    BroadcastFrame(*page, 27, nullptr);
    EXPECT_EQ(Edit(N::kAddressId)->text(), QStringLiteral("10.0.0.9"));
    // An acknowledged write shows nothing; a refused one, and one that got
    // no reply, a failure.
    protocol ack = FrameOf(simframe::WriteAck());
    // The ack adds no line. The refused write and the unanswered one each add the same failure
    // line, after the line from the missing read.
    BroadcastFrame(*page, 28, &ack);
    protocol nak = FrameOf(simframe::Seal('A', Bytes{'n', 0x5E}));
    BroadcastFrame(*page, 28, &nak);
    BroadcastFrame(*page, 28, nullptr);
    EXPECT_EQ(Statuses().lines, (std::vector<StatusLine>{{"00000006.0001.0028", 27, 2},
                                                         {"00000006.0001.0029", 28, 2},
                                                         {"00000006.0001.0029", 28, 2}}));
}

TEST_F(NetworkPage, LanguageTextsReplaceTheCaptionsAndMissingKeysFollowTheirRules)
{
    language.texts["00000003.0008.0003"] = QStringLiteral("Host");
    language.texts["00000003.0008.0007"] = QStringLiteral("Proxy");
    Open();
    EXPECT_EQ(page->GetDlgItemText(N::kAddressCaptionId), QStringLiteral("Host"));
    EXPECT_EQ(page->GetDlgItemText(N::kAgentCaptionId), QStringLiteral("Proxy"));
    // Missing: the first seven captions go empty, the APN keeps its text.
    EXPECT_EQ(page->GetDlgItemText(N::kPortCaptionId), QString());
    EXPECT_EQ(page->GetDlgItemText(N::kApnCaptionId), QStringLiteral("APN"));

    language.texts["00000003.0008.0004"] = QStringLiteral("Port");
    // Type 3 makes the page read the language texts again, so the key added above now fills the
    // port caption.
    Broadcast(*page, 3, 0);
    EXPECT_EQ(page->GetDlgItemText(N::kPortCaptionId), QStringLiteral("Port"));
}

} // namespace
