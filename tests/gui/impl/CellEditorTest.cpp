// The list's cell windows and what it reports: each kind of editor, its
// activation and storing, the buttons' check states, the combo box's pick,
// clicks on rows and headers, copied rows, scrolling, and a row deleted from
// its own button's click.
#include <typeinfo>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include "Application/mfc/core/impl/CellControlIds.h"
#include "gui/impl/ListTestSupport.h"

namespace {

// Groups the tests on which window CreateCellWindow makes for a flag value; all setup comes from
// ListFixture.
class CellWindowKinds : public ListFixture {};

// Each flag value in the table creates a window on cell (0,1). The test checks the window's kind,
// that ids count up by one, that the window starts hidden and belongs to the list, and that the
// flags are recorded. Where a value carries two kind bits, as 0x3 and 0x18 do, the table expects
// the lower bit to decide.
TEST_F(CellWindowKinds, TheFirstKindBitChoosesTheWindow)
{
    // Three columns and one row: the out-of-range checks below depend on row 1 and column 5 not
    // existing while column 2 does.
    Build({100, 60, 80}, 1);
    // None marks flag values for which CreateCellWindow must return null.
    enum Kind { Edit, Check, Radio, Push, Combo, None };
    struct Case {
        CellWindowFlags flags;
        Kind kind;
        bool editable;   // combo: has an edit field
        bool readOnly;   // edit box or combo edit field
    } cases[] = {
        {0x8, Edit, false, false},       {0x18, Edit, false, false},     {0x400008, Edit, false, true},
        {0x1, Check, false, false},      {0x3, Check, false, false},     {0x2, Radio, false, false},
        {0x4, Push, false, false},       {0x10, Combo, true, false},     {0x420010, Combo, true, true},
        {0x800010, Combo, false, false}, {0x30000, None, false, false},  {0, None, false, false},
    };
    // Zero means no window has been made yet, so the first case skips the check that ids are
    // consecutive.
    int lastId = 0;
    for (const Case& c : cases) {
        // Every case reuses the same cell, so the cell's record must follow the newest window:
        // GetCellWindow below has to return w and not an earlier one.
        CWnd* w = list.CreateCellWindow(0, 1, c.flags);
        // Hex output names the failing case by its flag value.
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        // 0x30000 and 0 carry none of the kind bits the table uses, and they make no window.
        if (c.kind == None) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_GE(w->GetDlgCtrlID(), kFirstCellControlId);
        if (lastId) {
            // Also covers the case just before: a null result takes no id, so the count still
            // moves by one.
            EXPECT_EQ(w->GetDlgCtrlID(), lastId + 1);  // ids count up; a freed one is not taken at once
        }
        lastId = w->GetDlgCtrlID();
        // Without the 0x800000 bit tested at the end, a fresh window waits hidden until the list
        // positions it.
        EXPECT_FALSE(w->IsWindowVisible());
        EXPECT_EQ(w->GetParent(), &list);
        CellWindow rec;
        // The record keeps the flags exactly as given, including bits that do not choose the kind,
        // such as 0x400000.
        EXPECT_EQ(list.GetCellWindow(0, 1, &rec), w);
        EXPECT_EQ(rec.flags, c.flags);
        switch (c.kind) {
        case Edit:
            // typeid needs the exact class, so a subclass of CEdit would fail here.
            EXPECT_TRUE(typeid(*w) == typeid(CEdit));
            // In the table, 0x400008 is the read-only edit and plain 0x8 is the writable one.
            EXPECT_EQ(static_cast<CEdit*>(w)->IsReadOnly(), c.readOnly);
            break;
        case Check:
            // The check, radio and push kinds share one wrapper class elsewhere in these tests, so
            // they are told apart by the Qt widget underneath.
            EXPECT_NE(qobject_cast<QCheckBox*>(w->GetWidget()), nullptr);
            break;
        case Radio:
            EXPECT_NE(qobject_cast<QRadioButton*>(w->GetWidget()), nullptr);
            break;
        case Push:
            EXPECT_NE(qobject_cast<QPushButton*>(w->GetWidget()), nullptr);
            break;
        case Combo: {
            // The cast only reinterprets the pointer. The typeid assert on the next line stops the
            // case before anything goes through it.
            auto* combo = static_cast<CComboBox*>(w);
            ASSERT_TRUE(typeid(*w) == typeid(CComboBox));
            // 0x10 and 0x420010 give a combo with an edit field; 0x800010 gives one without.
            EXPECT_EQ(combo->EditField() != nullptr, c.editable);
            if (combo->EditField()) {
                EXPECT_EQ(combo->EditField()->isReadOnly(), c.readOnly);
            }
            break;
        }
        case None:
            break;
        }
    }
    // Outside the list nothing is made and no id is used.
    EXPECT_EQ(list.CreateCellWindow(0, 5, CellFlag::Edit), nullptr);
    EXPECT_EQ(list.CreateCellWindow(1, 0, CellFlag::Edit), nullptr);
    EXPECT_EQ(list.CreateCellWindow(-1, 0, CellFlag::Edit), nullptr);
    // The three failed calls above took no ids, so the next id is lastId + 1.
    EXPECT_EQ(list.CreateCellWindow(0, 2, CellFlag::Edit)->GetDlgCtrlID(), lastId + 1);

    // Another list continues the same count.
    CListCtrlEx second;
    // The second list wraps a fresh table under the fixture window and gets one column and one
    // row, enough for a single cell.
    ASSERT_TRUE(second.SubclassWidget(new QTableWidget(window.get())));
    second.InsertColumn(0, QStringLiteral("a"), LVCFMT_LEFT, 60);
    second.InsertItem(-1, QString());
    // lastId + 2, because lastId + 1 went to the list's own window just above: both lists draw
    // from one counter.
    EXPECT_EQ(second.CreateCellWindow(0, 0, CellFlag::Edit)->GetDlgCtrlID(), lastId + 2);

    // With 0x800000 the rest state applies at once: a push button shown at
    // rest is visible right after creation.
    EXPECT_TRUE(list.CreateCellWindow(0, 0, 0x890004)->IsWindowVisible());
    // An edit made with the same bit stays hidden: its rest state, unlike the push button's, is
    // not shown.
    EXPECT_FALSE(list.CreateCellWindow(0, 2, 0x800008)->IsWindowVisible());
}

// The box keeps its cell's top and height but takes only a narrow span of x inside the cell.
TEST_F(CellWindowKinds, ACheckBoxIsNarrowedToTheMiddleOfItsCell)
{
    Build({100, 60}, 1);
    CWnd* box = list.CreateCellWindow(0, 1, CellFlag::CheckBox);
    ASSERT_NE(box, nullptr);
    const QRect g = box->GetWidget()->geometry();
    // For this column layout the box spans x 120 to 134, 14 pixels wide.
    EXPECT_EQ(g.left(), 120);
    EXPECT_EQ(g.left() + g.width(), 134);
    const RECT cell = list.GetCellRect(0, 1);
    EXPECT_EQ(g.top(), cell.top);
    EXPECT_EQ(g.height(), cell.Height());
}

// Tests on loading a cell into its editor and storing the edited text back.
class CellEditing : public ListFixture {};

TEST_F(CellEditing, DoubleClickLoadsTheCellIntoItsEditor)
{
    // The shown field says whether a double-click leaves the editor visible; 0x220008 loads its
    // text but stays hidden.
    struct Case {
        CellWindowFlags flags;
        bool shown;
    } cases[] = {{0x120008, true}, {0x220008, false}, {0x20008, true}};
    // One row per case, and each row's editor sits in column 1.
    Build({80, 120}, static_cast<int>(std::size(cases)));
    std::vector<CEdit*> edits;
    for (std::size_t r = 0; r < std::size(cases); ++r) {
        edits.push_back(static_cast<CEdit*>(list.CreateCellWindow(static_cast<int>(r), 1, cases[r].flags)));
        // Each row gets a nine-character text, for example "433.12502" for row 2.
        list.SetItemText(static_cast<int>(r), 1, QStringLiteral("433.1250%1").arg(r));
    }
    // Editors must be placed on their cells before the clicks, or the geometry check below has
    // nothing to compare.
    list.RepositionCellWindows();

    for (std::size_t r = 0; r < std::size(cases); ++r) {
        const int row = static_cast<int>(r);
        SCOPED_TRACE(testing::Message() << std::hex << cases[r].flags);
        CEdit* edit = edits[r];
        bool visibleAtNotice = false;
        // The watch hook runs as each notice arrives. It captures visibility at the double-click
        // notice, so the editor must already be shown, or not, before the host hears of the click.
        host.watch = [&](Notice& n) {
            if (n.code == kNotifyDoubleClick) visibleAtNotice = edit->IsWindowVisible();
        };
        // Cleared per case so the count below sees only this row's double-click.
        host.notices.clear();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, CellCentre(row, 1));
        host.watch = nullptr;
        ASSERT_EQ(host.Codes(kNotifyDoubleClick).size(), 1u);
        // The notice's low word carries the row index.
        EXPECT_EQ(host.Codes(kNotifyDoubleClick)[0].low, r);
        EXPECT_EQ(visibleAtNotice, cases[r].shown);
        EXPECT_EQ(edit->IsWindowVisible(), cases[r].shown);
        // The text is loaded even when the editor stays hidden.
        EXPECT_EQ(edit->GetWindowText(), QStringLiteral("433.1250%1").arg(r));
        if (cases[r].shown) {
            EXPECT_TRUE(edit->GetWidget()->hasFocus());
            // Position 9 is the end of the nine-character text, so the cursor lands after the last
            // character.
            EXPECT_EQ(edit->Edit()->cursorPosition(), 9);
            const RECT cell = list.GetCellRect(row, 1);
            // A shown editor covers its cell's rectangle exactly.
            EXPECT_EQ(edit->GetWidget()->geometry(), QRect(cell.left, cell.top, cell.Width(), cell.Height()));
        }
        // Moving focus away ends this row's editing before the next case starts.
        other->setFocus();
    }
}

// The editors' text fields must use the list's font and their column's horizontal alignment,
// whether they were made before or after the font was set.
TEST_F(CellEditing, AnEditorShowsItsCellsFontAndAlignment)
{
    // Formats of three columns: the first column is left-aligned whatever
    // its format says.
    const int formats[] = {LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_RIGHT};
    // Column 0 stays left even though its format is LVCFMT_CENTER.
    const Qt::Alignment shown[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int c = 0; c < 3; ++c) list.InsertColumn(c, QStringLiteral("c%1").arg(c), formats[c], 120);
    list.SetListStyle(0x171, 23);
    // As the pages do: editors made first, then the list gets its font;
    // a row added later makes its editors under that font.
    const auto addRow = [this] {
        const int row = list.InsertItem(-1, QString());
        for (int c = 0; c < 3; ++c) {
            list.SetItemText(row, c, QStringLiteral("433.12500"));
            // Even rows get edits (0x120008) and odd rows get combos with an edit field
            // (0x420010), so both kinds of text field are checked. An ASSERT in this lambda ends
            // only the lambda.
            ASSERT_NE(list.CreateCellWindow(row, c, row % 2 ? 0x420010 : 0x120008), nullptr);
        }
    };
    // Rows 0 and 1 exist before SetFont, so SetFont has to pass the font on to their editors; row
    // 2, added afterwards, must be created with it.
    addRow();
    addRow();
    QFont font;
    font.setPointSize(12);
    list.SetFont(font, TRUE);
    addRow();
    list.RepositionCellWindows();

    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << c);
            QWidget* editor = list.GetCellWindow(row, c)->GetWidget();
            auto* combo = qobject_cast<QComboBox*>(editor);
            // A combo's text field is its line edit; an edit cell's widget is the field itself.
            QLineEdit* field = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(editor);
            ASSERT_NE(field, nullptr);
            QTableWidgetItem* cell = table->item(row, c);
            EXPECT_EQ(QFontInfo(field->font()).pixelSize(), QFontInfo(table->font()).pixelSize());
            EXPECT_EQ(QFontInfo(field->font()).family(), QFontInfo(table->font()).family());
            // The point size set above must reach every field, including those made before
            // SetFont.
            EXPECT_EQ(QFontInfo(field->font()).pointSize(), 12);
            EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, shown[c]);
            // The field and the table item must agree, so text does not jump sideways when the
            // editor opens over its cell.
            EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask,
                      Qt::Alignment(cell->textAlignment()) & Qt::AlignHorizontal_Mask);
        }
    }
}

// While the user types, each keystroke reports EN_CHANGE but the cell keeps its old text; leaving
// the editor stores the text, hides the editor and then reports EN_KILLFOCUS.
TEST_F(CellEditing, TypingReportsEachChangeAndLeavingStoresTheText)
{
    Build({80, 120}, 1);
    auto* edit = static_cast<CEdit*>(list.CreateCellWindow(0, 1, 0x20008));
    // Held as unsigned to compare with the notices' low word.
    const unsigned id = static_cast<unsigned>(edit->GetDlgCtrlID());
    list.SetItemText(0, 1, QStringLiteral("433"));
    list.RepositionCellWindows();
    // Opens the editor, as the double-click test shows for 0x20008.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    ASSERT_TRUE(edit->GetWidget()->hasFocus());

    host.notices.clear();
    // Records the cell text and editor visibility at the moment of each notice, not after the
    // whole sequence.
    host.watch = [&](Notice& n) {
        n.cellText = list.GetItemText(0, 1);
        n.editorVisible = edit->IsWindowVisible();
    };
    // Two characters, so two EN_CHANGE notices.
    QTest::keyClicks(edit->GetWidget(), QStringLiteral(".5"));
    const auto changes = host.Codes(EN_CHANGE);
    ASSERT_EQ(changes.size(), 2u);
    for (const Notice& n : changes) {
        EXPECT_EQ(n.low, id);
        // Besides the id, the notice's lParam carries the editor's handle.
        EXPECT_EQ(n.lParam, reinterpret_cast<LPARAM>(edit->m_hWnd));
        EXPECT_EQ(n.cellText, QStringLiteral("433"));  // not stored yet
    }

    other->setFocus();
    const auto left = host.Codes(EN_KILLFOCUS);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].low, id);
    // The cell already holds the new text and the editor is already hidden when EN_KILLFOCUS
    // reaches the host, so the store comes before the notice.
    EXPECT_EQ(left[0].cellText, QStringLiteral("433.5"));
    EXPECT_FALSE(left[0].editorVisible);
    EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("433.5"));
    host.watch = nullptr;
}

class CellButtons : public ListFixture {};

// Clicking a radio clears the others in its column, checks it before BN_CLICKED is sent, and
// leaves it checked when clicked again.
TEST_F(CellButtons, ARadioButtonClickedIsTheOnlyCheckedOneAndStaysChecked)
{
    Build({80, 80}, 3);
    std::vector<CButton*> radios;
    for (int r = 0; r < 3; ++r) {
        // 0x90002 radios are visible at rest, as the assert after positioning confirms.
        radios.push_back(static_cast<CButton*>(list.CreateCellWindow(r, 0, 0x90002)));
        // Captions are zero-padded to three digits: " 000", " 001", " 002".
        radios.back()->SetWindowText(QStringLiteral(" %1").arg(r, 3, 10, QLatin1Char('0')));
    }
    list.RepositionCellWindows();
    for (CButton* b : radios) ASSERT_TRUE(b->IsWindowVisible());
    // Radio 0 starts checked, so the clicks must visibly clear it.
    radios[0]->SetCheck(BST_CHECKED);

    int checkedAtNotice = -1;
    host.watch = [&](Notice& n) {
        if (n.code == BN_CLICKED && n.low == static_cast<unsigned>(radios[1]->GetDlgCtrlID())) {
            checkedAtNotice = radios[1]->GetCheck();
        }
    };
    // The second click lands on an already checked radio, which must not toggle off.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(radios[1]->GetWidget(), Qt::LeftButton);
        EXPECT_EQ(checkedAtNotice, BST_CHECKED) << click;
        EXPECT_EQ(radios[0]->GetCheck(), BST_UNCHECKED) << click;
        EXPECT_EQ(radios[1]->GetCheck(), BST_CHECKED) << click;
        EXPECT_EQ(radios[2]->GetCheck(), BST_UNCHECKED) << click;
    }
    host.watch = nullptr;
    // A button click comes as a bare id.
    const auto clicks = host.Codes(BN_CLICKED);
    // Two notices, one per click, including the click on the button that was already checked.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].low, static_cast<unsigned>(radios[1]->GetDlgCtrlID()));

    // A disabled radio button (0x50002) takes no click.
    CButton* disabled = static_cast<CButton*>(list.CreateCellWindow(2, 1, 0x50002));
    list.RepositionCellWindows();
    // 0x50002 makes a radio that is created disabled.
    EXPECT_FALSE(disabled->IsWindowEnabled());
    QTest::mouseClick(disabled->GetWidget(), Qt::LeftButton);
    // A click on a disabled radio changes nothing.
    EXPECT_EQ(disabled->GetCheck(), BST_UNCHECKED);
}

TEST_F(CellButtons, ACheckBoxTogglesOnEachClick)
{
    Build({80, 80}, 1);
    // ShownAtRest makes the box visible without a double-click.
    auto* box = static_cast<CButton*>(list.CreateCellWindow(0, 1, CellFlag::CheckBox | CellFlag::ShownAtRest));
    list.RepositionCellWindows();
    ASSERT_TRUE(box->IsWindowVisible());
    // The box starts unchecked, so the first click checks it and each later click flips it.
    for (int expected : {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}) {
        // Clicking the widget's centre makes the click land on the narrowed box.
        QTest::mouseClick(box->GetWidget(), Qt::LeftButton, {}, box->GetWidget()->rect().center());
        EXPECT_EQ(box->GetCheck(), expected);
    }
}

// Deleting a row from inside its own button's click handler must not destroy the button during
// that click, and the rows below must move up with their windows.
TEST_F(CellButtons, ARowDeletedFromItsOwnButtonsClickGoesCleanly)
{
    Build({80, 40}, 3);
    // A QPointer turns null when its widget is deleted, so the test can see the deletion without a
    // dangling pointer.
    std::vector<QPointer<QWidget>> minus;
    for (int r = 0; r < 3; ++r) {
        list.SetItemText(r, 0, QStringLiteral("row%1").arg(r));
        CWnd* b = list.CreateCellWindow(r, 1, 0x90004);
        b->SetWindowText(QStringLiteral("-"));
        minus.emplace_back(b->GetWidget());
    }
    list.RepositionCellWindows();
    // The handler runs inside the click's own notification and deletes the row whose button was
    // clicked.
    host.onNotify = [&](WPARAM wParam, LPARAM) -> LRESULT {
        CellWindow rec;
        // FindCellByControlId maps the notice's low-word id back to its cell.
        if (HIWORD(wParam) == BN_CLICKED && list.FindCellByControlId(LOWORD(wParam), &rec)) {
            list.DeleteRow(rec.Row(), TRUE);
        }
        return 0;
    };
    QTest::mouseClick(minus[1].data(), Qt::LeftButton);
    host.onNotify = nullptr;
    // The widget deletion is deferred, and only after the flush is the clicked button gone.
    FlushDeletes();
    EXPECT_TRUE(minus[1].isNull());
    EXPECT_EQ(list.GetItemCount(), 2);
    // Two rows by two columns leave four cell records.
    EXPECT_EQ(list.GetCellTableSize(), 4u);
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("row2"));
    // Row 2's button now belongs to row 1.
    EXPECT_EQ(list.GetCellWindow(1, 1)->GetWidget(), minus[2].data());
    const RECT cell = list.GetCellRect(1, 1);
    // It was also moved to row 1's position, not just re-indexed.
    EXPECT_EQ(minus[2]->geometry().top(), cell.top);
}

class CellCombo : public ListFixture {};

// A pick reports CBN_SELCHANGE while the cell still holds the old text. The text is stored only
// when a later posted message arrives, which hides the combo and then reports CBN_KILLFOCUS.
TEST_F(CellCombo, APickReachesTheCellWithTheLaterFocusLoss)
{
    Build({80, 100}, 1);
    // 0x420010 is the combo with a read-only edit field, per the kind table.
    auto* combo = static_cast<CComboBox*>(list.CreateCellWindow(0, 1, 0x420010));
    for (const char* name : {"12.5K", "25K", "6.25K"}) combo->AddString(QString::fromLatin1(name));
    // Selection 0 matches the cell's text, so Key_Down below moves to "25K".
    combo->SetCurSel(0);
    list.SetItemText(0, 1, QStringLiteral("12.5K"));
    list.RepositionCellWindows();
    const unsigned id = static_cast<unsigned>(combo->GetDlgCtrlID());

    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    ASSERT_TRUE(combo->IsWindowVisible());
    ASSERT_TRUE(combo->GetWidget()->hasFocus());
    EXPECT_EQ(combo->GetWindowText(), QStringLiteral("12.5K"));

    host.notices.clear();
    host.watch = [&](Notice& n) {
        n.cellText = list.GetItemText(0, 1);
        n.editorVisible = combo->IsWindowVisible();
    };
    QTest::keyClick(combo->GetWidget(), Qt::Key_Down);
    ASSERT_EQ(host.Codes(CBN_SELCHANGE).size(), 1u);
    EXPECT_EQ(host.Codes(CBN_SELCHANGE)[0].low, id);
    EXPECT_EQ(host.Codes(CBN_SELCHANGE)[0].cellText, QStringLiteral("12.5K"));
    // Nothing is stored yet: the store waits for a posted message.
    EXPECT_TRUE(host.Codes(CBN_KILLFOCUS).empty());

    // Delivering the posted messages produces the store and the focus-loss notice.
    ProcessPostedMessages();
    const auto stored = host.Codes(CBN_KILLFOCUS);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].low, id);
    EXPECT_EQ(stored[0].cellText, QStringLiteral("25K"));
    EXPECT_FALSE(stored[0].editorVisible);
    host.watch = nullptr;
}

// Opening the combo's own drop list must not count as leaving the editor.
TEST_F(CellCombo, OpeningTheListKeepsTheComboOnItsCell)
{
    Build({80, 100}, 1);
    auto* combo = static_cast<CComboBox*>(list.CreateCellWindow(0, 1, 0x420010));
    combo->AddString(QStringLiteral("25K"));
    list.SetItemText(0, 1, QStringLiteral("25K"));
    list.RepositionCellWindows();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    host.notices.clear();
    // showPopup opens the drop list directly, without a mouse click.
    combo->Combo()->showPopup();
    EXPECT_EQ(host.Codes(CBN_DROPDOWN).size(), 1u);
    EXPECT_TRUE(combo->IsWindowVisible());
    EXPECT_TRUE(host.Codes(CBN_KILLFOCUS).empty());  // the own list takes no focus away
    // Closed so the popup does not outlive the test.
    combo->Combo()->hidePopup();
}

class ListClicks : public ListFixture {};

// A left click on a row selects and focuses it, reports the selection before the click, and posts
// WM_LBUTTONUP to the host afterwards. Clicks below the last row behave differently.
TEST_F(ListClicks, AClickSelectsTheRowReportsItAndPassesTheButtonUp)
{
    Build({80, 80}, 3);
    list.SetListStyle(0x171, 23);
    const QPoint at = CellCentre(1, 1);
    bool selectedAtNotice = false;
    // Checks that row 1 is already selected when the click is reported.
    host.watch = [&](Notice& n) {
        if (n.code == kNotifyClick) selectedAtNotice = list.GetItemState(1, LVIS_SELECTED) != 0;
    };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    host.watch = nullptr;
    // Earlier notices may come first; only the last two are checked.
    ASSERT_GE(host.notices.size(), 2u);
    // The row's new state first, then the click.
    EXPECT_EQ(host.notices[host.notices.size() - 2].code, kNotifyRowSelected);
    EXPECT_EQ(host.notices[host.notices.size() - 2].low, 1u);
    EXPECT_EQ(host.notices.back().code, kNotifyClick);
    EXPECT_EQ(host.notices.back().low, 1u);
    EXPECT_TRUE(selectedAtNotice);
    EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);

    // The button-up is posted, not sent, so it appears only after ProcessPostedMessages.
    ASSERT_TRUE(host.posted.empty());
    ProcessPostedMessages();
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].message, WM_LBUTTONUP);
    const QPoint inHost = table->viewport()->mapTo(window.get(), at);
    // The position is mapped to the host window and packed y-high, x-low, so x 100 and y 30 give
    // 0x001E0064.
    EXPECT_EQ(host.posted[0].lParam, (static_cast<LPARAM>(inHost.y()) << 16) | inHost.x());

    // Below the last row: no row, nothing newly selected.
    host.notices.clear();
    const RECT last = list.GetCellRect(2, 0);
    // 30 pixels under the last row's bottom, so the click hits no row.
    const QPoint below(20, last.bottom + 30);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, below);
    ASSERT_EQ(host.Codes(kNotifyClick).size(), 1u);
    // Packs the notice's code into the high word and its low field into the low word; with no row
    // hit, the low 16 bits are 0xFFFF.
    EXPECT_EQ((host.Codes(kNotifyClick)[0].code << 16) | host.Codes(kNotifyClick)[0].low, 0xFFFEFFFFu);
    // The earlier selection of row 1 is cleared as well.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(list.GetItemState(r, LVIS_SELECTED), 0u) << r;
    EXPECT_TRUE(host.Codes(kNotifyRowSelected).empty());

    // A right click there selects every row and reports nothing.
    host.notices.clear();
    QTest::mouseClick(table->viewport(), Qt::RightButton, {}, below);
    // A right click on the empty area selects every row and sends no click notice.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(list.GetItemState(r, LVIS_SELECTED), LVIS_SELECTED) << r;
    EXPECT_TRUE(host.Codes(kNotifyClick).empty());
}

TEST_F(ListClicks, AHeaderClickReportsItsColumn)
{
    Build({80, 80, 40}, 1);
    QHeaderView* header = table->horizontalHeader();
    // Column 2 first, so a report of column 0 cannot pass by default.
    for (int column : {2, 0}) {
        host.notices.clear();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        ASSERT_EQ(host.notices.size(), 1u);
        EXPECT_EQ(host.notices[0].code, kNotifyHeaderClick);
        EXPECT_EQ(host.notices[0].low, static_cast<unsigned>(column));
        // The lParam carries a non-null NMHEADER pointer.
        EXPECT_EQ(reinterpret_cast<NMHEADER*>(host.notices[0].lParam) != nullptr, true);
    }
}

class CellCopy : public ListFixture {};

// Inserting in front of the only row copies the row below it: new windows of the same class, text
// and flags. The originals move down with their row, and copies shown at rest are placed on the
// new cells.
TEST_F(CellCopy, ARowInsertedInFrontOfTheOnlyRowCopiesTheRowBelow)
{
    Build({60, 100, 40}, 1);
    CWnd* radio = list.CreateCellWindow(0, 0, 0x90002);
    CWnd* edit = list.CreateCellWindow(0, 1, 0x20008);
    CWnd* plus = list.CreateCellWindow(0, 2, 0x90004);
    radio->SetWindowText(QStringLiteral(" 001"));
    edit->SetWindowText(QStringLiteral("433.12500"));
    plus->SetWindowText(QStringLiteral("+"));
    list.SetItemText(0, 1, QStringLiteral("433.12500"));

    // The call's result must be 1 here, and the list must now have two rows.
    ASSERT_EQ(list.InsertRow(0, TRUE, TRUE), 1);
    ASSERT_EQ(list.GetItemCount(), 2);
    // The original windows move down with their row to row 1.
    EXPECT_EQ(list.GetCellWindow(1, 0), radio);
    EXPECT_EQ(list.GetCellWindow(1, 2), plus);
    struct Expect {
        int column;
        const std::type_info& type;
        const char* text;
        CellWindowFlags flags;
    } expects[] = {{0, typeid(CButton), " 001", 0x90002},
                   {1, typeid(CEdit), "433.12500", 0x20008},
                   {2, typeid(CButton), "+", 0x90004}};
    for (const Expect& e : expects) {
        CellWindow rec;
        CWnd* copy = list.GetCellWindow(0, e.column, &rec);
        ASSERT_NE(copy, nullptr) << e.column;
        // Each copy is a new window, not the original.
        EXPECT_NE(copy, list.GetCellWindow(1, e.column));
        // The class must match exactly.
        EXPECT_TRUE(typeid(*copy) == e.type) << e.column;
        EXPECT_EQ(copy->GetWindowText(), QString::fromLatin1(e.text)) << e.column;
        // Flags are copied unchanged.
        EXPECT_EQ(rec.flags, e.flags) << e.column;
    }
    // The cell text is copied along with the windows.
    EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("433.12500"));
    // Shown-at-rest copies were placed on their new cells.
    EXPECT_TRUE(list.GetCellWindow(0, 2)->IsWindowVisible());
    EXPECT_EQ(list.GetCellWindow(0, 2)->GetWidget()->y(), list.GetCellRect(0, 2).top);
    // The original push button now sits on row 1's cell.
    EXPECT_EQ(plus->GetWidget()->y(), list.GetCellRect(1, 2).top);

    // With no neighbour there is nothing to copy.
    list.DeleteAllItems();
    list.InsertItem(-1, QString());
    // A source row of -1 is no row, so nothing is copied and 0 comes back.
    EXPECT_EQ(list.CopyRowFrom(0, -1), 0);
}

class CellReposition : public ListFixture {};

// Windows of rows outside the visible page are hidden, and scrolling moves and shows them again.
TEST_F(CellReposition, WindowsOfRowsScrolledOutOfViewAreHidden)
{
    // Forty rows, so the list needs to scroll.
    Build({80, 60}, 40);
    list.SetListStyle(0x171, 23);
    std::vector<CWnd*> buttons;
    for (int r = 0; r < 40; ++r) buttons.push_back(list.CreateCellWindow(r, 1, 0x90004));
    list.RepositionCellWindows();
    const int perPage = list.GetCountPerPage();
    ASSERT_GT(perPage, 2);
    // The page must hold at least three rows and at most 38, so rows both inside and outside the
    // page exist.
    ASSERT_LT(perPage, 39);
    EXPECT_TRUE(buttons[0]->IsWindowVisible());
    EXPECT_TRUE(buttons[perPage - 1]->IsWindowVisible());
    EXPECT_FALSE(buttons[39]->IsWindowVisible());

    // Scrolls to the end without a mouse or keyboard event.
    list.OnVScroll(SB_BOTTOM);
    EXPECT_GT(list.GetTopIndex(), 0);
    EXPECT_FALSE(buttons[0]->IsWindowVisible());
    EXPECT_TRUE(buttons[39]->IsWindowVisible());
    // Row 39's button now sits at that row's scrolled position.
    EXPECT_EQ(buttons[39]->GetWidget()->y(), list.GetCellRect(39, 1).top);

    // Wheel and scroll bar move the windows with the rows.
    table->verticalScrollBar()->setValue(0);
    // No explicit reposition call here: the list must react to the scroll bar itself.
    EXPECT_TRUE(buttons[0]->IsWindowVisible());
    EXPECT_EQ(buttons[0]->GetWidget()->y(), list.GetCellRect(0, 1).top);
    EXPECT_FALSE(buttons[39]->IsWindowVisible());
}

// Cells that come and go, as a long run brings them (rows built again and
// again by imports), until the count has given out `last`; false when it did
// not within one round.
bool CellsComeAndGoUntil(CellControlIds& ids, int last)
{
    // The loop runs as many times as there are ids in the range, so it covers at most one full
    // round.
    for (int n = kFirstCellControlId; n <= kLastCellControlId; ++n) {
        // Each id is taken and given back at once, as when a cell window is made and destroyed.
        const int id = ids.Take();
        ids.Release(id);
        // Stopping right after last means the next Take continues after it.
        if (id == last) return true;
    }
    return false;
}

// A notification carries the low 16 bits of an id. A long run brings the count
// to the end of the 16 bits: the ids that follow must still each name exactly
// one live cell window, or edits and clicks would reach no cell or the wrong
// one.
TEST(CellControlIdCount, PastTheSixteenBitsTheCountWrapsAroundTheHeldIds)
{
    // A fresh counter, not shared with any list.
    CellControlIds ids;
    // Held for the whole test, so the wrap-around has a held id to pass.
    const int early = ids.Take();
    ASSERT_EQ(early, kFirstCellControlId);
    // Moves the counter so its last id given was kLastCellControlId - 2.
    ASSERT_TRUE(CellsComeAndGoUntil(ids, kLastCellControlId - 2));

    const int a = ids.Take();
    const int b = ids.Take();
    const int c = ids.Take();
    const int d = ids.Take();
    // a and b take the last two ids in the range.
    EXPECT_EQ(a, kLastCellControlId - 1);
    EXPECT_EQ(b, kLastCellControlId);
    // The first id is still held by the early cell: the count passes it.
    EXPECT_EQ(c, kFirstCellControlId + 1);
    // d continues from c.
    EXPECT_EQ(d, kFirstCellControlId + 2);

    // Ids given back are taken the next time round; held ones are passed again.
    ids.Release(b);
    ids.Release(c);
    // Another round, which ends again right after kLastCellControlId - 2.
    ASSERT_TRUE(CellsComeAndGoUntil(ids, kLastCellControlId - 2));
    // kLastCellControlId - 1 is still held by a and is passed; kLastCellControlId was given back
    // and is taken.
    EXPECT_EQ(ids.Take(), kLastCellControlId);
    // After wrapping, the first id is held by early and is passed; the next one was given back
    // with c and is taken.
    EXPECT_EQ(ids.Take(), kFirstCellControlId + 1);
    // The id after that is held by d, so the count moves on to kFirstCellControlId + 3.
    EXPECT_EQ(ids.Take(), kFirstCellControlId + 3);
}

}  // namespace
