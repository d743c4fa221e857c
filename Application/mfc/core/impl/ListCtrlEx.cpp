/*
 * Presents a QTableWidget through a list-control interface: rows, columns, item text, selection
 * state, and child windows (edits, buttons, combo boxes) that sit over single cells. Each cell
 * window is kept in cells_, a flat vector indexed row * columns + column, and each record also
 * packs its column in the high 16 bits and its row in the low 16 bits. Inserting or deleting a row
 * shifts these records so they stay in line with the table. ListEventRouter turns viewport events
 * and Qt signals into repositioning of cell windows and into notifications sent to the parent. Any
 * change that may need more room calls ScheduleFit, which posts one message that later widens
 * columns and the control. PreSubclassWindow must run once the table widget is attached, and a
 * ReentryGuard on reentry_ keeps row edits and cell lookups from nesting while a parent handles a
 * report.
 */
#include "Application/mfc/core/impl/ListCtrlEx.h"

#include <iostream>
#include <stdexcept>
#include <typeinfo>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include "Application/mfc/core/stand-in/DialogTemplate.h"
#include "core/serial/Log.h"

namespace {

// Index meaning "no cell": any comparison against cells_.size() fails the bound check, so it
// reaches no record.
constexpr std::size_t npos = static_cast<std::size_t>(-1);
const char* const kSourceFile = "..\\..\\Application\\mfc\\core\\impl\\ListCtrlEx";

// A cell-table access out of range, as the list reports it.
void WriteRangeError(const std::exception& e, int line)
{
    std::cerr << e.what() << " Line:" << line << " File:" << kSourceFile << std::endl;
}

// The control ids of cell windows, shared by every list: an id a window holds
// is given to no window of any other list.
CellControlIds& CellIds()
{
    // Built on first use. Take returns 0 when no id is free, and Release hands an id back for a
    // later window.
    static CellControlIds ids;
    return ids;
}

// A non-zero stored height wins; 0 means the default scaled by 2.3 and truncated, so a default of
// 20 gives 46.
int TallHeaderHeight(int stored, int defaultHeight)
{
    return stored != 0 ? stored : static_cast<int>(defaultHeight * 2.3);
}

// The header of a list with feature kListOwnHeader: laid out with its
// stored height, or with 0 its default height times 2.3.
class TallHeaderView final : public QHeaderView {
public:
    TallHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    // Set by CUIHeaderCtrl::Install and SetHeight; 0 selects the scaled default.
    int stored = 0;
    // Goes to the base class, so this is the unscaled height that the 2.3 factor works on.
    int DefaultHeight() const { return QHeaderView::sizeHint().height(); }
    // Layout reads this hint, so changing stored and then calling updateGeometry is enough to
    // resize the header.
    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(TallHeaderHeight(stored, s.height()));
        return s;
    }
};

// Only the low two format bits choose the alignment. Any value that is neither right nor centre
// falls to left, and every case is centred vertically.
Qt::Alignment AlignmentOf(int format)
{
    switch (format & 0x3) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Fixed 9-point font of the given family, used for the drop-down lists of combo boxes.
QFont PointFont(const char* face)
{
    QFont f(QString::fromLatin1(face));
    f.setPointSize(9);
    return f;
}

}  // namespace

// Carries the table's mouse, scroll, header and selection events to the list.
class ListEventRouter final : public QObject {
public:
    // A raw pointer back to the list. The list owns the router through router_ and resets it in
    // its destructor, and Qt drops the connections that use the router as context when it goes.
    explicit ListEventRouter(CListCtrlEx* list) : list_(list) {}

protected:
    // Installed on the table's viewport, which receives the mouse events. Returning true stops
    // delivery to the view.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            return true;  // no default processing of mouse moves
        case QEvent::MouseButtonPress:
            // A new press clears the flag, so the release that follows it counts as a click unless
            // a double click comes between them.
            list_->releaseAfterDoubleClick_ = false;
            return false;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // The view's own handling first, then the list's.
            if (forwarding_) return false;
            // While the event is re-sent, the nested pass through this filter sees forwarding_ and
            // lets it through. The view therefore handles the event exactly once before the list
            // acts on it.
            forwarding_ = true;
            QCoreApplication::sendEvent(watched, event);
            forwarding_ = false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            // For press, release, double click, release: the double click sets
            // releaseAfterDoubleClick_, so the final release does not also report a single click.
            if (event->type() == QEvent::MouseButtonDblClick) {
                if (mouse->button() == Qt::LeftButton) {
                    list_->releaseAfterDoubleClick_ = true;
                    list_->OnListDoubleClick(pos);
                }
            } else if (mouse->button() == Qt::LeftButton) {
                if (list_->releaseAfterDoubleClick_) {
                    list_->releaseAfterDoubleClick_ = false;
                } else {
                    list_->OnListClick(pos);
                }
            } else if (mouse->button() == Qt::RightButton) {
                list_->OnListRightClick(pos);
            }
            // The view already got the event through the nested send, so it must not be delivered
            // a second time.
            return true;
        }
        case QEvent::Resize:
            // Cell windows are children of the viewport placed at cell rects, so they must follow
            // its size.
            list_->RepositionCellWindows();
            return false;
        default:
            if (event->type() == ControlTextChangedEvent()) {
                // A cell window's text changed: its column may need more room.
                list_->ScheduleFit();
                event->accept();
                return true;
            }
            return false;
        }
    }

private:
    CListCtrlEx* list_;
    bool forwarding_ = false;
};

// --- CUIHeaderCtrl --------------------------------------------------------------

CUIHeaderCtrl::~CUIHeaderCtrl() = default;

int CUIHeaderCtrl::LayoutHeight(int defaultHeight) const { return TallHeaderHeight(height_, defaultHeight); }

QHeaderView* CUIHeaderCtrl::Header() const { return qobject_cast<QHeaderView*>(widget_.data()); }

int CUIHeaderCtrl::DefaultHeight() const
{
    // Gives 0 when Install has not run or the attached header is not a TallHeaderView.
    auto* view = dynamic_cast<TallHeaderView*>(Header());
    return view ? view->DefaultHeight() : 0;
}

bool CUIHeaderCtrl::Install(QTableWidget* table)
{
    // Installs once only. A null table or a second call returns false and leaves the table's
    // header in place.
    if (!table || HasWindow()) return false;
    auto* view = new TallHeaderView(table);
    // Copies height_, so a height set before Install takes effect.
    view->stored = height_;
    view->setSectionsClickable(true);
    view->setHighlightSections(false);
    table->setHorizontalHeader(view);  // the table deletes its old header
    AttachWidget(view, -1);
    return true;
}

// Always returns 0. height_ is kept even with no view yet, and Install uses it later.
int CUIHeaderCtrl::SetHeight(int height)
{
    height_ = height;
    if (auto* view = dynamic_cast<TallHeaderView*>(Header())) {
        view->stored = height;
        view->updateGeometry();
        view->update();
        // The table takes the header's new height when it lays itself out.
        if (QWidget* table = view->parentWidget()) QMetaObject::invokeMethod(table, "updateGeometries");
    }
    return 0;
}

// --- CListCtrlEx: construction and the table ------------------------------------

CListCtrlEx::CListCtrlEx(unsigned features) : features_(features)
{
    // Only lists built with kListOwnHeader get a header object; without one, SetHeaderHeight does
    // nothing.
    if (features_ & kListOwnHeader) header_ = std::make_unique<CUIHeaderCtrl>();
}

CListCtrlEx::~CListCtrlEx()
{
    // Cell windows go first while the table still exists. The router goes next, which cuts the
    // lambdas that capture this, and the header last.
    DestroyAllCells();
    router_.reset();
    header_.reset();
}

// Null when no widget is attached or the widget is not a QTableWidget; most methods then return a
// neutral value.
QTableWidget* CListCtrlEx::Table() const { return qobject_cast<QTableWidget*>(widget_.data()); }

// Applies exStyle_ as it stands now; SetListStyle reapplies the grid and selection bits later.
void CListCtrlEx::PreSubclassWindow()
{
    QTableWidget* table = Table();
    if (!table) return;
    router_ = std::make_unique<ListEventRouter>(this);
    if (header_) header_->Install(table);

    // Text is edited only through cell windows; the table's own item editor never opens.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior((exStyle_ & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                                    : QAbstractItemView::SelectItems);
    table->setShowGrid((exStyle_ & LVS_EX_GRIDLINES) != 0);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsMovable(false);  // columns are never reordered
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    // A header click selects no column.
    QObject::disconnect(header, &QHeaderView::sectionPressed, table, nullptr);
    QObject::disconnect(header, &QHeaderView::sectionEntered, table, nullptr);

    // Mouse events for the cells arrive at the viewport, not at the table itself.
    table->viewport()->installEventFilter(router_.get());
    ListEventRouter* router = router_.get();
    // With the router as context, these lambdas stop firing when router_ is reset, so they never
    // run on a destroyed list.
    QObject::connect(header, &QHeaderView::sectionClicked, router, [this](int column) { OnHeaderClick(column); });
    QObject::connect(header, &QHeaderView::sectionResized, router, [this] { RepositionCellWindows(); });
    QObject::connect(table->verticalScrollBar(), &QScrollBar::valueChanged, router,
                     [this] { RepositionCellWindows(); });
    QObject::connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, router,
                     [this] { RepositionCellWindows(); });
    QItemSelectionModel* selection = table->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::currentChanged, router, [this] { OnSelectionState(); });
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, router, [this] { OnSelectionState(); });
}

void CListCtrlEx::OnDestroy()
{
    // The cell windows go with the list's window.
    DestroyAllCells();
    // Forgets the reported row, so the next selected and focused row is reported again.
    selectedFocused_ = QPersistentModelIndex();
}

std::size_t CListCtrlEx::ColumnCount() const
{
    QTableWidget* table = Table();
    return table ? static_cast<std::size_t>(table->columnCount()) : 0;
}

// With zero columns every row starts at 0, so row insert and delete then move no records.
std::size_t CListCtrlEx::RowStart(int row) const { return static_cast<std::size_t>(row) * ColumnCount(); }

std::size_t CListCtrlEx::CellIndex(int row, int column) const
{
    const std::size_t columns = ColumnCount();
    // Only the column is checked against the count. A row past the end gives an index that callers
    // reject by comparing it with cells_.size().
    if (row < 0 || column < 0 || static_cast<std::size_t>(column) >= columns) return npos;
    return static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column);
}

// The reverse of CellIndex, packed as column << 16 | row. With 3 columns, index 7 is row 2, column
// 1, giving 0x00010002. Rows past 65535 wrap in the low half.
std::uint32_t CListCtrlEx::CellPosition(std::size_t index) const
{
    const std::size_t columns = ColumnCount();
    // Zero columns returns 0 rather than dividing by zero.
    if (columns == 0) return 0;
    const auto column = static_cast<std::uint32_t>(index % columns);
    const auto row = static_cast<std::uint32_t>(index / columns);
    return (column << 16) | (row & 0xFFFFu);
}

// --- style, fonts, header --------------------------------------------------------

UINT CListCtrlEx::SetListStyle(UINT exStyle, int rowHeight)
{
    // The previous extended style is returned so the caller can restore it.
    const UINT previous = exStyle_;
    exStyle_ = exStyle;
    QTableWidget* table = Table();
    if (table) {
        table->setShowGrid((exStyle & LVS_EX_GRIDLINES) != 0);
        table->setSelectionBehavior((exStyle & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                                      : QAbstractItemView::SelectItems);
    }
    // A row height of 0 changes only the style bits; row height and font stay as they were.
    if (rowHeight == 0 || !table) return previous;

    rowHeight_ = rowHeight;
    QHeaderView* rows = table->verticalHeader();
    // A minimum of 1 keeps small row heights from being raised to the style's minimum section
    // size.
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(rowHeight);
    for (int r = 0; r < table->rowCount(); ++r) rows->resizeSection(r, rowHeight);

    QFont font(QStringLiteral("Arial"));
    // Pixel size is two thirds of the row height, rounded down in steps of three: 20 gives 6 * 2 =
    // 12 px, and 24 gives 16 px.
    font.setPixelSize((rowHeight / 3) * 2);
    font.setWeight(QFont::Normal);
    table->setFont(font);
    // Cell windows copy the table font, so they take the new font too.
    ApplyCellTextLookToAll();
    ScheduleFit();
    return previous;
}

int CListCtrlEx::GetRowHeight() const
{
    // rowHeight_ is set only by SetListStyle; until then the table's default row height is
    // reported.
    if (rowHeight_ > 0) return rowHeight_;
    QTableWidget* table = Table();
    return table ? table->verticalHeader()->defaultSectionSize() : 0;
}

// Always returns 0; it does nothing for a list built without its own header.
int CListCtrlEx::SetHeaderHeight(int height)
{
    if (header_) header_->SetHeight(height);
    return 0;
}

void CListCtrlEx::SetFont(const QFont& font, BOOL redraw)
{
    QTableWidget* table = Table();
    if (!table) return;
    table->setFont(font);
    ApplyCellTextLookToAll();
    // redraw decides only the repaint; a fit is scheduled either way.
    if (redraw) table->viewport()->update();
    ScheduleFit();
}

QFont CListCtrlEx::GetFont() const
{
    QTableWidget* table = Table();
    return table ? table->font() : QFont();
}

// --- columns -------------------------------------------------------------------------

int CListCtrlEx::InsertColumn(int column, const QString& caption, int format, int width, int)
{
    QTableWidget* table = Table();
    if (!table || column < 0) return -1;
    // A column past the end is appended: asking for column 9 with 3 columns inserts at 3 and
    // returns 3.
    const int col = std::min(column, table->columnCount());
    table->insertColumn(col);
    auto* item = new QTableWidgetItem(caption);
    item->setTextAlignment(AlignmentOf(format));
    table->setHorizontalHeaderItem(col, item);
    // A negative width keeps the default width Qt gives the column.
    if (width >= 0) table->setColumnWidth(col, width);
    // formats_ and baseWidths_ run parallel to the table columns. The base width is the width
    // right after insert, and FitToContents never narrows a column below it.
    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(col), formats_.size());
    formats_.insert(formats_.begin() + at, format);
    baseWidths_.insert(baseWidths_.begin() + std::min(at, baseWidths_.size()), table->columnWidth(col));
    ScheduleFit();
    return col;
}

BOOL CListCtrlEx::SetColumnText(int column, const QString& text)
{
    QTableWidget* table = Table();
    if (!table || column < 0 || column >= table->columnCount()) return FALSE;
    QTableWidgetItem* item = table->horizontalHeaderItem(column);
    // A column inserted without a header item gets one here.
    if (!item) {
        item = new QTableWidgetItem;
        table->setHorizontalHeaderItem(column, item);
    }
    item->setText(text);
    ScheduleFit();
    return TRUE;
}

QString CListCtrlEx::GetColumnText(int column) const
{
    QTableWidget* table = Table();
    if (!table || column < 0 || column >= table->columnCount()) return {};
    QTableWidgetItem* item = table->horizontalHeaderItem(column);
    return item ? item->text() : QString();
}

int CListCtrlEx::DeleteAllColumns()
{
    QTableWidget* table = Table();
    while (table && table->columnCount() > 0) table->removeColumn(0);
    // Format and base-width lists are emptied with the columns. Always returns 1.
    formats_.clear();
    baseWidths_.clear();
    return 1;
}

int CListCtrlEx::GetColumnCount() const { return static_cast<int>(ColumnCount()); }

// --- rows ------------------------------------------------------------------------------

int CListCtrlEx::GetItemCount() const
{
    QTableWidget* table = Table();
    return table ? table->rowCount() : 0;
}

int CListCtrlEx::InsertItem(int index, const QString& text)
{
    QTableWidget* table = Table();
    // -1 or any index past the end appends; an index below -1 is refused with -1.
    if (!table || index < -1) return -1;
    const std::size_t n = cells_.size();
    const int count = table->rowCount();
    // With 5 rows, index 9 gives row 5.
    const int row = (index == -1 || index > count) ? count : index;
    const std::size_t columns = ColumnCount();
    const std::size_t first = RowStart(row);
    const std::size_t end = RowStart(row + 1);
    // end can only fall below first when row * columns wraps in size_t; then nothing is inserted.
    if (end < first) return 0;

    table->insertRow(row);
    if (rowHeight_ > 0) table->verticalHeader()->resizeSection(row, rowHeight_);
    ScheduleFit();
    // Column 0 gets the text. With no columns this fails and the row stays empty.
    SetItemText(row, 0, text);

    try {
        // Grows by one row of records. The new slots at the end are filled by the shift below.
        cells_.resize(n + (end - first));
        if (first < n) {
            // The rows from `row` on move down by one row, from the end.
            try {
                // Copies from the back so no record is overwritten before it moves. With 2
                // columns, 6 records and a row inserted at 1, records 5..2 go to 7..4 and their
                // row halves rise by one.
                for (std::size_t t = n; t-- > first;) {
                    CellWindow moved = cells_.at(t);
                    moved.position = (moved.position & 0xFFFF0000u) | ((moved.position + 1) & 0xFFFFu);
                    cells_.at(t + columns) = moved;
                }
            } catch (const std::out_of_range& e) {
                WriteRangeError(e, 1024);
            }
        }
        // The opened row gets empty records that carry their own positions.
        for (std::size_t i = first; i < end; ++i) cells_.at(i) = CellWindow{nullptr, CellPosition(i), 0};
    } catch (const std::out_of_range&) {
        Log("Pelorn", "CListCtrlEx::InsertItem : m_uHwndForm access to cross-border.");
    }
    // The row is returned even if the records could not be updated, because the table row already
    // exists.
    return row;
}

BOOL CListCtrlEx::DeleteItem(int row)
{
    QTableWidget* table = Table();
    if (!table || row < 0 || row >= table->rowCount()) return FALSE;
    // The table row goes first; its records' windows are destroyed after it, and later records
    // move up.
    table->removeRow(row);
    ScheduleFit();
    const BOOL result = TRUE;
    const std::size_t columns = ColumnCount();
    const std::size_t first = RowStart(row);
    const std::size_t end = RowStart(row + 1);
    const std::size_t n = cells_.size();
    if (end < first) return result;
    try {
        // If the records do not reach this row, at throws, and the outer handler returns FALSE
        // with the table row already gone.
        for (std::size_t i = first; i < end; ++i) DestroyCell(cells_.at(i));
        if (first < n) {
            // The rows after it move up by one row.
            try {
                // Each later record moves one row up, and its row half drops by one while its
                // column half stays.
                for (std::size_t t = end; t < n; ++t) {
                    CellWindow moved = cells_.at(t);
                    moved.position = (moved.position & 0xFFFF0000u) | ((moved.position - 1) & 0xFFFFu);
                    cells_.at(t - columns) = moved;
                }
            } catch (const std::out_of_range& e) {
                WriteRangeError(e, 1145);
            }
        }
        // Drops the last row of records, which now duplicates the moved ones.
        cells_.resize(n - (end - first));
    } catch (const std::out_of_range&) {
        Log("Pelorn", "CListCtrlEx::DeleteItem : m_uHwndForm access to cross-border.");
        return FALSE;
    }
    return result;
}

int CListCtrlEx::InsertRow(int index, BOOL copyNeighbour, BOOL reposition)
{
    ReentryGuard guard(&reentry_);
    // A call nested inside another guarded call returns 0 and inserts nothing.
    if (!guard.Entered()) return 0;
    const int row = InsertItem(index, QString());
    if (row < 0) return 0;
    // CopyRowFrom with -1 copies the row above, or the row below when inserting at the top.
    if (copyNeighbour) CopyRowFrom(row, -1);
    if (reposition) RepositionCellWindows();
    return 1;
}

int CListCtrlEx::AddRow(int index, const QStringList& texts)
{
    const int count = GetItemCount();
    // Uses the same rule as InsertItem, so the texts land on the inserted row.
    const int row = (index == -1 || index > count) ? count : index;
    if (!InsertRow(index, FALSE, FALSE)) return -1;
    const int columns = GetColumnCount();
    // Texts beyond the column count are ignored; missing texts leave those cells empty.
    for (int c = 0; c < columns && c < texts.size(); ++c) SetItemText(row, c, texts[c]);
    return row;
}

int CListCtrlEx::DeleteRow(int row, BOOL reposition)
{
    ReentryGuard guard(&reentry_);
    if (!guard.Entered()) return 0;
    const BOOL result = DeleteItem(row);
    if (reposition) RepositionCellWindows();
    // Returns DeleteItem's result, or 0 when the call is nested.
    return result;
}

int CListCtrlEx::DeleteAllItems()
{
    ReentryGuard guard(&reentry_);
    // When nested, it only repositions windows and returns 0, deleting nothing.
    if (!guard.Entered()) {
        RepositionCellWindows();
        return 0;
    }
    // Cell windows are destroyed before the rows are cleared.
    DestroyAllCells();
    QTableWidget* table = Table();
    if (table && table->rowCount() > 0) table->setRowCount(0);
    return 1;
}

void CListCtrlEx::DestroyCell(CellWindow& record)
{
    // The record lets go first, so nothing reached while the window goes can
    // find it again.
    CWnd* window = record.window;
    record.window = nullptr;
    if (!window) return;
    // The id is read before the window goes, since it is released afterwards.
    const int id = window->GetDlgCtrlID();
    window->DestroyWindow();
    delete window;
    // Free again only once nothing can report under it.
    CellIds().Release(id);
}

void CListCtrlEx::DestroyAllCells()
{
    std::vector<CellWindow> cells;
    // cells_ is emptied before any window goes, so code reached during destruction finds no
    // records.
    cells.swap(cells_);
    for (CellWindow& record : cells) DestroyCell(record);
}

BOOL CListCtrlEx::SetItemText(int row, int column, const QString& text)
{
    QTableWidget* table = Table();
    // An out-of-range cell returns FALSE and schedules no fit.
    if (!table || row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount()) return FALSE;
    ScheduleFit();
    if (QTableWidgetItem* item = table->item(row, column)) {
        item->setText(text);
        return TRUE;
    }
    auto* item = new QTableWidgetItem(text);
    // Alignment is set only when the item is created; an existing item keeps its own alignment.
    item->setTextAlignment(CellAlignment(column));
    table->setItem(row, column, item);
    return TRUE;
}

QString CListCtrlEx::GetItemText(int row, int column) const
{
    QTableWidget* table = Table();
    if (!table) return {};
    // An out-of-range row or column gives no item and so an empty string.
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

BOOL CListCtrlEx::SetItemState(int row, UINT state, UINT mask)
{
    QTableWidget* table = Table();
    // Row -1 means every row. mask chooses which bits apply, and state gives their values.
    if (!table || row < -1 || row >= table->rowCount()) return FALSE;
    QItemSelectionModel* selection = table->selectionModel();
    QAbstractItemModel* model = table->model();
    const int columns = table->columnCount();
    const int from = row == -1 ? 0 : row;
    const int to = row == -1 ? table->rowCount() - 1 : row;
    // With no columns or no rows, it returns TRUE without changing anything.
    if (columns == 0 || to < from) return TRUE;
    if (mask & LVIS_SELECTED) {
        // Selection spans every column of the rows, whatever the selection behaviour.
        const QItemSelection rows(model->index(from, 0), model->index(to, columns - 1));
        selection->select(rows, (state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    }
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
        // Focus is only ever set, never cleared. NoUpdate moves the current index without touching
        // the selection; with -1 it lands on the last row.
        selection->setCurrentIndex(model->index(to, 0), QItemSelectionModel::NoUpdate);
    }
    return TRUE;
}

UINT CListCtrlEx::GetItemState(int row, UINT mask) const
{
    QTableWidget* table = Table();
    if (!table || row < 0 || row >= table->rowCount()) return 0;
    UINT state = 0;
    QItemSelectionModel* selection = table->selectionModel();
    if (mask & LVIS_SELECTED) {
        // A row counts as selected if any one of its cells is selected, which also covers per-item
        // selection.
        for (int c = 0; c < table->columnCount(); ++c) {
            if (selection->isSelected(table->model()->index(row, c))) {
                state |= LVIS_SELECTED;
                break;
            }
        }
    }
    if ((mask & LVIS_FOCUSED) && table->currentIndex().isValid() && table->currentIndex().row() == row) {
        state |= LVIS_FOCUSED;
    }
    return state;
}

int CListCtrlEx::GetTopIndex() const
{
    QTableWidget* table = Table();
    if (!table) return 0;
    const int row = table->rowAt(0);
    // rowAt gives -1 for an empty table, which is reported as 0.
    return row < 0 ? 0 : row;
}

int CListCtrlEx::GetCountPerPage() const
{
    QTableWidget* table = Table();
    const int height = GetRowHeight();
    if (!table || height <= 0) return 0;
    // Only whole rows count: a 100 px viewport with 24 px rows gives 4.
    return table->viewport()->height() / height;
}

RECT CListCtrlEx::GetCellRect(int row, int column) const
{
    QTableWidget* table = Table();
    RECT r;
    if (!table || row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount()) return r;
    const QRect q = table->visualRect(table->model()->index(row, column));
    // Viewport coordinates, with right and bottom one past the last pixel (x + width).
    r = {q.x(), q.y(), q.x() + q.width(), q.y() + q.height()};
    return r;
}

void CListCtrlEx::OnVScroll(UINT code)
{
    QTableWidget* table = Table();
    if (!table) return;
    switch (code) {
    case SB_TOP:
        table->scrollToTop();
        break;
    case SB_BOTTOM:
        table->scrollToBottom();
        break;
    case SB_LINEUP:
        table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case SB_LINEDOWN:
        table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case SB_PAGEUP:
        table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case SB_PAGEDOWN:
        table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    // Other codes only reposition the cell windows.
    default:
        break;
    }
    RepositionCellWindows();
}

// --- cell windows --------------------------------------------------------------------

CWnd* CListCtrlEx::CreateCellWindow(int row, int column, CellWindowFlags flags)
{
    // Returns null for a cell out of range, flags with no kind, a cell without a record, or no
    // free control id.
    QTableWidget* table = Table();
    if (!table || row < 0 || column < 0 || row >= table->rowCount() || column >= table->columnCount()) {
        return nullptr;
    }
    CellWindowFlags kind = 0;
    // The first kind found in this order wins, so flags carrying both Edit and ComboBox make an
    // edit.
    for (CellWindowFlags k : {CellFlag::Edit, CellFlag::CheckBox, CellFlag::Radio, CellFlag::PushButton,
                              CellFlag::ComboBox}) {
        if (flags & k) {
            kind = k;
            break;
        }
    }
    if (kind == 0) return nullptr;
    // A row inserted behind the list's back has no records: no window then,
    // rather than one that no record owns.
    const std::size_t index = CellIndex(row, column);
    if (index >= cells_.size()) return nullptr;

    // 0 means every control id is in use.
    const int id = CellIds().Take();
    if (id == 0) {
        Log("Pelorn", "CListCtrlEx::CreateCellWindow : no free control id.");
        return nullptr;
    }
    // The rect is in viewport coordinates, and the viewport is the parent.
    RECT rect = GetCellRect(row, column);
    QWidget* parent = table->viewport();
    CCellControl* window = nullptr;
    switch (kind) {
    case CellFlag::Edit: {
        auto* edit = new CEdit;
        edit->Create(WS_CHILD | 0x1081, rect, parent, id);
        if (flags & CellFlag::ReadOnly) edit->SetReadOnly(TRUE);
        window = edit;
        break;
    }
    case CellFlag::CheckBox: {
        // A check box is narrowed around the cell centre: a cell from 0 to 100 gives left 40 and
        // right 54.
        const int width = rect.Width();
        rect.left = rect.left + width / 2 - 10;
        rect.right = rect.right - width / 2 + 4;
        auto* button = new CButton;
        button->Create(QString(), WS_CHILD | 0x4002, rect, parent, id);
        window = button;
        break;
    }
    case CellFlag::Radio: {
        auto* button = new CButton;
        button->Create(QString(), WS_CHILD | 0x3C084, rect, parent, id);
        window = button;
        break;
    }
    case CellFlag::PushButton: {
        auto* button = new CButton;
        button->Create(QString(), WS_CHILD | 0x5081, rect, parent, id);
        window = button;
        break;
    }
    default: {
        auto* combo = new CComboBox;
        combo->Create(WS_CHILD | ((flags & CellFlag::DropList) ? 0xA08203u : 0xA08202u), rect, parent, id);
        if (QLineEdit* field = combo->EditField()) {
            if (flags & CellFlag::ReadOnly) field->setReadOnly(true);
        }
        window = combo;
        break;
    }
    }
    // Colours and the text look are set before the record is stored.
    ApplyCellColours(window->GetWidget(), flags);
    ApplyCellTextLook(window->GetWidget(), column);

    CellWindow& record = cells_[index];
    DestroyCell(record);  // a window the cell had is not left behind
    // Destroying the old window may have changed the table.
    if (index >= cells_.size()) {
        window->DestroyWindow();
        delete window;
        CellIds().Release(id);
        return nullptr;
    }
    // Position is packed the same way as CellPosition.
    cells_[index] = CellWindow{window, (static_cast<std::uint32_t>(column) << 16) | (static_cast<std::uint32_t>(row) & 0xFFFFu), flags};
    // A drop-list cell is placed and shown or hidden at once, following its rest flags.
    if (flags & CellFlag::DropList) SyncCellWindow(row, column, kCellRest);
    ScheduleFit();
    return window;
}

// Edits get a text colour. Combo boxes get a colour in their edit field, or button colours when
// they are a non-editable drop list, and their pop-up list gets a fixed font and colour. Any other
// control gets button and window background colours.
void CListCtrlEx::ApplyCellColours(QWidget* control, CellWindowFlags flags) const
{
    if (!control) return;
    const QColor text = ColorFromRef(0x1E1E1E);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, text);
        edit->setPalette(p);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QPalette p = combo->palette();
        if (QLineEdit* field = combo->lineEdit()) {
            QPalette fp = field->palette();
            fp.setColor(QPalette::Text, text);
            field->setPalette(fp);
        } else if (flags & CellFlag::DropList) {
            // The selection field of a drop-down list.
            p.setColor(QPalette::ButtonText, text);
            p.setColor(QPalette::Button, ColorFromRef(0xE1FFFF));
            combo->setPalette(p);
        }
        if (QAbstractItemView* view = combo->view()) {
            view->setFont(PointFont("Helvetica"));
            QPalette vp = view->palette();
            vp.setColor(QPalette::Text, ColorFromRef(0xB0C94E));
            view->setPalette(vp);
        }
        return;
    }
    QPalette p = control->palette();
    p.setColor(QPalette::Button, ColorFromRef(0xD3D3D3));
    p.setColor(QPalette::Window, ColorFromRef(0xD3D3D3));
    control->setPalette(p);
}

Qt::Alignment CListCtrlEx::CellAlignment(int column) const
{
    // Column 0 is always left-aligned in a report view.
    const bool formatted = column > 0 && static_cast<std::size_t>(column) < formats_.size();
    return AlignmentOf(formatted ? formats_[static_cast<std::size_t>(column)] : LVCFMT_LEFT);
}

// Only edits and combo boxes take the table font and column alignment; buttons are left as they
// are.
void CListCtrlEx::ApplyCellTextLook(QWidget* control, int column) const
{
    QTableWidget* table = Table();
    if (!control || !table) return;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setFont(table->font());
        edit->setAlignment(CellAlignment(column));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setFont(table->font());
        if (QLineEdit* field = combo->lineEdit()) field->setAlignment(CellAlignment(column));
    }
}

void CListCtrlEx::ApplyCellTextLookToAll() const
{
    for (const CellWindow& record : cells_) {
        // The column comes from the record's packed position.
        if (record.window) ApplyCellTextLook(record.window->GetWidget(), record.Column());
    }
}

CWnd* CListCtrlEx::GetCellWindow(int row, int column, CellWindow* out)
{
    ReentryGuard guard(&reentry_);
    // When nested it returns null without touching out.
    if (!guard.Entered()) return nullptr;
    try {
        const std::size_t index = CellIndex(row, column);
        // npos and an index past the records both take the out_of_range path, which is reported on
        // standard error.
        if (index == npos) throw std::out_of_range("cell outside the columns or a negative row");
        const CellWindow& record = cells_.at(index);
        if (out) *out = record;
        return record.window;
    } catch (const std::out_of_range& e) {
        WriteRangeError(e, 1247);
        return nullptr;
    }
}

BOOL CListCtrlEx::FindCellByControlId(unsigned id, CellWindow* out)
{
    // Only the low 16 bits are compared, the control-id half of a command's wParam; the first
    // match wins.
    const int wanted = static_cast<int>(id & 0xFFFFu);
    for (const CellWindow& record : cells_) {
        if (record.window && record.window->GetDlgCtrlID() == wanted) {
            if (out) *out = record;
            return TRUE;
        }
    }
    return FALSE;
}

int CListCtrlEx::StoreCellByControlId(unsigned id)
{
    ReentryGuard guard(&reentry_);
    // Returns 0 when nested or when no cell window has this id.
    if (!guard.Entered()) return 0;
    CellWindow record;
    if (!FindCellByControlId(id, &record)) return 0;
    SyncCell(record.Row(), record.Column(), kCellStore, true);
    return 1;
}

// This path always applies the rest visibility.
int CListCtrlEx::SyncCellWindow(int row, int column, int mode) { return SyncCell(row, column, mode, true); }

// kCellRest only places, enables and shows or hides the window; kCellActivate also loads the item
// text and focuses it; kCellStore writes the window's text back to the item. With restState false,
// visibility is left alone.
int CListCtrlEx::SyncCell(int row, int column, int mode, bool restState)
{
    const std::size_t index = CellIndex(row, column);
    if (index >= cells_.size()) return 0;
    // A copy, because the calls below may change cells_.
    const CellWindow record = cells_[index];
    CWnd* window = record.window;
    if (!window || !window->HasWindow()) return 0;
    const HWND handle = window->m_hWnd;
    // Setting text or focus can reach other code that destroys the window; the handle lookup tells
    // whether it still maps to this object.
    auto alive = [&] { return CWnd::FromHandle(handle) == window; };
    QWidget* widget = window->GetWidget();
    auto* control = dynamic_cast<CCellControl*>(window);

    {
        CCellControl::QuietScope quiet(control);
        QTableWidget* table = Table();
        // A window moved under another parent is brought back to the viewport so that cell rects
        // fit it.
        if (table && widget->parentWidget() != table->viewport()) widget->setParent(table->viewport());
        if (restState) {
            if (record.flags & CellFlag::ShownAtRest) {
                widget->raise();
                widget->show();
            } else {
                widget->lower();
                widget->hide();
            }
        }
        // Enabled wins over Disabled; with neither flag the window is enabled.
        if (record.flags & CellFlag::Enabled) {
            window->EnableWindow(TRUE);
        } else {
            window->EnableWindow((record.flags & CellFlag::Disabled) ? FALSE : TRUE);
        }
    }

    if (mode == kCellActivate) {
        window->SetWindowText(GetItemText(row, column));
        if (!alive()) return 1;
        // Hidden only when HiddenWhenActive is set without ShownWhenActive.
        const bool hidden = (record.flags & CellFlag::HiddenWhenActive) && !(record.flags & CellFlag::ShownWhenActive);
        widget->setVisible(!hidden);
        widget->setFocus(Qt::OtherFocusReason);
        if (!alive()) return 1;
        if (typeid(*window) == typeid(CEdit)) static_cast<CEdit*>(window)->SetSel(0xFFFF, 0xFFFF);
    } else if (mode == kCellStore) {
        // Only edits and combo boxes write back; button text is never stored.
        if (dynamic_cast<CEdit*>(window) || dynamic_cast<CComboBox*>(window)) {
            SetItemText(row, column, window->GetWindowText());
        }
    }
    return 1;
}

// Visible rows get their windows moved and synced; windows on other rows are moved and hidden.
// Always returns 1.
int CListCtrlEx::RepositionCellWindows()
{
    QTableWidget* table = Table();
    if (!table) return 1;
    const int top = GetTopIndex();
    const int perPage = GetCountPerPage();
    bool locked = false;
    // Walks by index: a window losing the focus here may report to the
    // parent, which may change the rows.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // A copy, since syncing may change cells_.
        const CellWindow record = cells_[i];
        if (!record.window || !record.window->HasWindow()) continue;
        if (!locked) {
            // Updates are switched off only once a live window is found and switched on again at
            // the end, so all moves are painted together.
            table->setUpdatesEnabled(false);
            table->viewport()->update();
            locked = true;
        }
        const int row = record.Row();
        const int column = record.Column();
        const RECT rect = GetCellRect(row, column);
        QWidget* widget = record.window->GetWidget();
        // The range is inclusive and takes in the partly visible last row: top 10 and 4 per page
        // cover rows 10 to 14.
        if (row >= top && row <= top + perPage) {
            // Repaint is asked for only when the window is not shown at rest; windows shown at
            // rest are synced next, which raises and shows them.
            record.window->MoveWindow(rect, (record.flags & CellFlag::ShownAtRest) ? FALSE : TRUE);
            if (record.flags & CellFlag::ShownAtRest) SyncCellWindow(row, column, kCellRest);
            // Checked again because the sync may have destroyed the window.
            if (record.window->HasWindow()) record.window->Invalidate(FALSE);
        } else if (widget->isVisible()) {
            // Hidden windows still follow their cell, so they appear in place when shown.
            widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
            widget->lower();
            widget->hide();
        }
    }
    if (locked) table->setUpdatesEnabled(true);
    return 1;
}

int CListCtrlEx::CopyRowFrom(int row, int source)
{
    const int count = GetItemCount();
    // -1 picks the row above, then the row below; a lone row returns 0.
    if (source == -1) {
        if (row - 1 >= 0) {
            source = row - 1;
        } else if (row + 1 < count) {
            source = row + 1;
        } else {
            return 0;
        }
    }
    if (source < 0 || row < 0) return 0;
    const std::size_t first = RowStart(source);
    const std::size_t end = RowStart(source + 1);
    // The whole source row must have records, or nothing is copied.
    if (first < end && end <= cells_.size()) {
        try {
            for (std::size_t i = first; i < end; ++i) {
                // The record is read afresh each time: creating a window may
                // report to the parent, which may change the table.
                const CellWindow from = cells_.at(i);
                const int column = from.Column();
                const QString text = from.window && from.window->HasWindow() ? from.window->GetWindowText() : QString();
                const QString cellText = GetItemText(source, column);
                // The new window gets the old window's text, and the item gets the old item text.
                if (CWnd* window = CreateCellWindow(row, column, from.flags)) window->SetWindowText(text);
                SetItemText(row, column, cellText);
            }
        } catch (const std::out_of_range&) {
            // the copy ends here
        }
    }
    // Returns 1 even when the source row had no records to copy.
    return 1;
}

int CListCtrlEx::ToggleCellButton(unsigned id)
{
    QWidget* child = GetDlgItem(static_cast<int>(id & 0xFFFFu));
    CWnd* object = CWnd::FromWidget(child);
    // Only objects of exactly CButton type toggle; anything else is ignored and still returns 1.
    if (!object || typeid(*object) != typeid(CButton)) return 1;
    auto* button = static_cast<CButton*>(object);
    // Radio buttons act as one group across the whole list. A checked radio that is clicked is
    // unchecked by this loop and then checked again below, so it stays checked.
    if (button->GetStyle() & BS_RADIOBUTTON) {
        for (const CellWindow& record : cells_) {
            auto* other = dynamic_cast<CButton*>(record.window);
            if (other && (other->GetStyle() & BS_RADIOBUTTON) && other->GetCheck() == BST_CHECKED) {
                other->SetCheck(BST_UNCHECKED);
            }
        }
    }
    // A check box simply flips its state.
    button->SetCheck(button->GetCheck() == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

// --- room for the contents ---------------------------------------------------------

namespace {

// The message a list posts to itself to fit its contents once a change is
// done.
constexpr UINT kFitContentsMessage = WM_USER + 0x201;

// With grid lines a cell shows one pixel less than its column.
int GridLine(const QTableWidget* table) { return table->showGrid() ? 1 : 0; }

}  // namespace

void CListCtrlEx::ScheduleFit()
{
    // While a fit is pending, further calls do nothing. Without a window handle nothing is posted,
    // so changes made before creation wait for a later change.
    if (fitPending_ || !m_hWnd) return;
    // FitToContents clears the flag first, so changes made during a fit schedule another one.
    fitPending_ = true;
    ::PostMessage(m_hWnd, kFitContentsMessage, 0, 0);
}

LRESULT CListCtrlEx::OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kFitContentsMessage) {
        FitToContents();
        return 0;
    }
    // Every other posted message goes to the base class.
    return CWnd::OnPostedMessage(message, wParam, lParam);
}

// Takes the widest of the header hint, each item's text plus margin and grid line, and each cell
// window's fitted width plus grid line. Text of 60 px with a margin of 6 and grid lines needs 67.
int CListCtrlEx::ColumnWidthNeeded(int column) const
{
    QTableWidget* table = Table();
    if (!table || column < 0 || column >= table->columnCount()) return 0;
    int need = table->horizontalHeader()->sectionSizeHint(column);
    const int margin = ItemTextMargin(table);
    const int grid = GridLine(table);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (const QTableWidgetItem* item = table->item(row, column); item && !item->text().isEmpty()) {
            // Item fonts are resolved against the table font, so unset attributes come from the
            // table.
            const QFontMetrics fm(item->font().resolve(table->font()));
            need = std::max(need, TextWidth(fm, item->text()) + margin + grid);
        }
        const std::size_t index = CellIndex(row, column);
        if (index >= cells_.size() || !cells_[index].window) continue;
        const CWnd* window = cells_[index].window;
        const QWidget* widget = window->GetWidget();
        if (!widget) continue;
        int cell = 0;
        // An edit uses the longer of its own text and the item text.
        if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            // An edit shows the cell's text when it is opened.
            cell = LineEditWidthFor(edit, edit->text().size() > GetItemText(row, column).size() ? edit->text()
                                                                                              : GetItemText(row, column));
        } else if (const QSize fit = TextFitSize(widget); fit.isValid()) {
            cell = fit.width();
        }
        // Cell windows add only the grid line, no text margin.
        need = std::max(need, cell + grid);
    }
    return need;
}

int CListCtrlEx::ListWidthNeeded() const
{
    QTableWidget* table = Table();
    if (!table) return 0;
    // Adds the frame on both sides, every column width, and the scroll bar extent unless the bar
    // is always off.
    int width = 2 * table->frameWidth();
    for (int c = 0; c < table->columnCount(); ++c) width += table->columnWidth(c);
    // Room for the vertical scroll bar that rows beyond the view bring, kept
    // whether or not it shows: the list does not change its width as rows
    // come and go.
    if (table->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table->verticalScrollBar());
    return width;
}

void CListCtrlEx::FitToContents()
{
    fitPending_ = false;
    QTableWidget* table = Table();
    // fitting_ stops a nested fit that column resizes or growing the control might start.
    if (!table || fitting_) return;
    fitting_ = true;
    for (int c = 0; c < table->columnCount(); ++c) {
        const int base = static_cast<std::size_t>(c) < baseWidths_.size() ? baseWidths_[c] : 0;
        // Columns only widen, never narrow, and never go below their base width.
        const int need = std::max(base, ColumnWidthNeeded(c));
        if (table->columnWidth(c) < need) table->setColumnWidth(c, need);
    }
    const int width = ListWidthNeeded();
    // Only the width grows; the height stays.
    if (width > table->width()) GrowControl(table, QSize(width, table->height()));
    fitting_ = false;
    RepositionCellWindows();
}

// --- notifications -------------------------------------------------------------------

BOOL CListCtrlEx::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Always TRUE. The parent still sees the command, because OnCellCommand forwards it.
    OnCellCommand(wParam, lParam);
    return TRUE;
}

LRESULT CListCtrlEx::OnCellCommand(WPARAM wParam, LPARAM lParam)
{
    // Notification code in the high word, control id in the low word.
    const unsigned code = HIWORD(wParam);
    const unsigned id = LOWORD(wParam);
    switch (code) {
    case BN_CLICKED:
        ToggleCellButton(id);
        break;
    case CBN_SELCHANGE:
        // The combo box's own focus-loss report stores the chosen text.
        if (CWnd* child = CWnd::FromWidget(GetDlgItem(static_cast<int>(id)))) {
            ::PostMessage(child->m_hWnd, WM_KILLFOCUS, 0, 0);
        }
        break;
    case CBN_DROPDOWN: {
        // A combo box opening its list keeps its place while the list is
        // open (hiding it would close the list); its text is stored.
        CWnd* child = CWnd::FromWidget(GetDlgItem(static_cast<int>(id)));
        if (dynamic_cast<CComboBox*>(child)) {
            ReentryGuard guard(&reentry_);
            CellWindow record;
            if (guard.Entered() && FindCellByControlId(id, &record)) {
                // restState false leaves visibility as it is, so the open list stays where it is.
                SyncCell(record.Row(), record.Column(), kCellStore, false);
            }
        } else {
            // A non-combo sender of this code is stored as on focus loss.
            StoreCellByControlId(id);
        }
        break;
    }
    case CBN_KILLFOCUS:
    case EN_KILLFOCUS:
        StoreCellByControlId(id);
        break;
    default:
        break;
    }
    CWnd* parent = GetParent();
    // The parent gets the same wParam and lParam after the list's own handling.
    return parent ? parent->SendCellEditorNotify(wParam, lParam) : 0;
}

LRESULT CListCtrlEx::NotifyParent(unsigned code, unsigned low, LPARAM lParam)
{
    CWnd* parent = GetParent();
    // wParam packs the code high and the low value, usually a row, low.
    return parent ? parent->SendCellEditorNotify(MAKEWPARAM(low, code), lParam) : 0;
}

NMITEMACTIVATE CListCtrlEx::HitTest(const QPoint& pos) const
{
    NMITEMACTIVATE nm;
    QTableWidget* table = Table();
    if (!table) return nm;
    // iItem and iSubItem are -1 for a point outside all rows or columns.
    nm.iItem = table->rowAt(pos.y());
    nm.iSubItem = table->columnAt(pos.x());
    // ptAction is converted from viewport to table coordinates.
    nm.ptAction = table->viewport()->mapTo(table, pos);
    return nm;
}

void CListCtrlEx::OnListClick(const QPoint& pos)
{
    NMITEMACTIVATE nm = HitTest(pos);
    // A click on empty space selects nothing but is still reported.
    if (nm.iItem != -1) SetItemState(nm.iItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const HWND self = m_hWnd;
    // Row -1 becomes 0xFFFF in the low word.
    NotifyParent(kNotifyClick, static_cast<unsigned>(nm.iItem) & 0xFFFFu, reinterpret_cast<LPARAM>(&nm));
    // The parent may destroy the list while handling the report, so members are touched only if
    // the handle still maps to this object.
    if (CWnd::FromHandle(self) != this) return;
    CWnd* parent = GetParent();
    QTableWidget* table = Table();
    if (!parent || !parent->GetWidget() || !table) return;
    const QPoint p = table->mapTo(parent->GetWidget(), nm.ptAction);
    // Packed like a mouse message's lParam, y high and x low: x 30, y 12 gives 0x000C001E.
    const LPARAM where = (static_cast<LPARAM>(p.y() & 0xFFFF) << 16) | (p.x() & 0xFFFF);
    ::PostMessage(parent->m_hWnd, WM_LBUTTONUP, 0, where);
}

void CListCtrlEx::OnListDoubleClick(const QPoint& pos)
{
    NMITEMACTIVATE nm = HitTest(pos);
    const std::size_t index = CellIndex(nm.iItem, nm.iSubItem);
    if (index < cells_.size() && cells_[index].window) {
        CWnd* window = cells_[index].window;
        // Buttons only get the rest sync; other windows are activated, loaded with the item text
        // and focused.
        SyncCellWindow(nm.iItem, nm.iSubItem, typeid(*window) == typeid(CButton) ? kCellRest : kCellActivate);
    }
    NotifyParent(kNotifyDoubleClick, static_cast<unsigned>(nm.iItem) & 0xFFFFu, reinterpret_cast<LPARAM>(&nm));
}

void CListCtrlEx::OnListRightClick(const QPoint& pos)
{
    const NMITEMACTIVATE nm = HitTest(pos);
    // Selects and focuses the clicked row; no notification goes to the parent.
    SetItemState(nm.iItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CListCtrlEx::OnHeaderClick(int column)
{
    NMHEADER nm;
    nm.iItem = column;
    // The parent gets an NMHEADER carrying only the clicked column.
    NotifyParent(kNotifyHeaderClick, static_cast<unsigned>(column) & 0xFFFFu, reinterpret_cast<LPARAM>(&nm));
}

void CListCtrlEx::OnSelectionState()
{
    // A row whose state became exactly selected and focused is reported
    // once; a row that only moved (rows inserted or deleted before it) is
    // the same row and is not reported again.
    QTableWidget* table = Table();
    if (!table) return;
    const QModelIndex current = table->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // The current index gives the focused row, which must also be selected.
    const bool selectedAndFocused = row >= 0 && (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED);
    if (!selectedAndFocused) {
        selectedFocused_ = QPersistentModelIndex();
        return;
    }
    if (selectedFocused_.isValid() && selectedFocused_.row() == row) return;
    // Stored as a persistent index, whose row follows inserts and deletes above it.
    selectedFocused_ = QPersistentModelIndex(table->model()->index(row, 0));
    NMLISTVIEW nm;
    nm.iItem = row;
    nm.uNewState = LVIS_SELECTED | LVIS_FOCUSED;
    nm.uChanged = LVIF_STATE;
    // lParam points to a local that lives only during this call.
    NotifyParent(kNotifyRowSelected, static_cast<unsigned>(row) & 0xFFFFu, reinterpret_cast<LPARAM>(&nm));
}
