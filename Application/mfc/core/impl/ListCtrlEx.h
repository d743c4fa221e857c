#pragma once
// The report-view list control of the pages and the upgrade dialog, over a
// QTableWidget (bound with SubclassWidget / SubclassDlgItem to a "list"
// control of a template).
//
// Over a plain table it keeps a table of windows embedded in its cells (edit
// boxes, check boxes, radio buttons, push buttons, combo boxes), one record
// per cell in row-major order, kept in step with the rows that are inserted
// and deleted through this class; it places those windows over their cells
// whenever the list scrolls, a column is resized or its view changes size;
// it widens a column whose header, cell texts or cell windows do not fit,
// and itself (see GrowControl) when its columns do not fit its view;
// it shows an editor when its cell is double-clicked and stores the editor's
// text back into the cell when the editor loses the focus; and it reports
// every notification of its cell windows and its own clicks to its parent
// window as WM_CELL_EDITOR_NOTIFY:
//
//   high word of wParam          low word            lParam
//   a cell window's WM_COMMAND   the window's id     the window's handle
//     code (BN_CLICKED 0, CBN_SELCHANGE 1, CBN_KILLFOCUS 4, CBN_DROPDOWN /
//     BN_KILLFOCUS 7, EN_KILLFOCUS 0x200, EN_CHANGE 0x300, and any other)
//   kNotifyClick 0xFFFE          row, 0xFFFF for none NMITEMACTIVATE*
//   kNotifyDoubleClick 0xFFFD    row                 NMITEMACTIVATE*
//   kNotifyRowSelected 0xFF9B    row                 NMLISTVIEW*
//   kNotifyHeaderClick 0xFEBE    column              NMHEADER*
// The structures are valid only during the call.
//
// Rows, columns and cells are zero-based. All of it runs on the UI thread.
// The row operations and the cell look-ups refuse to run when re-entered
// from a notification that they themselves raise.
#include <cstdint>
#include <memory>
#include <vector>

#include <QFont>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "Application/mfc/core/UiHelpers.h"
#include "Application/mfc/core/impl/CellControlIds.h"
#include "Application/mfc/core/impl/CellControls.h"
#include "Application/mfc/core/stand-in/Window.h"

class QHeaderView;
class QTableWidget;

// Extended list styles.
constexpr UINT LVS_EX_GRIDLINES = 0x0001;
constexpr UINT LVS_EX_HEADERDRAGDROP = 0x0010;
constexpr UINT LVS_EX_FULLROWSELECT = 0x0020;
constexpr UINT LVS_EX_ONECLICKACTIVATE = 0x0040;
constexpr UINT LVS_EX_FLATSB = 0x0100;

// Column formats.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

// Row states.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIF_STATE = 0x0008;

// Scroll requests of OnVScroll.
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;

// Features given to the constructor.
constexpr unsigned kListOwnHeader = 0x100;  // a CUIHeaderCtrl replaces the header

// Creation flags of a cell window. The kind is the first of Edit, CheckBox,
// Radio, PushButton, ComboBox that is set.
using CellWindowFlags = std::uint32_t;
namespace CellFlag {
constexpr CellWindowFlags Edit = 0x8;
constexpr CellWindowFlags CheckBox = 0x1;
constexpr CellWindowFlags Radio = 0x2;
constexpr CellWindowFlags PushButton = 0x4;
constexpr CellWindowFlags ComboBox = 0x10;
constexpr CellWindowFlags ShownAtRest = 0x10000;      // stays visible on its cell
constexpr CellWindowFlags HiddenAtRest = 0x20000;     // (also the rest state without ShownAtRest)
constexpr CellWindowFlags Disabled = 0x40000;         // unless Enabled is also set
constexpr CellWindowFlags Enabled = 0x80000;          // (the default)
constexpr CellWindowFlags ShownWhenActive = 0x100000; // (the default)
constexpr CellWindowFlags HiddenWhenActive = 0x200000;// unless ShownWhenActive is also set
constexpr CellWindowFlags ReadOnly = 0x400000;        // edit box / combo box edit field
constexpr CellWindowFlags DropList = 0x800000;        // combo: list only; all: rest state at once
}  // namespace CellFlag

// Modes of SyncCellWindow.
constexpr int kCellStore = 1;     // editor text into the cell, then rest state
constexpr int kCellActivate = 2;  // cell text into the editor, shown and focused
constexpr int kCellRest = 4;      // rest state only

// Codes of the list's own notifications (high word of wParam).
constexpr unsigned kNotifyClick = 0xFFFE;
constexpr unsigned kNotifyDoubleClick = 0xFFFD;
constexpr unsigned kNotifyRowSelected = 0xFF9B;
constexpr unsigned kNotifyHeaderClick = 0xFEBE;

// What comes with a click or double click; ptAction in list coordinates.
struct NMITEMACTIVATE {
    int iItem = -1;
    int iSubItem = -1;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    QPoint ptAction;
};

// What comes with a row that became selected and focused.
struct NMLISTVIEW {
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    QPoint ptAction;
};

// What comes with a click on a header item.
struct NMHEADER {
    int iItem = -1;
    int iButton = 0;
};

// One record of the cell table.
struct CellWindow {
    CWnd* window = nullptr;        // owned by the list; null: no window
    std::uint32_t position = 0;    // row in the low 16 bits, column in the high 16
    CellWindowFlags flags = 0;     // creation flags
    int Row() const { return static_cast<int>(position & 0xFFFFu); }
    int Column() const { return static_cast<int>(position >> 16); }
};

// The list's own header, laid out taller: a stored height, or with 0 the
// default height times 2.3.
class CUIHeaderCtrl : public CWnd {
public:
    CUIHeaderCtrl() = default;
    ~CUIHeaderCtrl() override;
    // Stores the height (0: automatic) and lays the header out again;
    // answers 0.
    int SetHeight(int height);
    int GetHeight() const { return height_; }
    // The height the header takes when its default height is defaultHeight.
    int LayoutHeight(int defaultHeight) const;
    // The height the header would take without this object's rule.
    int DefaultHeight() const;
    // Replaces the table's horizontal header by this object's window.
    bool Install(QTableWidget* table);
    QHeaderView* Header() const;

private:
    int height_ = 0;
};

class CListCtrlEx : public CWnd {
public:
    explicit CListCtrlEx(unsigned features = 0);
    ~CListCtrlEx() override;

    QTableWidget* Table() const;
    unsigned GetFeatures() const { return features_; }
    CUIHeaderCtrl* GetHeaderCtrl() const { return header_.get(); }

    // Sets the extended style (all bits) and answers the previous one. A
    // non-zero rowHeight fixes the rows at that many pixels and gives the list
    // an Arial font of (rowHeight / 3) * 2 pixels.
    UINT SetListStyle(UINT exStyle, int rowHeight);
    UINT GetExtendedStyle() const { return exStyle_; }
    int GetRowHeight() const;
    // Gives the list's own header a height (0: automatic); answers 0.
    int SetHeaderHeight(int height);
    void SetFont(const QFont& font, BOOL redraw = TRUE);
    QFont GetFont() const;

    // Columns. InsertColumn answers the new column's index (a column past
    // the end is appended), or -1.
    int InsertColumn(int column, const QString& caption, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    BOOL SetColumnText(int column, const QString& text);
    QString GetColumnText(int column) const;
    int DeleteAllColumns();
    int GetColumnCount() const;

    // Rows. InsertItem inserts a row (index -1 or past the end: at the end)
    // with text in column 0 and a row of empty cell records; it answers the
    // row, or -1 for an index below -1. DeleteItem deletes the row and its
    // cell windows; 0 for a row outside the list.
    int InsertItem(int index, const QString& text);
    BOOL DeleteItem(int row);
    // InsertItem(index, "") under the re-entry guard; with copyNeighbour the
    // new row copies the cell windows and texts of the row above (else the
    // row below); with reposition the cell windows are placed afterwards.
    // Answers 1, or 0 when re-entered or nothing was inserted.
    int InsertRow(int index, BOOL copyNeighbour, BOOL reposition);
    // Inserts a row (index -1: at the end) and writes texts into columns 0,
    // 1, ...; texts beyond the last column are ignored. Answers the row or -1.
    int AddRow(int index, const QStringList& texts);
    // DeleteItem under the re-entry guard; 0 when re-entered.
    int DeleteRow(int row, BOOL reposition);
    // Deletes every row and cell window; answers 1, or 0 when re-entered (it
    // then only places the cell windows).
    int DeleteAllItems();
    int GetItemCount() const;

    BOOL SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    // state and mask of LVIS_SELECTED / LVIS_FOCUSED; row -1: every row.
    BOOL SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row, UINT mask) const;
    // The first visible row and the number of fully visible rows.
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // The rectangle of a cell in the coordinates of the cell windows' parent
    // (the table's viewport); empty outside the list.
    RECT GetCellRect(int row, int column) const;
    // Scrolls vertically: SB_TOP, SB_BOTTOM, lines and pages.
    void OnVScroll(UINT code);

    // --- cell windows --------------------------------------------------------
    // The new window, hidden, with the next control id; null for a cell
    // outside the list or outside the cell table, or flags without a kind.
    // A window the cell had before is destroyed.
    CWnd* CreateCellWindow(int row, int column, CellWindowFlags flags);
    // The window of a cell (null without one); out gets the whole record.
    // Null when re-entered or outside the cell table (with a line on the
    // standard error stream).
    CWnd* GetCellWindow(int row, int column, CellWindow* out = nullptr);
    // The record whose window has the control id (low word of id).
    BOOL FindCellByControlId(unsigned id, CellWindow* out);
    // Places every cell window over its cell; windows of rows out of view
    // are hidden. Answers 1.
    int RepositionCellWindows();
    // kCellStore, kCellActivate or kCellRest; 0 when the cell has no window.
    int SyncCellWindow(int row, int column, int mode);
    // Copies the cell windows (kinds and texts) and cell texts of source (-1:
    // the row above, else the row below) into row; 0 without a neighbour.
    int CopyRowFrom(int row, int source);
    // Stores the editor with that control id into its cell; 0 when it
    // belongs to no cell or when re-entered.
    int StoreCellByControlId(unsigned id);
    // Toggles the check state of the button with that id; a radio button
    // becomes the only checked radio button of the list. Answers 1.
    int ToggleCellButton(unsigned id);
    std::size_t GetCellTableSize() const { return cells_.size(); }

    // Widens every column to what its header text, cell texts and cell
    // windows need (never below the width it was inserted with), then the
    // list to what its columns need, so that no text is cut and nothing
    // needs sideways scrolling; then places the cell windows. Changes of the
    // list's contents ask for it on their own, after the change (posted).
    void FitToContents();
    // The width column needs for everything in it to show whole.
    int ColumnWidthNeeded(int column) const;
    // The list's width with every column shown.
    int ListWidthNeeded() const;
    LRESULT OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // WM_COMMAND from a cell window: acts on it, then forwards it to the
    // parent as WM_CELL_EDITOR_NOTIFY and answers the parent's answer.
    LRESULT OnCellCommand(WPARAM wParam, LPARAM lParam);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void PreSubclassWindow() override;
    void OnDestroy() override;

private:
    friend class ListEventRouter;

    std::size_t ColumnCount() const;
    // row * columns, for a row that is not negative.
    std::size_t RowStart(int row) const;
    // The index of a cell in the table; npos for a negative row or a column
    // outside the columns (which would name another row's cell).
    std::size_t CellIndex(int row, int column) const;
    std::uint32_t CellPosition(std::size_t index) const;
    int SyncCell(int row, int column, int mode, bool restState);
    void DestroyCell(CellWindow& record);
    void DestroyAllCells();
    LRESULT NotifyParent(unsigned code, unsigned low, LPARAM lParam);
    void OnListClick(const QPoint& viewportPos);
    void OnListDoubleClick(const QPoint& viewportPos);
    void OnListRightClick(const QPoint& viewportPos);
    void OnHeaderClick(int column);
    void OnSelectionState();
    NMITEMACTIVATE HitTest(const QPoint& viewportPos) const;
    void ScheduleFit();
    void ApplyCellColours(QWidget* control, CellWindowFlags flags) const;
    // How the list shows the text of a cell in that column.
    Qt::Alignment CellAlignment(int column) const;
    // An editor shows its cell's text the way the cell does: the list's font
    // and the column's alignment.
    void ApplyCellTextLook(QWidget* control, int column) const;
    void ApplyCellTextLookToAll() const;

    std::vector<CellWindow> cells_;  // the cell table, row-major
    unsigned features_ = 0;
    ReentryFlag reentry_;
    std::unique_ptr<CUIHeaderCtrl> header_;

    UINT exStyle_ = 0;
    int rowHeight_ = 0;
    std::vector<int> formats_;
    std::vector<int> baseWidths_;  // the widths columns were inserted with
    bool fitPending_ = false;
    bool fitting_ = false;
    std::unique_ptr<class ListEventRouter> router_;
    QPersistentModelIndex selectedFocused_;
    bool releaseAfterDoubleClick_ = false;
};
