// The base information page: the list of identification texts and frequency
// limits to and from the record, the typing checks of every row, the limits
// brought into range when the focus leaves, the collection pass, read and
// write replies, the terminal's four-row layout and the language texts.
#include <QTableWidget>

#include "Application/mfc/core/impl/CellControls.h"
#include "pages/BaseInfoDialog.h"
#include "gui/pages/RecordingServices.h"

namespace {

using namespace pagetest;

constexpr char kReadMissing[] = "00000006.0001.0009";
constexpr char kWriteRefused[] = "00000006.0001.0012";
constexpr char kLimitsReversed[] = "00000006.0001.0019";
constexpr char kRowEmpty[] = "00000006.0001.0035";

using B = CUIBaseInfoDialog;

class BaseInfoPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The four status keys are handed to AddStatusKeys here. The failure expectations below
        // compare StatusLines() against these keys exactly as written.
        AddStatusKeys(language, {kReadMissing, kWriteRefused, kLimitsReversed, kRowEmpty});
        language.texts["00000002.0002.0001"] = QStringLiteral("Model");
        language.texts["00000002.0002.0002"] = QStringLiteral("Firmware");
        language.texts["00000002.0002.0003"] = QStringLiteral("Serial number");
        language.texts["00000002.0002.0004"] = QStringLiteral("Hardware");
        language.texts["00000002.0002.0005"] = QStringLiteral("Min MHz");
        language.texts["00000002.0002.0006"] = QStringLiteral("Max MHz");
        language.texts["00000002.0002.0007"] = QStringLiteral("About the radio");
        language.texts["00000002.0002.0008"] = QStringLiteral("Sub-firmware");
        // Capabilities are reset before flags are set, because g_DeviceData is global and would
        // otherwise carry another test's flags. All seven editable flags are then set, including
        // sub-firmware, which only the terminal's four-row layout shows.
        g_DeviceData.Capabilities = ModelCapabilities{};
        unsigned char* flags = g_DeviceData.Capabilities.EditableFlags;
        for (int f : {kEditModelName, kEditFirmware, kEditProductSN, kEditHardware, kEditMinFrequency, kEditMaxFrequency,
                      kEditSubFirmware}) {
            flags[f] = 1;
        }
        DeviceParameters& p = g_DeviceData.Parameters;
        p.ModelName = "KX-100";
        p.Firmware = "FW 2.1";
        p.SubFirmware = "SUB 7";
        p.ProductSerialNumber = "SN123";
        p.Hardware = "H1";
        // Both limits lie inside the band that later cases show as 410 to 470, so a plain fill
        // displays them unchanged.
        p.MinFrequency = "420";
        p.MaxFrequency = "460";
    }
    void TearDown() override
    {
        // The page is destroyed before PageTest::TearDown, while the host it was created in still
        // exists.
        page.reset();
        PageTest::TearDown();
    }
    void Open(int edition = 0)
    {
        // The edition code must be set before the page is constructed. With kEdition4720K the page
        // comes up with four rows instead of six.
        g_DeviceData.Capabilities.EditionCode = edition;
        page = std::make_unique<CUIBaseInfoDialog>();
        ASSERT_TRUE(page->CreatePage(&host, 0, nullptr));
        page->ShowWindow(SW_SHOW);
        // Runs whatever the page posted while it was being created and shown, so the rows exist
        // before Open returns.
        ProcessPostedMessages();
    }
    CListCtrlEx& List() { return page->List(); }
    QString Value(int row) { return List().GetItemText(row, 1); }
    QStringList Values()
    {
        QStringList out;
        for (int r = 0; r < List().GetItemCount(); ++r) out << Value(r);
        return out;
    }
    // Cell gives nullptr when the cell's window is not a CEdit, and Edit() dereferences that
    // result. Use both only on value cells (column 1).
    CEdit* Cell(int row) { return dynamic_cast<CEdit*>(List().GetCellWindow(row, 1)); }
    QLineEdit* Edit(int row) { return Cell(row)->Edit(); }
    QPoint CellCentre(int row)
    {
        const RECT r = List().GetCellRect(row, 1);
        // With columns of 200 and 170, a value cell spans x 200 to 370, so its centre is at x 285.
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The operator's road: double-click the value, type, leave the edit.
    void TypeInto(int row, const QString& keys, bool clearFirst = true)
    {
        QTest::mouseDClick(List().Table()->viewport(), Qt::LeftButton, {}, CellCentre(row));
        // With clearFirst false, the keys are appended to the text already in the editor.
        if (clearFirst) Edit(row)->clear();
        TypeText(Edit(row), keys);
    }
    // Focus loss is the moment the frequency rows are clamped into the band. Typing alone never
    // clamps them.
    void Leave(int row) { LoseFocus(Edit(row)); }

    std::unique_ptr<CUIBaseInfoDialog> page;
};

TEST_F(BaseInfoPage, SixRowsFilledFromTheRecordAndStoredBack)
{
    Open();
    ASSERT_EQ(List().GetItemCount(), 6);
    EXPECT_EQ(List().GetColumnText(0), QStringLiteral("About the radio"));
    EXPECT_EQ(List().Table()->columnWidth(0), 200);
    EXPECT_EQ(List().Table()->columnWidth(1), 170);
    EXPECT_EQ(List().GetItemText(0, 0), QStringLiteral("Model"));
    EXPECT_EQ(List().GetItemText(5, 0), QStringLiteral("Max MHz"));
    EXPECT_EQ(List().GetFont().pointSize(), 12);

    // The record holds raw bytes. Delivering 18 with 1 refills the list, and the expected values
    // show this text reduced to "KX 100".
    g_DeviceData.Parameters.ModelName = "KX  \t 100\x01";  // blanks squeezed, control bytes dropped
    Deliver(18, 1);
    EXPECT_EQ(Values(), (QStringList{"KX 100", "FW 2.1", "SN123", "H1", "420", "460"}));
    EXPECT_EQ(Edit(0)->text(), QStringLiteral("KX 100"));
    EXPECT_EQ(page->LastAccepted(B::kModelName), QStringLiteral("KX 100"));

    DeviceParameters& p = g_DeviceData.Parameters;
    // The record is emptied except for SubFirmware. The store under 18 with 2 then shows which
    // fields the six-row layout writes back.
    p = DeviceParameters{};
    p.SubFirmware = "kept";
    Deliver(18, 2);
    EXPECT_EQ(p.ModelName, "KX 100");
    EXPECT_EQ(p.Firmware, "FW 2.1");
    EXPECT_EQ(p.ProductSerialNumber, "SN123");
    EXPECT_EQ(p.Hardware, "H1");
    EXPECT_EQ(p.MinFrequency, "420");
    EXPECT_EQ(p.MaxFrequency, "460");
    EXPECT_EQ(p.SubFirmware, "kept");  // not shown in this layout
}

TEST_F(BaseInfoPage, FrequencyLimitsOutsideTheBandAreShownAsTheBandEdges)
{
    Open();
    struct Case {
        const char* min;
        const char* max;
        const char* shownMin;
        const char* shownMax;
    } cases[] = {
        {"410", "470", "410", "470"},
        {"0450", "465MHz", "450", "465"},
        {"409", "471", "410", "470"},
        {"", "abc", "410", "470"},
        {"41", "4700", "410", "470"},
    };
    for (const Case& c : cases) {
        g_DeviceData.Parameters.MinFrequency = c.min;
        g_DeviceData.Parameters.MaxFrequency = c.max;
        Deliver(18, 1);
        EXPECT_EQ(Value(4), QString::fromLatin1(c.shownMin)) << c.min;
        EXPECT_EQ(Value(5), QString::fromLatin1(c.shownMax)) << c.max;
    }
}

TEST_F(BaseInfoPage, TypingChecksOfTheSixRows)
{
    Open();
    Deliver(18, 1);
    struct Case {
        int row;
        const char* typed;  // UTF-8
        const char* kept;   // UTF-8
    } cases[] = {
        {0, "ABCDEFGHIJKL", "ABCDEFGHIJKL"},    // twelve characters
        {0, "ABCDEFGHIJKLM", "ABCDEFGHIJKL"},   // a thirteenth is refused
        {0, "V中", "V"},                         // only printable ASCII
        {1, "Firmware 1.2.3 build", "Firmware 1.2.3 build"},
        {1, "Firmware 1.2.3 build9", "Firmware 1.2.3 build"},
        {2, "SN-0123456", "SN-0123456"},
        {2, "SN-01234567", "SN-0123456"},
        {3, "HW2a", "HW2a"},
        {3, "HW2ab", "HW2a"},                    // five characters
        {3, "é", ""},
        {4, "41x", "41x"},                       // anything while typing...
        {4, "4155", "4155"},
        {4, "41555", "4155"},                    // ...up to four bytes
        {4, "4中", "4中"},                       // a Chinese character counts two
        {5, "中文", "中文"},
        {5, "中文4", "中文"},
    };
    for (const Case& c : cases) {
        TypeInto(c.row, QString::fromUtf8(c.typed));
        QLineEdit* edit = Edit(c.row);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.kept)) << c.row << " " << c.typed;
        // After each accepted or refused keystroke the caret sits at the end. LastAccepted holds
        // the kept text for that row's field.
        EXPECT_EQ(edit->cursorPosition(), edit->text().size()) << c.row << " " << c.typed;
        EXPECT_EQ(page->LastAccepted(page->RowField(c.row)), QString::fromUtf8(c.kept)) << c.row << " " << c.typed;
        Leave(c.row);
    }
}

TEST_F(BaseInfoPage, LeavingAFrequencyBringsItIntoTheBand)
{
    Open();
    Deliver(18, 1);
    struct Case {
        int row;
        const char* typed;
        const char* stored;
    } cases[] = {
        {4, "41x", "410"},   // the number 41 lies outside
        {4, "465", "465"},
        {4, "", "410"},
        {5, "471", "470"},
        {5, "4x", "470"},
        {5, "410", "410"},
    };
    for (const Case& c : cases) {
        TypeInto(c.row, QString::fromLatin1(c.typed));
        Leave(c.row);
        EXPECT_EQ(Value(c.row), QString::fromLatin1(c.stored)) << c.row << " " << c.typed;
    }
    // Leaving another row changes no list text.
    TypeInto(0, QStringLiteral("M1"));
    Leave(0);
    EXPECT_EQ(Value(0), QStringLiteral("M1"));
}

TEST_F(BaseInfoPage, CollectionRefusesAMinimumAboveTheMaximum)
{
    Open();
    struct Case {
        const char* min;
        const char* max;
        bool accepted;
    } cases[] = {
        {"420", "460", true},
        {"450", "450", true},
        {"470", "410", false},
    };
    for (const Case& c : cases) {
        // Each case starts from no recorded posts and a fresh status state, so the counts below
        // belong to that case alone.
        CUIMessage::CloseOwnerWindows(nullptr);
        recorder.posted.clear();
        g_DeviceData.Parameters.MinFrequency = c.min;
        g_DeviceData.Parameters.MaxFrequency = c.max;
        Deliver(18, 1);
        // MinFrequency is cleared before the collection, so the check after it proves the list
        // texts were written back even when the limits are refused.
        g_DeviceData.Parameters.MinFrequency.clear();
        DeliverCode(14, 1);
        // The texts are stored either way.
        EXPECT_EQ(g_DeviceData.Parameters.MinFrequency, c.min);
        // Equal limits (450/450) are accepted: a case is refused only when min is strictly greater
        // than max.
        if (c.accepted) {
            ASSERT_EQ(recorder.Posted(17).size(), 1u) << c.min << "-" << c.max;
            EXPECT_EQ(recorder.Posted(17)[0].code, 1);
            EXPECT_TRUE(StatusLines().isEmpty());
        } else {
            EXPECT_TRUE(recorder.Posted(17).empty());
            EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kLimitsReversed)});
        }
    }
    // An export stores whatever the answer, without a line.
    CUIMessage::CloseOwnerWindows(nullptr);
    // The list still holds the last case's 470/410. Storing with 18 and 2 writes max 410 back and
    // adds no status line, even though the limits are reversed.
    g_DeviceData.Parameters.MaxFrequency.clear();
    Deliver(18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.MaxFrequency, "410");
    EXPECT_TRUE(StatusLines().isEmpty());
}

TEST_F(BaseInfoPage, RowWithoutItsEditableFlagShowsButOffersNoEditor)
{
    g_DeviceData.Capabilities.EditableFlags[kEditFirmware] = 0;
    Open();
    Deliver(18, 1);
    EXPECT_EQ(Value(1), QStringLiteral("FW 2.1"));
    QTest::mouseDClick(List().Table()->viewport(), Qt::LeftButton, {}, CellCentre(1));
    // Without its flag, the firmware row still shows its value, but a double click leaves the
    // editor hidden. Row 0, whose flag is set, opens normally.
    EXPECT_TRUE(Edit(1)->isHidden());
    QTest::mouseDClick(List().Table()->viewport(), Qt::LeftButton, {}, CellCentre(0));
    EXPECT_FALSE(Edit(0)->isHidden());
    g_DeviceData.Parameters.Firmware.clear();
    Deliver(18, 2);
    // The non-editable row is still written back to the record on a store.
    EXPECT_EQ(g_DeviceData.Parameters.Firmware, "FW 2.1");
}

TEST_F(BaseInfoPage, ReadClearsTheTextsBeforeDecoding)
{
    Open();
    Deliver(18, 1);
    // The decode hook runs on the record, and its checks prove that every text was emptied before
    // decoding, SubFirmware included, although this layout never shows it.
    model.decode = [](DeviceData& r) {
        EXPECT_TRUE(r.Parameters.ModelName.empty());
        EXPECT_TRUE(r.Parameters.SubFirmware.empty());
        r.Parameters.ModelName = "NEW";
        r.Parameters.MinFrequency = "430";
    };
    DeliverFrame(5, "\x02R\x01z-base");
    ASSERT_EQ(model.calls.size(), 1u);
    EXPECT_EQ(model.calls[0].bytes, "\x02R\x01z-base");
    // The six-row layout decodes its read reply with kind 1; the terminal layout below uses kind
    // 2.
    EXPECT_EQ(model.calls[0].kind, 1);
    // What the reply lacks reads back empty; the limits fall back to the band.
    EXPECT_EQ(Values(), (QStringList{"NEW", "", "", "", "430", "470"}));
    EXPECT_TRUE(g_DeviceData.Parameters.Firmware.empty());

    // No reply: the list keeps its texts and says so.
    Deliver(5, 0);
    EXPECT_EQ(Value(0), QStringLiteral("NEW"));
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kReadMissing)});
}

TEST_F(BaseInfoPage, WriteReplies)
{
    Open();
    model.answer = 1;
    DeliverFrame(13, "ack");
    EXPECT_TRUE(StatusLines().isEmpty());
    model.answer = 0;
    DeliverFrame(13, "nak");
    EXPECT_FALSE(model.calls.back().intoRecord);
    // A refused write reply adds one kWriteRefused line, and the recorded decode call has
    // intoRecord false.
    EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kWriteRefused)});
    // No reply at all: the radio did not confirm either.
    Deliver(13, 0);
    // Status lines accumulate: the missing reply adds a second kWriteRefused line after the first.
    EXPECT_EQ(StatusLines(), (QStringList{QString::fromLatin1(kWriteRefused), QString::fromLatin1(kWriteRefused)}));
}

TEST_F(BaseInfoPage, TerminalLayoutHasFourRowsThatMayNotBeEmpty)
{
    Open(B::kEdition4720K);
    ASSERT_EQ(List().GetItemCount(), 4);
    EXPECT_EQ(List().Table()->columnWidth(0), 180);
    // The terminal rows are firmware, sub-firmware, serial number and hardware, with a first
    // column of 180 instead of 200.
    EXPECT_EQ(List().GetItemText(1, 0), QStringLiteral("Sub-firmware"));
    Deliver(18, 1);
    EXPECT_EQ(Values(), (QStringList{"FW 2.1", "SUB 7", "SN123", "H1"}));
    DeliverFrame(5, "answer");
    EXPECT_EQ(model.calls.back().kind, 2);
    Deliver(18, 1);

    // Typing: every change leaves the caret at the end, accepted or not.
    struct Case {
        int row;
        const char* typed;
        const char* kept;
    } typing[] = {
        {1, "SUB-12345678901234567", "SUB-1234567890123456"},
        {2, "中", ""},
        {3, "ABCDE", "ABCD"},
    };
    for (const Case& c : typing) {
        TypeInto(c.row, QString::fromUtf8(c.typed));
        EXPECT_EQ(Edit(c.row)->text(), QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(Edit(c.row)->cursorPosition(), Edit(c.row)->text().size()) << c.typed;
        Leave(c.row);
    }
    // Accepted changes also put the caret at the end, wherever it was.
    TypeInto(3, QStringLiteral("AB"));
    Edit(3)->setCursorPosition(0);
    // With the caret moved to 0, the accepted "Z" gives "ZAB", and the caret is moved to the end
    // (3), not left after the Z.
    QTest::keyClicks(Edit(3), "Z");
    EXPECT_EQ(Edit(3)->text(), QStringLiteral("ZAB"));
    EXPECT_EQ(Edit(3)->cursorPosition(), 3);
    Leave(3);

    // An empty row refuses the write; the rows before it are stored.
    for (int row = 0; row < 4; ++row) {
        CUIMessage::CloseOwnerWindows(nullptr);
        recorder.posted.clear();
        Deliver(18, 1);
        g_DeviceData.Parameters = DeviceParameters{};
        List().SetItemText(row, 1, QString());
        DeliverCode(14, 1);
        EXPECT_TRUE(recorder.Posted(17).empty()) << row;
        EXPECT_EQ(StatusLines(), QStringList{QString::fromLatin1(kRowEmpty)}) << row;
        EXPECT_EQ(g_DeviceData.Parameters.Firmware.empty(), row == 0) << row;
        EXPECT_TRUE(g_DeviceData.Parameters.Hardware.empty()) << row;
        // The record is refilled because the next iteration's 18 with 1 reloads the list from it.
        g_DeviceData.Parameters.Firmware = "FW 2.1";
        g_DeviceData.Parameters.SubFirmware = "SUB 7";
        g_DeviceData.Parameters.ProductSerialNumber = "SN123";
        g_DeviceData.Parameters.Hardware = "H1";
    }
    CUIMessage::CloseOwnerWindows(nullptr);
    Deliver(18, 1);
    // With every row filled, the same collection is accepted and posts 17 once.
    DeliverCode(14, 1);
    EXPECT_EQ(recorder.Posted(17).size(), 1u);
}

TEST_F(BaseInfoPage, MissingCaptionKeysLeaveEmptyCaptions)
{
    // Removing a caption key leaves that caption empty while the other rows keep theirs.
    language.texts.erase("00000002.0002.0003");
    Open();
    EXPECT_EQ(List().GetItemText(2, 0), QString());
    EXPECT_EQ(List().GetItemText(0, 0), QStringLiteral("Model"));
    language.texts["00000002.0002.0003"] = QStringLiteral("S/N");
    // After the key is added back, delivering 3 with 0 reloads the captions from the language.
    Deliver(3, 0);
    EXPECT_EQ(List().GetItemText(2, 0), QStringLiteral("S/N"));
}

}  // namespace
