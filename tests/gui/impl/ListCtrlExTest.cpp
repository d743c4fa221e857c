// The list control's rows, cell table, style and header: the cell windows
// stay with their rows through inserts and deletes, lookups outside the table
// are refused, nested row operations do nothing, the windows go exactly
// once, and columns and list make room for what they show.
#include <cmath>

#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include "gui/impl/ListTestSupport.h"

namespace {

// Fixture whose two cell windows are kept by pointer, so the tests can check that the same window
// objects follow their rows when rows shift.
class ListCellTable : public ListFixture {
protected:
    // 3 columns, rows 0 and 1 each with an edit box in column 1.
    void SetUp() override
    {
        // The base SetUp binds the list to its table first; Build and CreateCellWindow need that
        // binding.
        ListFixture::SetUp();
        Build({60, 80, 60}, 2);
        // CreateCellWindow returns the window it made; row0 and row1 keep it for identity checks
        // after rows move.
        row0 = list.CreateCellWindow(0, 1, CellFlag::Edit | CellFlag::HiddenAtRest);
        row1 = list.CreateCellWindow(1, 1, CellFlag::Edit | CellFlag::HiddenAtRest);
        ASSERT_NE(row0, nullptr);
        ASSERT_NE(row1, nullptr);
        // Row 1's text marks the row, so a test can tell whether the cell text moved together with
        // its window.
        list.SetItemText(1, 1, QStringLiteral("second"));
    }
    CWnd* row0 = nullptr;
    CWnd* row1 = nullptr;
};

// Inserting at index 1 pushes the old row 1 down to row 2, and the table grows from 6 to 9 cells
// (3 columns × 3 rows).
TEST_F(ListCellTable, InsertingARowMovesTheRowsBelowWithTheirWindows)
{
    ASSERT_EQ(list.InsertItem(1, QStringLiteral("new")), 1);
    ASSERT_EQ(list.GetCellTableSize(), 9u);

    CellWindow rec;
    // GetCellWindow also fills rec with the cell's record, so both the window and the record's
    // stored coordinates must show the move.
    EXPECT_EQ(list.GetCellWindow(2, 1, &rec), row1);
    EXPECT_EQ(rec.Row(), 2);
    EXPECT_EQ(rec.Column(), 1);
    EXPECT_EQ(list.GetItemText(2, 1), QStringLiteral("second"));
    // The new row 1 gets one empty record per column: no window and flags 0, but its own
    // coordinates. Every record of row 2 reports row 2, so all of that row's records were
    // renumbered, not only the one holding a window.
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(list.GetCellWindow(1, c, &rec), nullptr) << c;
        EXPECT_EQ(rec.Row(), 1) << c;
        EXPECT_EQ(rec.Column(), c) << c;
        EXPECT_EQ(rec.flags, 0u) << c;
        list.GetCellWindow(2, c, &rec);
        EXPECT_EQ(rec.Row(), 2) << c;
    }
    // Rows above the insertion point keep their windows.
    EXPECT_EQ(list.GetCellWindow(0, 1), row0);

    // Placed again, the moved window sits on its new row.
    list.SyncCellWindow(2, 1, kCellActivate);
    // RepositionCellWindows sets each window to its cell's rectangle. Equal geometry shows that
    // row1's window now uses row 2's rectangle.
    list.RepositionCellWindows();
    const RECT cell = list.GetCellRect(2, 1);
    EXPECT_EQ(row1->GetWidget()->geometry(), QRect(cell.left, cell.top, cell.Width(), cell.Height()));
}

// After the insert, the rows are r0 (holding row0), new, and r1 (holding row1 at row 2). Deleting
// row 0 should free row0's widget, shift the rest up by one, and leave 2 rows and 6 cells.
TEST_F(ListCellTable, DeletingARowDestroysItsWindowsAndMovesTheRestUp)
{
    ASSERT_EQ(list.InsertItem(1, QStringLiteral("new")), 1);
    // A QPointer becomes null once its widget is deleted, so the test can observe destruction
    // without a dangling pointer.
    QPointer<QWidget> gone = row0->GetWidget();
    QPointer<QWidget> kept = row1->GetWidget();

    ASSERT_EQ(list.DeleteRow(0, TRUE), TRUE);
    // The widgets are freed through deferred deletes. They only disappear once the posted
    // DeferredDelete events are delivered here.
    FlushDeletes();
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(kept.isNull());
    EXPECT_EQ(list.GetCellTableSize(), 6u);
    EXPECT_EQ(list.GetItemCount(), 2);

    CellWindow rec;
    EXPECT_EQ(list.GetCellWindow(1, 1, &rec), row1);
    EXPECT_EQ(rec.Row(), 1);
    EXPECT_EQ(rec.Column(), 1);
    EXPECT_EQ(list.GetItemText(1, 1), QStringLiteral("second"));
    EXPECT_EQ(list.GetCellWindow(0, 1), nullptr);
    CellWindow found;
    // The lookup by dialog control id also sees the renumbered row. It therefore does not depend
    // on the row a window was created in.
    ASSERT_TRUE(list.FindCellByControlId(static_cast<unsigned>(row1->GetDlgCtrlID()), &found));
    EXPECT_EQ(found.Row(), 1);

    // Every row and window goes with DeleteAllItems.
    EXPECT_EQ(list.DeleteAllItems(), 1);
    FlushDeletes();
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(list.GetCellTableSize(), 0u);
    EXPECT_EQ(list.GetItemCount(), 0);
    // DeleteAllItems reports 1 even when there is nothing left to delete.
    EXPECT_EQ(list.DeleteAllItems(), 1);  // an empty list
}

// Each lookup outside the 2×3 table returns null and writes a diagnostic to stderr. Only its
// presence in the captured output is checked.
TEST_F(ListCellTable, LookupsOutsideTheTableAnswerNothing)
{
    struct Case {
        int row, column;
    } cases[] = {{2, 0}, {-1, 1}, {0, 3}, {-1, 3}};
    for (const Case& c : cases) {
        // Capturing is restarted for each case, so each call's output is checked on its own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(list.GetCellWindow(c.row, c.column), nullptr) << c.row << "," << c.column;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(" Line:1247 File:..\\..\\Application\\mfc\\core\\impl\\ListCtrlEx\n"), std::string::npos)
            << err;
    }
    // Column 3 of row 0 would be row 1's first cell in a flat table: it is
    // not handed out as such.
    EXPECT_EQ(list.SyncCellWindow(0, 4, kCellActivate), 0);

    // The list has rows 0 and 1, so -1 and 2 are refused, as is row 7. Neither the count nor the
    // table size changes.
    EXPECT_EQ(list.DeleteItem(-1), FALSE);
    EXPECT_EQ(list.DeleteItem(2), FALSE);
    EXPECT_EQ(list.DeleteRow(7, FALSE), FALSE);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetCellTableSize(), 6u);
}

class ListRows : public ListFixture {};

// With 2 rows: index 5 appends and answers 2; -1 appends and answers 3; 0 inserts at the front. -2
// is refused with -1 and the count stays at 5. The table stays at 3 cells per row throughout.
TEST_F(ListRows, InsertPositionsFollowTheIndex)
{
    Build({50, 50, 50}, 2);
    struct Case {
        int index;
        int answer;
        int countAfter;
    } cases[] = {{5, 2, 3}, {-1, 3, 4}, {0, 0, 5}, {-2, -1, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(list.InsertItem(c.index, QStringLiteral("x")), c.answer) << c.index;
        EXPECT_EQ(list.GetItemCount(), c.countAfter) << c.index;
        EXPECT_EQ(list.GetCellTableSize(), static_cast<std::size_t>(3 * c.countAfter)) << c.index;
    }
    // For the same negative index, InsertRow answers 0 while AddRow answers -1.
    EXPECT_EQ(list.InsertRow(-3, FALSE, FALSE), 0);
    EXPECT_EQ(list.AddRow(-3, {QStringLiteral("a")}), -1);
}

// AddRow(-1) appends after Build's single row, giving row 1. The fourth text has no column and is
// dropped, leaving the column count at 3.
TEST_F(ListRows, AddRowFillsTheColumnsAndIgnoresExtraTexts)
{
    Build({50, 50, 50}, 1);
    const int row = list.AddRow(-1, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    ASSERT_EQ(row, 1);
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("a"));
    EXPECT_EQ(list.GetItemText(1, 1), QStringLiteral("b"));
    EXPECT_EQ(list.GetItemText(1, 2), QStringLiteral("c"));
    EXPECT_EQ(table->columnCount(), 3);
    // Adding at index 0 pushes the appended row to row 2, which is why its "b" is then read from
    // row 2.
    EXPECT_EQ(list.AddRow(0, {QStringLiteral("z")}), 0);
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("z"));
    EXPECT_EQ(list.GetItemText(2, 1), QStringLiteral("b"));
}

TEST_F(ListRows, ColumnsInsertAtTheEndAndAreRenamedAndDeleted)
{
    // The pages number their columns from 1 on an empty list.
    EXPECT_EQ(list.InsertColumn(1, QStringLiteral("A"), LVCFMT_CENTER, 80), 0);
    // InsertColumn answers the index it really used. Asking for 2 with one column present gives 1,
    // so indexes past the count append. A negative index is refused with -1 and adds nothing.
    EXPECT_EQ(list.InsertColumn(2, QStringLiteral("B"), LVCFMT_CENTER, 90), 1);
    EXPECT_EQ(list.InsertColumn(-1, QStringLiteral("X")), -1);
    EXPECT_EQ(list.GetColumnCount(), 2);
    EXPECT_EQ(table->columnWidth(1), 90);
    EXPECT_TRUE(list.SetColumnText(1, QStringLiteral("Bee")));
    // Only columns 0 and 1 exist, so renaming column 2 fails.
    EXPECT_FALSE(list.SetColumnText(2, QStringLiteral("none")));
    EXPECT_EQ(list.GetColumnText(1), QStringLiteral("Bee"));
    EXPECT_EQ(list.DeleteAllColumns(), 1);
    EXPECT_EQ(list.GetColumnCount(), 0);
}

class ListStyle : public ListFixture {};

// Each SetListStyle call answers the extended style in force before it. The Arial pixel size is
// set from the row height: 23 gives 14 and 40 gives 26.
TEST_F(ListStyle, ARowHeightFixesTheRowsAndTheFont)
{
    Build({50, 50}, 3);
    struct Case {
        int rowHeight;
        int fontPixels;
    } cases[] = {{23, 14}, {40, 26}};
    // previous holds the answer expected from the next SetListStyle: 0 the first time, 0x171 after
    // that.
    UINT previous = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(list.SetListStyle(0x171, c.rowHeight), previous);
        previous = 0x171;
        EXPECT_EQ(list.GetFont().family(), QStringLiteral("Arial"));
        EXPECT_EQ(list.GetFont().pixelSize(), c.fontPixels);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(table->rowHeight(r), c.rowHeight) << r;
        // Rows added later and a font given later keep the height.
        list.InsertItem(-1, QStringLiteral("later"));
        QFont big(QStringLiteral("Arial"));
        big.setPointSize(12);
        list.SetFont(big);
        // Neither the row appended after the style was set nor the 12-point font set later
        // overrides the height.
        EXPECT_EQ(table->rowHeight(list.GetItemCount() - 1), c.rowHeight);
        EXPECT_EQ(list.GetRowHeight(), c.rowHeight);
    }
    // The grid follows the extended style. It is on under 0x171 and off again once the style is 0
    // below.
    EXPECT_TRUE(table->showGrid());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);

    // Without a height only the extended style changes.
    const QFont before = list.GetFont();
    // With height 0, font and row height stay as the last case left them (40). Only the extended
    // style drops to 0.
    EXPECT_EQ(list.SetListStyle(0, 0), 0x171u);
    EXPECT_EQ(list.GetFont(), before);
    EXPECT_EQ(table->rowHeight(0), 40);
    EXPECT_FALSE(table->showGrid());
    EXPECT_EQ(list.GetExtendedStyle(), 0u);
}

class ListColumns : public ListFixture {};

TEST_F(ListColumns, ResizingAColumnMovesTheCellWindowsAndReorderingIsRefused)
{
    // The widths 100 + 60 put column 2's left edge at 160. Widening column 0 by 50 to 150 moves it
    // to 210.
    Build({100, 60, 60}, 2);
    // Header drag-and-drop is requested here, yet the header sections must stay unmovable.
    list.SetListStyle(LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT, 23);
    CWnd* button = list.CreateCellWindow(1, 2, CellFlag::PushButton | CellFlag::ShownAtRest | CellFlag::Enabled);
    ASSERT_NE(button, nullptr);
    list.RepositionCellWindows();
    EXPECT_TRUE(button->IsWindowVisible());
    EXPECT_EQ(button->GetWidget()->x(), 160);

    table->horizontalHeader()->resizeSection(0, 150);
    // No RepositionCellWindows call comes between the resize and this check, so the section resize
    // itself moves the cell windows.
    EXPECT_EQ(button->GetWidget()->x(), 210);
    const RECT cell = list.GetCellRect(1, 2);
    EXPECT_EQ(button->GetWidget()->geometry(), QRect(cell.left, cell.top, cell.Width(), cell.Height()));

    EXPECT_FALSE(table->horizontalHeader()->sectionsMovable());
}

// A column is as wide as what it shows needs (never narrower than it was
// made); the list as wide as its columns and the room of its vertical scroll
// bar, so that the last column is in view; its window grows with it.
TEST_F(ListColumns, WidenForTheirTextsAndTheListForItsColumns)
{
    // Column 0 gets a long value, column 1 a long header, column 2 a button with text. Column 3 is
    // left alone and must keep its 30.
    Build({60, 60, 40, 30}, 2);
    list.SetListStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT, 23);
    const QString value = QStringLiteral("433.12500 MHz, a value longer than its column");
    list.SetItemText(1, 0, value);
    list.SetColumnText(1, QStringLiteral("A header longer than its column"));
    CWnd* button = list.CreateCellWindow(0, 2, CellFlag::PushButton | CellFlag::ShownAtRest);
    button->SetWindowText(QStringLiteral("+ add a row"));
    // The width is taken before the posted messages run, because the widening happens only when
    // they are processed.
    const int windowBefore = window->width();
    ProcessPostedMessages();

    const QFontMetricsF fm(table->font());
    // The margin is twice the focus frame margin plus one on each side. A column must then fit the
    // rounded-up text advance plus this margin plus one more pixel.
    const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    EXPECT_GE(table->columnWidth(0), std::ceil(fm.horizontalAdvance(value)) + margin + 1);
    EXPECT_GE(table->columnWidth(1), table->horizontalHeader()->sectionSizeHint(1));
    EXPECT_GE(button->GetWidget()->width(),
              std::ceil(QFontMetricsF(button->GetWidget()->font()).horizontalAdvance(QStringLiteral("+ add a row"))));
    EXPECT_EQ(table->columnWidth(3), 30) << "a column with room to spare keeps its width";
    int columns = 0;
    for (int c = 0; c < 4; ++c) columns += table->columnWidth(c);
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    // The table is exactly the sum of its columns plus both frame edges plus the vertical scroll
    // bar's extent.
    EXPECT_EQ(table->width(), columns + 2 * table->frameWidth() + scrollBar);
    // The right edge of the 30-pixel last column lies within the viewport, so it is in view beside
    // the scroll bar.
    EXPECT_LE(table->horizontalHeader()->sectionViewportPosition(3) + 30, table->viewport()->width());
    EXPECT_GT(window->width(), windowBefore);
    EXPECT_TRUE(window->rect().contains(table->geometry()));
    const RECT cell = list.GetCellRect(0, 2);
    EXPECT_EQ(button->GetWidget()->geometry(), QRect(cell.left, cell.top, cell.Width(), cell.Height()));

    // A column the operator narrows stays narrow until its contents change.
    table->horizontalHeader()->resizeSection(0, 80);
    ProcessPostedMessages();
    // A width set through the header survives the posted messages. Changing any text in column 0,
    // even a short one in row 0, refits the column to the long value again.
    EXPECT_EQ(table->columnWidth(0), 80);
    list.SetItemText(0, 0, QStringLiteral("x"));
    ProcessPostedMessages();
    EXPECT_GE(table->columnWidth(0), std::ceil(fm.horizontalAdvance(value)) + margin + 1);
}

class ListOwnHeader : public ListFixture {
protected:
    // The list is constructed with kListOwnHeader, so GetHeaderCtrl has a header control to
    // return.
    ListOwnHeader() : ListFixture(kListOwnHeader) {}
};

TEST_F(ListOwnHeader, HeaderIsTallerOrTakesItsStoredHeight)
{
    CUIHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->Header(), table->horizontalHeader());
    // 46 is 20 × 2.3, the same factor used for the automatic height computed below.
    EXPECT_EQ(header->LayoutHeight(20), 46);
    Build({80, 80}, 2);

    // A stored height of 0 means automatic: the default height × 2.3, truncated to int. Going from
    // 90 back to 0 checks that a stored height can be cleared.
    const int automatic = static_cast<int>(header->DefaultHeight() * 2.3);
    ASSERT_GT(header->DefaultHeight(), 0);
    struct Case {
        int stored;
        int height;
    } cases[] = {{0, automatic}, {90, 90}, {0, automatic}};
    for (const Case& c : cases) {
        EXPECT_EQ(list.SetHeaderHeight(c.stored), 0);
        EXPECT_EQ(header->GetHeight(), c.stored);
        // Events are processed so that the header's new height is laid out before it is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(table->horizontalHeader()->height(), c.height) << c.stored;
        // The rows start below the header.
        EXPECT_EQ(table->viewport()->geometry().top(), table->horizontalHeader()->geometry().bottom() + 1);
    }

    // Header clicks still report.
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(table->horizontalHeader()->sectionViewportPosition(1) + 10, 10));
    // Clicking 10 pixels into section 1 gives exactly one header-click notice, whose low word
    // carries the section index 1.
    ASSERT_EQ(host.Codes(kNotifyHeaderClick).size(), 1u);
    EXPECT_EQ(host.Codes(kNotifyHeaderClick)[0].low, 1u);
}

// A nested row operation, reached from a cell window's change notice raised
// while a row is being copied, does nothing.
class ListReentry : public ListFixture {};

TEST_F(ListReentry, NestedRowOperationsAnswerBusyAndChangeNothing)
{
    enum class Op { InsertRow, DeleteRow, DeleteAllItems, GetCellWindow, StoreCell };
    for (Op op : {Op::InsertRow, Op::DeleteRow, Op::DeleteAllItems, Op::GetCellWindow, Op::StoreCell}) {
        // Each case starts from an empty list, because the previous one left two rows behind.
        list.DeleteAllItems();
        list.DeleteAllColumns();
        Build({80, 80}, 1);
        CWnd* edit = list.CreateCellWindow(0, 1, CellFlag::Edit);
        ASSERT_NE(edit, nullptr);
        // Text in the edit box makes copying the row raise EN_CHANGE from the copied window.
        edit->SetWindowText(QStringLiteral("433.125"));

        // -100 is a sentinel. The handler acts only on the first EN_CHANGE, and a value still at
        // -100 afterwards would fail the check against 0.
        int nested = -100;
        std::size_t tableDuring = 0;
        host.onNotify = [&](WPARAM wParam, LPARAM) -> LRESULT {
            if (HIWORD(wParam) != EN_CHANGE || nested != -100) return 0;
            // The expected 4 (2 rows × 2 columns) shows that the new row's cells are already in
            // the table while the notice is raised.
            tableDuring = list.GetCellTableSize();
            switch (op) {
            case Op::InsertRow:
                nested = list.InsertRow(-1, FALSE, FALSE);
                break;
            case Op::DeleteRow:
                nested = list.DeleteRow(0, FALSE);
                break;
            case Op::DeleteAllItems:
                nested = list.DeleteAllItems();
                break;
            case Op::GetCellWindow:
                nested = list.GetCellWindow(0, 1) == nullptr ? 0 : 1;
                break;
            case Op::StoreCell:
                nested = list.StoreCellByControlId(static_cast<unsigned>(LOWORD(wParam)));
                break;
            }
            return 0;
        };
        // This insertion copies row 0 into row 1, and the copied edit's change notice triggers the
        // nested call.
        ASSERT_EQ(list.InsertRow(1, TRUE, TRUE), 1);
        host.onNotify = nullptr;
        // Every nested operation answers 0, including the lookup, which means it returned no
        // window.
        EXPECT_EQ(nested, 0) << static_cast<int>(op);
        EXPECT_EQ(tableDuring, 4u) << static_cast<int>(op);
        EXPECT_EQ(list.GetItemCount(), 2) << static_cast<int>(op);
        EXPECT_EQ(list.GetCellTableSize(), 4u) << static_cast<int>(op);
        // After the refused nested calls, the copy is complete: row 1 has its own window holding
        // the copied text.
        ASSERT_NE(list.GetCellWindow(1, 1), nullptr) << static_cast<int>(op);
        EXPECT_EQ(list.GetCellWindow(1, 1)->GetWindowText(), QStringLiteral("433.125"));
    }
}

class ListLifetime : public ListFixture {};

TEST_F(ListLifetime, CellWindowsGoOnceWithTheListOrItsWindow)
{
    Build({80, 80}, 2);
    std::vector<QPointer<QWidget>> widgets;
    for (int r = 0; r < 2; ++r) {
        // Each row gets a radio in column 0 and a combo box in column 1, all tracked by QPointer.
        widgets.emplace_back(list.CreateCellWindow(r, 0, CellFlag::Radio | CellFlag::ShownAtRest)->GetWidget());
        widgets.emplace_back(list.CreateCellWindow(r, 1, CellFlag::ComboBox)->GetWidget());
    }
    // A cell given a second window lets the first one go.
    QPointer<QWidget> replaced = widgets.back();
    // The combo box in row 1 column 1 is replaced by an edit. Afterwards the viewport has only
    // that one QLineEdit as a direct child.
    widgets.back() = list.CreateCellWindow(1, 1, CellFlag::Edit)->GetWidget();
    FlushDeletes();
    EXPECT_TRUE(replaced.isNull());
    EXPECT_EQ(table->viewport()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    // The parent window is destroyed first: the list's window and its cell
    // windows go, and the list object afterwards frees nothing twice.
    window.release();  // goes with the host's window
    ASSERT_TRUE(host.DestroyWindow());
    FlushDeletes();
    for (const auto& w : widgets) EXPECT_TRUE(w.isNull());
    // The list loses its window and empties its table, so its later destruction has nothing left
    // to free.
    EXPECT_FALSE(list.HasWindow());
    EXPECT_EQ(list.GetCellTableSize(), 0u);
}

TEST_F(ListLifetime, DeletingTheListObjectDestroysItsCellWindows)
{
    // A second list owned by the test and bound to an extra table. Destroying only the object must
    // still take its cell window with it.
    auto own = std::make_unique<CListCtrlEx>();
    // The extra table is parented to the fixture's window, so Qt frees it with the window.
    auto* extra = new QTableWidget(window.get());
    ASSERT_TRUE(own->SubclassWidget(extra));
    own->InsertColumn(0, QStringLiteral("a"), LVCFMT_LEFT, 50);
    own->InsertItem(-1, QStringLiteral("x"));
    QPointer<QWidget> cell = own->CreateCellWindow(0, 0, CellFlag::CheckBox)->GetWidget();
    own.reset();
    FlushDeletes();
    EXPECT_TRUE(cell.isNull());
}

}  // namespace
