// The channel list page, driven through its list the way the operator
// drives it: filling and storing the record, typing and leaving frequency
// editors, the "-" and "+" buttons and headers, the current-channel mark, the
// text events with the personality page, the collection pass, read and write
// replies, and the compact layout of the 4720K edition.
#include <functional>
#include <thread>

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "Application/mfc/core/impl/CellControls.h"
#include "Application/mfc/core/KeyArguments.h"
#include "gui/pages/PageEventSupport.h"
#include "pages/ChannelDialog.h"
#include "pages/PageSupport.h"

using namespace pagefixtures;
using simframe::operator+;

namespace {

constexpr int kHostTemplate = 9106;
constexpr int kElsewhereId = 9107;

class ChannelPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ASSERT_TRUE(RegisterDialogTemplate(QStringLiteral("dialog 9106 popup 400 260 - \"Host\"\n"
                                                          "control 9107 edit 10 240 60 12 - \"\"\n")));
        ModelCapabilities& caps = g_DeviceData.Capabilities;
        caps.EditionCode = 3;
        caps.ChannelSizeDefinitions = {{u"8", u"", 0}};
        caps.BandWidthAllowed = {{u"12.5K", u"9600,4800", 1 << 16},
                                 {u"25K", u"19200,9600", 2 << 16},
                                 {u"25 K only", u"38400", 3 << 16}};
        caps.LinkRateAllowed = {{u"4800", u"", 0}, {u"9600", u"", 0}, {u"19200", u"", 0}, {u"38400", u"", 0}};
        caps.EditableFlags[kEditChannelList] = 1;
        caps.EditableFlags[kEditCurrentChannel] = 1;
        caps.EditableFlags[kEditBandWidth] = 1;
    }
    void TearDown() override
    {
        page.reset();
        host.reset();
        FlushDeferredDeletes();
        PageTest::TearDown();
    }

    // Channels numbered from 0 with the given transmit frequencies (receive
    // 1 MHz above, bandwidth 1), the given one current.
    static void UseChannels(std::vector<std::uint32_t> tx, int current)
    {
        auto& list = g_DeviceData.Parameters.ChannelList;
        list.clear();
        for (std::size_t i = 0; i < tx.size(); ++i)
            list.push_back({static_cast<std::int32_t>(i), tx[i], tx[i] + 1000000u, 1});
        g_DeviceData.Parameters.CurrentChannel = current;
    }

    // Builds the page in a shown, active window and fills it from the record.
    CUIChannelDialog& Open()
    {
        host = std::make_unique<CDialog>(kHostTemplate);
        EXPECT_TRUE(host->Create(kHostTemplate, nullptr));
        page = std::make_unique<CUIChannelDialog>();
        EXPECT_TRUE(page->CreatePage(host.get(), 0, nullptr));
        QWidget* window = host->GetWidget();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kWindowWaitMs));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, kWindowWaitMs));
        Broadcast(*page, 18, 1);
        return *page;
    }

    CListCtrlEx& List() { return page->List(); }
    QTableWidget* Table() { return List().Table(); }
    QString Text(int row, int column) { return List().GetItemText(row, column); }
    CButton* Button(int row, int column) { return dynamic_cast<CButton*>(List().GetCellWindow(row, column)); }
    CEdit* Editor(int row, int column) { return dynamic_cast<CEdit*>(List().GetCellWindow(row, column)); }
    CComboBox* Combo(int row) { return dynamic_cast<CComboBox*>(List().GetCellWindow(row, 3)); }
    int Rows() { return List().GetItemCount(); }
    QWidget* Elsewhere() { return host->GetDlgItem(kElsewhereId); }

    QPoint CellCentre(int row, int column)
    {
        const RECT r = List().GetCellRect(row, column);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Click(int row, int column)
    {
        CButton* b = Button(row, column);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b->GetWidget(), Qt::LeftButton, {}, b->GetWidget()->rect().center());
        Deliver();
    }
    void ClickHeader(int column)
    {
        QHeaderView* header = Table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        Deliver();
    }
    // Opens the frequency editor of a cell with a double click.
    QLineEdit* OpenEditor(int row, int column)
    {
        List().OnVScroll(SB_TOP);
        QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        CEdit* editor = Editor(row, column);
        return editor ? editor->Edit() : nullptr;
    }
    void LeaveEditor() { Elsewhere()->setFocus(); }

    std::vector<QString> Captions()
    {
        std::vector<QString> out;
        for (int r = 0; r < Rows(); ++r) out.push_back(Button(r, 0) ? Button(r, 0)->GetWindowText() : QString());
        return out;
    }
    std::vector<int> Checked()
    {
        std::vector<int> out;
        for (int r = 0; r < Rows(); ++r)
            if (Button(r, 0) && Button(r, 0)->GetCheck() == BST_CHECKED) out.push_back(r);
        return out;
    }
    std::vector<int> RecordIndexes()
    {
        std::vector<int> out;
        for (const ChannelEntry& e : g_DeviceData.Parameters.ChannelList) out.push_back(e.Index);
        return out;
    }
    std::vector<std::string> PostedTexts(unsigned type)
    {
        std::vector<std::string> out;
        for (const auto& p : posting.Snapshot())
            if (p.type == type) out.push_back(p.payload);
        return out;
    }

    std::unique_ptr<CDialog> host;
    std::unique_ptr<CUIChannelDialog> page;
};

QStringList S(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}

std::vector<QString> V(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* t : texts) out.push_back(QString::fromUtf8(t));
    return out;
}

// ---- record to page and back ------------------------------------------------

TEST_F(ChannelPage, RecordFillsRowsAndComesBackInHertz)
{
    auto& entries = g_DeviceData.Parameters.ChannelList;
    entries = {{0, 433125000u, 434000000u, 2}, {1, 0u, 470000000u, 99}, {7, 409999999u, 410000000u, 1}};
    g_DeviceData.Parameters.CurrentChannel = 2;
    Open();
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(List().GetColumnCount(), 6);
    EXPECT_EQ(Captions(), V({" 000", " 001", " 007"}));
    const QStringList row0{Text(0, 1), Text(0, 2), Text(0, 3)};
    EXPECT_EQ(row0, S({"433.12500", "434.00000", "25K"}));
    EXPECT_EQ((QStringList{Text(1, 1), Text(1, 2), Text(1, 3)}), S({"invalid", "470.00000", ""}));
    EXPECT_EQ((QStringList{Text(2, 1), Text(2, 2), Text(2, 3)}), S({"invalid", "410.00000", "12.5K"}));
    EXPECT_EQ(Combo(0)->GetCurSel(), 1);
    EXPECT_EQ(Combo(1)->GetCurSel(), -1);
    EXPECT_EQ(Button(0, 4)->GetWindowText(), QStringLiteral("-"));
    EXPECT_EQ(Button(2, 5)->GetWindowText(), QStringLiteral("+"));
    EXPECT_EQ(Checked(), std::vector<int>{2});

    // An invalid frequency stops the store there; the rows before it are in.
    entries[0].TxFrequency = 1;
    EXPECT_FALSE(page->StoreToRecord(g_DeviceData));
    EXPECT_EQ(entries[0].TxFrequency, 433125000u);

    List().SetItemText(1, 1, QStringLiteral("440.5"));
    List().SetItemText(2, 1, QStringLiteral("433.125"));
    entries[0] = {0, 0, 0, 0};
    g_DeviceData.Parameters.CurrentChannel = 0;
    EXPECT_TRUE(page->StoreToRecord(g_DeviceData));
    EXPECT_EQ(entries[0].TxFrequency, 433125000u);
    EXPECT_EQ(entries[0].RxFrequency, 434000000u);
    EXPECT_EQ(entries[0].Bandwidth, 2);
    EXPECT_EQ(entries[0].Index, 0);  // the number is not read back
    EXPECT_EQ(entries[1].TxFrequency, 440500000u);
    EXPECT_EQ(entries[1].Bandwidth, 99);  // an empty bandwidth cell leaves it
    EXPECT_EQ(entries[2].TxFrequency, 433125000u);
    EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 2);
}

TEST_F(ChannelPage, ListUsesTheSharedTwelvePointFontAndLanguageCaptions)
{
    language.texts["00000002.0003.0001"] = QStringLiteral("Ch");
    language.texts["00000002.0003.0004"] = QStringLiteral("BW");
    UseChannels({433125000u}, 0);
    Open();
    EXPECT_EQ(List().GetFont(), SharedDialogFont(SharedFontSlot::ChannelList));
    EXPECT_EQ(List().GetFont().pointSize(), 12);
    EXPECT_EQ(List().GetColumnText(0), QStringLiteral("Ch"));
    EXPECT_EQ(List().GetColumnText(1), QString());  // key not in the language
    EXPECT_EQ(List().GetColumnText(3), QStringLiteral("BW"));
    EXPECT_EQ(List().GetColumnText(4), QStringLiteral("-"));
    language.texts["00000002.0003.0002"] = QStringLiteral("TX");
    Broadcast(*page, 3, 0);
    EXPECT_EQ(List().GetColumnText(1), QStringLiteral("TX"));
}

// ---- typing and leaving frequency editors --------------------------------------

TEST_F(ChannelPage, FrequencyEditorsCheckTypingAndRangeOnFocusLoss)
{
    struct Case {
        const char* what;
        const char* typed;     // into the emptied editor
        const char* whileTyped;
        const char* afterLeaving;
    };
    const Case cases[] = {
        {"accepted key by key", "433.125", "433.125", "433.12500"},
        {"four integer digits pass the pattern", "4330", "4330", "invalid"},
        {"point after a fourth integer digit", "4330.", "433.12500", "433.12500"},
        {"twelfth decimal", "433.123456789012", "433.12500", "433.12500"},
        {"eleven decimals", "433.12345678901", "433.12345678901", "433.12345"},
        {"letter", "43a", "433.12500", "433.12500"},
        {"upper end", "470", "470", "470.00000"},
        {"above the band", "470.00001", "470.00001", "invalid"},
        {"below the band", "409.9", "409.9", "invalid"},
        {"lone point", ".", ".", "invalid"},
        {"left empty", "", "", "invalid"},
    };
    UseChannels({433125000u}, 0);
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List().SetItemText(0, 1, QStringLiteral("433.12500"));
        QLineEdit* edit = OpenEditor(0, 1);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        ASSERT_EQ(edit->text(), QStringLiteral("433.12500"));
        edit->clear();
        EXPECT_EQ(edit->text(), QString());  // an emptied editor is accepted
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.whileTyped));
        LeaveEditor();
        EXPECT_EQ(Text(0, 1), QString::fromUtf8(c.afterLeaving));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.afterLeaving));
    }
}

TEST_F(ChannelPage, TypedFrequenciesReachTheRecordAndInvalidOnesRefuseTheWrite)
{
    UseChannels({433125000u, 440000000u}, 1);
    Open();
    QLineEdit* rx = OpenEditor(1, 2);
    ASSERT_NE(rx, nullptr);
    rx->clear();
    QTest::keyClicks(rx, QStringLiteral("433.125"));
    LeaveEditor();
    BroadcastCode(*page, 14, 1);
    ASSERT_EQ(PostedTexts(16).size(), 1u);
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[1].RxFrequency, 433125000u);
    EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 1);
    EXPECT_TRUE(Statuses().lines.empty());

    QLineEdit* tx = OpenEditor(0, 1);
    tx->clear();
    QTest::keyClicks(tx, QStringLiteral("480"));
    LeaveEditor();
    ASSERT_EQ(Text(0, 1), QStringLiteral("invalid"));
    BroadcastCode(*page, 14, 1);
    EXPECT_EQ(PostedTexts(16).size(), 1u);  // no second answer
    EXPECT_EQ(Statuses().lines, (std::vector<StatusLine>{{"00000006.0001.0013", 0, 2}}));
}

TEST_F(ChannelPage, WithoutACurrentChannelTheCollectionIsRefused)
{
    // Only an empty list has no current channel.
    UseChannels({}, 5);
    Open();
    EXPECT_TRUE(Checked().empty());
    BroadcastCode(*page, 14, 1);
    BroadcastCode(*page, 14, 3);  // other codes are ignored
    EXPECT_TRUE(PostedTexts(16).empty());
    EXPECT_EQ(Statuses().lines, (std::vector<StatusLine>{{"00000006.0001.0013", 0, 2}}));
    ClickHeader(5);
    Click(0, 0);
    List().SetItemText(0, 1, QStringLiteral("433.12500"));
    List().SetItemText(0, 2, QStringLiteral("433.12500"));
    BroadcastCode(*page, 14, 1);
    ASSERT_EQ(PostedTexts(16).size(), 1u);
    EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 0);
}

// Whatever leaves rows without a mark (the list cleared from the "-" header
// and rebuilt, a record whose current channel lies past its list), the page
// marks the row nearest to it, the record follows, and a write goes out.
// The marks cannot be clicked where the model does not let the operator
// choose the current channel, and in the compact layout.
TEST_F(ChannelPage, TheListNeverStaysWithoutACurrentChannel)
{
    struct Case {
        const char* name;
        int edition;
        bool currentEditable;
    };
    const Case cases[] = {{"byte-frame, mark locked", 3, false}, {"byte-frame", 3, true}, {"compact", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_DeviceData.Capabilities.EditionCode = c.edition;
        g_DeviceData.Capabilities.EditableFlags[kEditCurrentChannel] = c.currentEditable ? 1 : 0;
        const int minus = c.edition == 9 ? 2 : 4;
        const int plus = c.edition == 9 ? 3 : 5;

        UseChannels({433000000u, 434000000u, 435000000u}, 2);
        Open();
        ASSERT_EQ(Checked(), std::vector<int>{2});
        ClickHeader(minus);
        ClickHeader(plus);
        ASSERT_EQ(Rows(), 1);
        EXPECT_EQ(Checked(), std::vector<int>{0});
        EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 0);
        ClickHeader(plus);
        Click(0, plus);
        EXPECT_EQ(Rows(), 3);
        EXPECT_EQ(Checked(), std::vector<int>{0});
        for (int r = 0; r < Rows(); ++r) List().SetItemText(r, 1, QStringLiteral("440.00000"));
        if (c.edition != 9)
            for (int r = 0; r < Rows(); ++r) List().SetItemText(r, 2, QStringLiteral("440.00000"));
        const std::size_t answered = PostedTexts(16).size();
        BroadcastCode(*page, 14, 1);
        EXPECT_EQ(PostedTexts(16).size(), answered + 1);
        EXPECT_TRUE(Statuses().lines.empty());

        // A file that shortened the list under its current channel.
        UseChannels({433000000u, 434000000u, 435000000u, 436000000u}, 3);
        g_DeviceData.Parameters.ChannelList.resize(2);
        Broadcast(*page, 18, 1);
        ASSERT_EQ(Rows(), 2);
        EXPECT_EQ(Checked(), std::vector<int>{1});
        EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 1);

        page.reset();
        host.reset();
        FlushDeferredDeletes();
    }
}

// ---- adding and removing channels -----------------------------------------------

TEST_F(ChannelPage, PlusInsertsTheNextNumberAndMinusRenumbersAndKeepsAMark)
{
    UseChannels({433000000u, 434000000u, 435000000u, 436000000u, 437000000u}, 3);
    Open();
    Click(2, 5);
    ASSERT_EQ(Rows(), 6);
    EXPECT_EQ(Captions(), V({" 000", " 001", " 002", " 003", " 004", " 005"}));
    EXPECT_EQ(RecordIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The new row shows the texts of the row above; the record holds zeros
    // until the next store.
    EXPECT_EQ(Text(3, 1), QStringLiteral("435.00000"));
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[3].TxFrequency, 0u);
    EXPECT_EQ(Combo(3)->GetCount(), 3);
    EXPECT_EQ(Checked(), std::vector<int>{4});
    EXPECT_EQ(Text(4, 1), QStringLiteral("436.00000"));

    // Removing the checked row checks the row that takes its place.
    Click(4, 4);
    ASSERT_EQ(Rows(), 5);
    EXPECT_EQ(Captions(), V({" 000", " 001", " 002", " 003", " 004"}));
    EXPECT_EQ(RecordIndexes(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Text(4, 1), QStringLiteral("437.00000"));
    EXPECT_EQ(Checked(), std::vector<int>{4});
    // Removing the checked last row checks the new last row.
    Click(4, 4);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Checked(), std::vector<int>{3});
    // Removing an unchecked row leaves the mark where it is.
    Click(0, 4);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Checked(), std::vector<int>{2});
    EXPECT_EQ(Captions(), V({" 000", " 001", " 002"}));
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList.size(), 3u);

    EXPECT_TRUE(page->StoreToRecord(g_DeviceData));
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[0].TxFrequency, 434000000u);
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[1].TxFrequency, 435000000u);
    EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 2);
}

TEST_F(ChannelPage, HeadersClearTheListAndAddTheFirstChannel)
{
    UseChannels({433000000u, 434000000u}, 1);
    Open();
    ClickHeader(5);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Captions(), V({" 000", " 001", " 002"}));
    EXPECT_EQ(Text(2, 1), QStringLiteral("434.00000"));

    ClickHeader(4);
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(g_DeviceData.Parameters.ChannelList.empty());
    EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 1);
    ClickHeader(4);  // nothing left to clear
    EXPECT_EQ(Rows(), 0);

    ClickHeader(5);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Captions(), V({" 000"}));
    EXPECT_EQ((QStringList{Text(0, 1), Text(0, 2), Text(0, 3)}), S({"invalid", "invalid", ""}));
    ASSERT_EQ(g_DeviceData.Parameters.ChannelList.size(), 1u);
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[0].TxFrequency, 0u);
    // Other headers do nothing.
    ClickHeader(1);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(ChannelPage, TheChannelLimitStopsBothPlusActionsButNotMinus)
{
    struct Case {
        const char* what;
        std::u16string limit;  // empty: no channel-size definition (limit 0)
    };
    const Case cases[] = {{"at the limit", u"2"}, {"no definition", u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_DeviceData.Capabilities.ChannelSizeDefinitions.clear();
        if (!c.limit.empty()) g_DeviceData.Capabilities.ChannelSizeDefinitions = {{c.limit, u"", 0}};
        UseChannels({433000000u, 434000000u}, 0);
        Open();
        Click(0, 5);
        ClickHeader(5);
        EXPECT_EQ(Rows(), 2);
        EXPECT_EQ(g_DeviceData.Parameters.ChannelList.size(), 2u);
        Click(1, 4);
        EXPECT_EQ(Rows(), 1);
        page.reset();
        host.reset();
        FlushDeferredDeletes();
    }
    // With no definition an empty list still gets its first channel.
    Open();
    ClickHeader(5);
    ClickHeader(4);
    ClickHeader(5);
    EXPECT_EQ(Rows(), 1);
}

// A "+" past the edition's channels says how many the list holds, on a line
// of its own; one within them adds a row without a word.
TEST_F(ChannelPage, PlusPastTheLimitSaysHowManyChannelsTheListHolds)
{
    g_DeviceData.Capabilities.ChannelSizeDefinitions = {{u"3", u"", 0}};
    UseChannels({433000000u, 434000000u}, 0);
    Open();
    Click(0, 5);
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(Statuses().lines.empty());
    const struct {
        const char* name;
        std::function<void()> press;
    } cases[] = {{"a row's +", [&] { Click(0, 5); }}, {"the header's +", [&] { ClickHeader(5); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Statuses().lines.clear();
        c.press();
        EXPECT_EQ(Rows(), 3);
        EXPECT_EQ(g_DeviceData.Parameters.ChannelList.size(), 3u);
        EXPECT_EQ(Statuses().lines,
                  (std::vector<StatusLine>{{KeyWithArguments("00000006.0011.0005", {"3"}), 41, 2}}));
    }
}

// ---- the current channel and the personality page ---------------------------------

TEST_F(ChannelPage, MarkingAChannelPostsItsBandwidthName)
{
    UseChannels({433000000u, 434000000u}, 0);
    g_DeviceData.Parameters.ChannelList[1].Bandwidth = 2;
    Open();
    EXPECT_TRUE(PostedTexts(20).empty());  // filling posts nothing
    Click(1, 0);
    EXPECT_EQ(Checked(), std::vector<int>{1});
    EXPECT_EQ(PostedTexts(20), std::vector<std::string>{"25K"});
    Click(1, 0);  // clicking it again keeps it checked and says it again
    EXPECT_EQ(Checked(), std::vector<int>{1});
    EXPECT_EQ(PostedTexts(20).size(), 2u);
}

TEST_F(ChannelPage, PickingTheCurrentChannelsBandwidthPostsTheNewName)
{
    UseChannels({433000000u, 434000000u}, 1);
    Open();
    List().OnVScroll(SB_TOP);
    QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, CellCentre(1, 3));
    CComboBox* combo = Combo(1);
    ASSERT_TRUE(combo->GetWidget()->isVisible());
    QTest::keyClick(combo->GetWidget(), Qt::Key_Down);
    Deliver();
    EXPECT_EQ(Text(1, 3), QStringLiteral("25K"));
    // Said at least once (the combo's focus loss may report twice).
    const auto said = PostedTexts(20);
    ASSERT_FALSE(said.empty());
    for (const std::string& name : said) EXPECT_EQ(name, "25K");
    page->StoreToRecord(g_DeviceData);
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[1].Bandwidth, 2);

    // A pick on a channel that is not current is not said (the current
    // channel's combo may report its own focus loss meanwhile).
    QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, CellCentre(0, 3));
    QTest::keyClick(Combo(0)->GetWidget(), Qt::Key_Down);
    QTest::keyClick(Combo(0)->GetWidget(), Qt::Key_Down);
    Deliver();
    EXPECT_EQ(Text(0, 3), QStringLiteral("25 K only"));
    for (const std::string& name : PostedTexts(20)) EXPECT_EQ(name, "25K");
}

TEST_F(ChannelPage, AnAirBaudRateSelectsTheBandwidthThatFitsIt)
{
    struct Case {
        const char* rate;
        const char* expected;  // bandwidth cell of the current channel
    };
    const Case cases[] = {
        {"19200", "25K"},        // only one option lists it
        {"38400", "25Konly"},    // blanks are taken out of the name
        {"9600", "12.5K"},       // two list it among others: the first
        {"1200", "12.5K"},       // no option lists it: unchanged
        {"", "12.5K"},           // an empty name changes nothing
    };
    UseChannels({433000000u, 434000000u}, 1);
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        List().SetItemText(1, 3, QStringLiteral("12.5K"));
        const std::string rate = c.rate;
        CBRCAST record(21, rate.data(), static_cast<int>(rate.size()));
        Broadcast(*page, 21, reinterpret_cast<BroadcastValue>(&record));
        EXPECT_EQ(Text(1, 3), QString::fromUtf8(c.expected));
        EXPECT_EQ(Text(0, 3), QStringLiteral("12.5K"));  // not the current channel
    }
    // An option whose known rates all match wins over an earlier partial one.
    g_DeviceData.Capabilities.BandWidthAllowed.push_back({u"6.25K", u"9600, 1200", 4 << 16});
    CBRCAST record(21, "9600", 4);
    Broadcast(*page, 21, reinterpret_cast<BroadcastValue>(&record));
    EXPECT_EQ(Text(1, 3), QStringLiteral("6.25K"));
    EXPECT_TRUE(PostedTexts(20).empty());
}

// ---- read and write replies ------------------------------------------------------------

Bytes ChannelRecord(std::uint32_t tx, std::uint32_t rx, std::uint8_t bandwidth)
{
    auto be = [](std::uint32_t v) {
        return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    };
    return be(tx) + be(rx) + Bytes{bandwidth};
}

TEST_F(ChannelPage, ReadRepliesRefillTheListAndMissingOrRefusedRepliesAreReported)
{
    UseChannels({433000000u}, 0);
    Open();
    protocol list = ReplyFrame(simframe::Item('r', ChannelRecord(433125000u, 434125000u, 2) +
                                                        ChannelRecord(450000000u, 451000000u, 1)));
    BroadcastFrame(*page, 6, &list);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Captions(), V({" 000", " 001"}));
    EXPECT_EQ((QStringList{Text(0, 1), Text(0, 2), Text(0, 3)}), S({"433.12500", "434.12500", "25K"}));
    EXPECT_EQ(Text(1, 1), QStringLiteral("450.00000"));
    EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 0);
    protocol current = ReplyFrame(simframe::Item('g', Bytes{1}));
    BroadcastFrame(*page, 7, &current);
    EXPECT_EQ(Checked(), std::vector<int>{1});
    EXPECT_TRUE(Statuses().lines.empty());

    BroadcastFrame(*page, 6, nullptr);  // keeps its rows
    BroadcastFrame(*page, 7, nullptr);  // nothing shown
    EXPECT_EQ(Rows(), 2);
    protocol ack = FrameOf(simframe::WriteAck());
    protocol nak = FrameOf(simframe::Seal('A', Bytes{'n', 0x5E}));
    BroadcastFrame(*page, 11, &ack);
    BroadcastFrame(*page, 11, &nak);
    // The current channel is a section of its own: its line names it.
    BroadcastFrame(*page, 12, &nak);
    BroadcastFrame(*page, 12, nullptr);
    EXPECT_EQ(Statuses().lines, (std::vector<StatusLine>{{"00000006.0001.0011", 6, 2},
                                                         {"00000006.0001.0005", 11, 2},
                                                         {"00000006.0010.0005", 12, 2},
                                                         {"00000006.0010.0005", 12, 2}}));
}

TEST_F(ChannelPage, ReloadStoresOrRefillsWithTheMark)
{
    UseChannels({433000000u, 434000000u}, 0);
    Open();
    List().SetItemText(1, 1, QStringLiteral("460.5"));
    Click(1, 0);
    Broadcast(*page, 18, 2);
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[1].TxFrequency, 460500000u);
    EXPECT_EQ(g_DeviceData.Parameters.CurrentChannel, 1);
    EXPECT_TRUE(Statuses().lines.empty());

    UseChannels({420000000u}, 0);
    Broadcast(*page, 18, 1);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Text(0, 1), QStringLiteral("420.00000"));
    EXPECT_EQ(Checked(), std::vector<int>{0});
}

TEST_F(ChannelPage, EventsFromAWorkerThreadAreCopiedThereAndHandledOnTheUiThread)
{
    UseChannels({433000000u}, 0);
    Open();
    std::thread sender([&] {
        // The frame and the record live only during the calls, as the
        // senders' own do.
        auto frame = std::make_unique<protocol>(
            ReplyFrame(simframe::Item('r', ChannelRecord(440000000u, 441000000u, 2) +
                                                ChannelRecord(445000000u, 446000000u, 1))));
        page->OnBroadcast(6, reinterpret_cast<BroadcastValue>(frame.get()));
        frame.reset();
        auto record = std::make_unique<CBRCAST>(21, "19200", 5);
        page->OnBroadcast(21, reinterpret_cast<BroadcastValue>(record.get()));
        record.reset();
    });
    sender.join();
    EXPECT_EQ(Rows(), 1);  // nothing touched before the UI thread runs it
    Deliver();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Text(1, 1), QStringLiteral("445.00000"));
    EXPECT_EQ(Checked(), std::vector<int>{});  // the current channel comes with event 7
    Click(1, 0);
    CBRCAST record(21, "19200", 5);
    Broadcast(*page, 21, reinterpret_cast<BroadcastValue>(&record));
    EXPECT_EQ(Text(1, 3), QStringLiteral("25K"));
}

// ---- the 4720K layout -------------------------------------------------------------------

TEST_F(ChannelPage, CompactLayoutShowsTheTransmitFrequencyAndTheButtonsOnly)
{
    g_DeviceData.Capabilities.EditionCode = 9;
    UseChannels({433125000u, 440000000u}, 1);
    Open();
    ASSERT_EQ(List().GetColumnCount(), 4);
    EXPECT_EQ(List().GetColumnText(2), QStringLiteral("-"));
    EXPECT_EQ(List().GetColumnText(3), QStringLiteral("+"));
    EXPECT_EQ(Text(0, 1), QStringLiteral("433.12500"));
    EXPECT_EQ(Button(0, 2)->GetWindowText(), QStringLiteral("-"));
    EXPECT_EQ(Button(0, 3)->GetWindowText(), QStringLiteral("+"));
    EXPECT_FALSE(Button(0, 0)->GetWidget()->isEnabled());
    EXPECT_EQ(Checked(), std::vector<int>{1});

    // A refused keystroke puts the caret at the end of the restored text.
    QLineEdit* edit = OpenEditor(0, 1);
    ASSERT_NE(edit, nullptr);
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("433.12500"));
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    LeaveEditor();

    Click(0, 3);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Captions(), V({" 000", " 001", " 002"}));
    Click(2, 2);
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(page->StoreToRecord(g_DeviceData));
    EXPECT_EQ(g_DeviceData.Parameters.ChannelList[0].TxFrequency, 433125000u);
    EXPECT_TRUE(PostedTexts(20).empty());

    // The terminal's answer carries the list and the current channel.
    const std::string answer = "cfg_ch_cnt 3\r\ncfg_ch_n 2\r\nch_00 433.5\r\nch_01 440\r\nch_02 465.25\r\n";
    protocol reply(reinterpret_cast<const unsigned char*>(answer.data()), 0, static_cast<int>(answer.size()),
                   nullptr);
    BroadcastFrame(*page, 6, &reply);
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Text(2, 1), QStringLiteral("465.25000"));
    EXPECT_EQ(Checked(), std::vector<int>{2});
}

} // namespace
