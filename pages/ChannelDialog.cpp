/*
 * Edits the channel list, one row per entry of g_DeviceData.Parameters.ChannelList. Each full row
 * has a current-channel radio, transmit and receive frequency edits, a bandwidth combo and
 * minus/plus buttons; compact rows keep the channel, the transmit frequency and the buttons. The
 * record stores hertz, and the cells show MHz with five decimals or the invalid text, which blocks
 * storing. SyncChannelEntries keeps the record in step after each row deletion or insertion, and
 * KeepACurrentChannel keeps one radio checked. Handlers that change cells hold a ReentryGuard on
 * updating_, so notices raised by their own changes are ignored.
 */
#include "pages/ChannelDialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <QWidget>

#include "Application/mfc/core/KeyArguments.h"
#include "Application/mfc/core/impl/CellControls.h"
#include "Application/mfc/core/stand-in/TypingCheck.h"
#include "core/app/TextTokenizer.h"
#include "core/serial/Log.h"
#include "core/serial/Text.h"
#include "device/uitext/UiText.h"
#include "pages/PageSupport.h"
#include "store/message/IMessage.h"

namespace {

struct ColumnSpec {
    const char16_t* caption;
    int width;
    const char* key;  // null: the caption stays
};

// The order gives the column numbers CellFlags relies on: 0 radio, 1 transmit, 2 receive, 3
// bandwidth, 4 minus, 5 plus.
constexpr ColumnSpec kFullColumns[] = {
    {u"频道", 80, "00000002.0003.0001"},
    {u"发射频率(MHZ)", 130, "00000002.0003.0002"},
    {u"接收频率(MHZ)", 130, "00000002.0003.0003"},
    {u"带宽", 95, "00000002.0003.0004"},
    {u"-", 30, nullptr},
    {u"+", 30, nullptr},
};

constexpr ColumnSpec kCompactColumns[] = {
    {u"频道", 80, "00000002.0003.0001"},
    {u"发射频率(MHZ)", 320, "00000002.0003.0002"},
    {u"-", 40, nullptr},
    {u"+", 40, nullptr},
};

// Cell windows.
constexpr CellWindowFlags kRadioEnabled = 0x90002;
// The disabled radio is also used for column 0 of every compact row. Each locked form is chosen
// when its capabilities editable flag is zero.
constexpr CellWindowFlags kRadioDisabled = 0x50002;
constexpr CellWindowFlags kFrequencyEdit = 0x20008;
constexpr CellWindowFlags kFrequencyLocked = 0x220008;
constexpr CellWindowFlags kBandwidthCombo = 0x420010;
constexpr CellWindowFlags kBandwidthLocked = 0x620010;
constexpr CellWindowFlags kPushButton = 0x90004;

// Typing check of a frequency in MHz: up to three digits, an optional
// point, up to eleven further digits.
const TypingCheck& FrequencyCheck()
{
    // Built once and shared. For example, 433.125 passes, while 433.1.2 and 43a fail.
    static const TypingCheck check("^[0-9]{0,3}([\\.]?[0-9]{0,11})$");
    return check;
}

// Pads to three digits after a leading blank; for example, 7 gives " 007" and 1234 gives " 1234".
QString ChannelCaption(int index)
{
    char text[32];
    std::snprintf(text, sizeof text, " %03d", index);
    return QString::fromLatin1(text);
}

// Hertz as the cell shows them: MHz with five decimals when within 410 to
// 470 MHz, else the invalid text.
QString FrequencyCellText(std::uint32_t hertz)
{
    std::u16string text = QString::number(hertz).toStdU16String();
    FixedToDecimalTextW(text, 6);
    TruncateDecimalsW(text, 5);
    if (IsFrequencyTextInRange(text)) return QString::fromStdU16String(text);
    return CUIChannelDialog::InvalidText();
}

// A cell's MHz text as hertz.
std::uint32_t CellTextHertz(const QString& cell)
{
    std::u16string text = cell.toStdU16String();
    DecimalToFixedTextW(text, 6);
    long long hz = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        hz = hz * 10 + (c - u'0');
        if (hz > 0xFFFFFFFFll) break;
    }
    return static_cast<std::uint32_t>(hz);
}

// A "+" that would take the list past the edition's channels is refused and
// says so, on a line of its own (a read or write in progress keeps its line).
// Without a channel-size definition there is no number to name.
constexpr int kChannelLimitLine = 41;
// Example with a limit of 16: 15 rows allow the add and 16 refuse it. With a limit of 0, any row
// count refuses, and only the log line is written.
bool RefuseAddingPastLimit(CUIBaseClassDialog& page, int rows, int limit)
{
    if (rows < limit) return false;
    Log("Pelorn", ("CUIChannelDialog(+ refused: the list holds at most " + std::to_string(limit) + " channels)").c_str());
    if (limit > 0)
        page.ShowInfo(KeyWithArguments("00000006.0011.0005", {std::to_string(limit)}).c_str(), kChannelLimitLine,
                      linestate::kFailed);
    return true;
}

// Each returns null when the cell has no window or the window is of another kind.
CButton* AsButton(CWnd* w) { return dynamic_cast<CButton*>(w); }
CEdit* AsEdit(CWnd* w) { return dynamic_cast<CEdit*>(w); }
CComboBox* AsCombo(CWnd* w) { return dynamic_cast<CComboBox*>(w); }

} // namespace

// Marker text for a frequency outside 410 to 470; StoreToRecord refuses to store while any cell
// holds it.
const QString& CUIChannelDialog::InvalidText()
{
    static const QString text = QStringLiteral("invalid");
    return text;
}

CUIChannelDialog::CUIChannelDialog(CWnd* parent) : CUIParameterPage(kTemplateId, kHtmlId, parent)
{
    SetBackgroundColor(kBackground);
    const OptionList& sizes = g_DeviceData.Capabilities.ChannelSizeDefinitions;
    // The limit is the leading number of the first channel-size definition's name, or 0 when there
    // are no definitions.
    channelLimit_ = sizes.empty() ? 0 : static_cast<int>(LeadingNumber(QString::fromStdU16String(sizes.front().Name)));
    SetEdition(g_DeviceData.Capabilities.EditionCode);
}

CUIChannelDialog::~CUIChannelDialog() = default;

// The list is subclassed before InitPage builds columns and rows, and captions are translated only
// after the columns exist.
BOOL CUIChannelDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    list_.SubclassDlgItem(kListId, this);
    RegisterViewer();
    InitPage();
    ApplyLanguage();
    list_.SetFont(SharedDialogFont(SharedFontSlot::ChannelList), TRUE);
    return TRUE;
}

void CUIChannelDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    BuildColumns();
}

// Each column is appended at the current count, so this expects an empty header; the rows are then
// built from the global record.
void CUIChannelDialog::BuildColumns()
{
    if (!list_.HasWindow()) return;
    list_.SetListStyle(0x171, 23);
    if (IsCompact()) {
        for (const ColumnSpec& c : kCompactColumns)
            list_.InsertColumn(list_.GetColumnCount(), QString::fromStdU16String(c.caption), LVCFMT_CENTER, c.width, -1);
    } else {
        for (const ColumnSpec& c : kFullColumns)
            list_.InsertColumn(list_.GetColumnCount(), QString::fromStdU16String(c.caption), LVCFMT_CENTER, c.width, -1);
    }
    BuildRows(g_DeviceData);
}

// Chooses each column's cell window from the capabilities editable flags; in the compact layout
// every column after 1 is a push button.
CellWindowFlags CUIChannelDialog::CellFlags(int column) const
{
    const unsigned char* editable = g_DeviceData.Capabilities.EditableFlags;
    const CellWindowFlags radio = editable[kEditCurrentChannel] ? kRadioEnabled : kRadioDisabled;
    const CellWindowFlags frequency = editable[kEditChannelList] ? kFrequencyEdit : kFrequencyLocked;
    if (IsCompact()) {
        switch (column) {
        case 0: return kRadioDisabled;
        case 1: return frequency;
        default: return kPushButton;
        }
    }
    switch (column) {
    case 0: return radio;
    case 1:
    case 2: return frequency;
    case 3: return editable[kEditBandWidth] ? kBandwidthCombo : kBandwidthLocked;
    default: return kPushButton;
    }
}

// Rows are rebuilt only when their count differs from the record's. Otherwise the existing cell
// windows, with their checks and combo lists, stay as they are.
void CUIChannelDialog::BuildRows(DeviceData& data)
{
    if (!list_.HasWindow()) return;
    const int entries = static_cast<int>(data.Parameters.ChannelList.size());
    if (list_.GetItemCount() == entries) return;
    list_.DeleteAllItems();
    const int columns = ColumnCountForLayout();
    for (int i = 0; i < entries; ++i) {
        list_.InsertRow(-1, FALSE, FALSE);
        const int row = list_.GetItemCount() - 1;
        for (int c = 0; c < columns; ++c) {
            CWnd* window = list_.CreateCellWindow(row, c, CellFlags(c));
            if (AsCombo(window)) FillBandwidthCombo(window);
        }
    }
    list_.RepositionCellWindows();
}

// Names are added in BandWidthAllowed order, so combo index j is option j, which FillFromRecord
// relies on.
void CUIChannelDialog::FillBandwidthCombo(CWnd* window)
{
    CComboBox* combo = AsCombo(window);
    if (!combo) return;
    combo->ResetContent();
    for (const OptionItem& item : g_DeviceData.Capabilities.BandWidthAllowed)
        combo->AddString(QString::fromStdU16String(item.Name));
}

void CUIChannelDialog::SetChannelCaption(int row, int index)
{
    if (CWnd* radio = list_.GetCellWindow(row, 0)) radio->SetWindowText(ChannelCaption(index));
}

// A bandwidth is chosen by comparing each option's device value with the entry's. When none
// matches, the combo has no selection and the cell text is empty.
void CUIChannelDialog::FillFromRecord(DeviceData& data)
{
    BuildRows(data);
    if (!list_.HasWindow()) return;
    const auto& entries = data.Parameters.ChannelList;
    const OptionList& bandwidths = data.Capabilities.BandWidthAllowed;
    const int rows = std::min(list_.GetItemCount(), static_cast<int>(entries.size()));
    for (int i = 0; i < rows; ++i) {
        const ChannelEntry& entry = entries[static_cast<std::size_t>(i)];
        SetChannelCaption(i, entry.Index);
        list_.SetItemText(i, 1, FrequencyCellText(entry.TxFrequency));
        if (!IsCompact()) {
            list_.SetItemText(i, 2, FrequencyCellText(entry.RxFrequency));
            QString bandwidth;
            if (CComboBox* combo = AsCombo(list_.GetCellWindow(i, 3))) {
                int selected = -1;
                for (std::size_t j = 0; j < bandwidths.size(); ++j) {
                    if (OptionDeviceValue(static_cast<std::uint32_t>(bandwidths[j].Value)) == entry.Bandwidth) {
                        selected = static_cast<int>(j);
                        break;
                    }
                }
                combo->SetCurSel(selected);
                if (selected >= 0) bandwidth = combo->GetLBText(selected);
            }
            list_.SetItemText(i, 3, bandwidth);
        }
        if (CWnd* minus = list_.GetCellWindow(i, MinusColumn())) minus->SetWindowText(QStringLiteral("-"));
        if (CWnd* plus = list_.GetCellWindow(i, PlusColumn())) plus->SetWindowText(QStringLiteral("+"));
    }
}

// Unchecks every radio and then checks the record's current channel if it lies inside the list.
void CUIChannelDialog::FillCurrentChannel(DeviceData& data)
{
    BuildRows(data);
    if (!list_.HasWindow()) return;
    const int rows = list_.GetItemCount();
    for (int i = 0; i < rows; ++i) {
        if (CButton* radio = AsButton(list_.GetCellWindow(i, 0))) radio->SetCheck(BST_UNCHECKED);
    }
    const int current = data.Parameters.CurrentChannel;
    if (current >= 0 && current < static_cast<int>(data.Parameters.ChannelList.size())) {
        if (CButton* radio = AsButton(list_.GetCellWindow(current, 0))) radio->SetCheck(BST_CHECKED);
    }
    // A current channel past the list (a file that shortened it) gives way
    // to the nearest channel.
    KeepACurrentChannel(current);
}

// Keeps the first checked row if there is one. Otherwise the preferred row is clamped into the
// list, so 9 with five rows checks row 4; the record then names that row.
void CUIChannelDialog::KeepACurrentChannel(int preferred)
{
    const int rows = list_.GetItemCount();
    if (rows == 0) return;
    int checked = -1;
    for (int r = 0; r < rows && checked < 0; ++r) {
        CButton* radio = AsButton(list_.GetCellWindow(r, 0));
        if (radio && radio->GetCheck() == BST_CHECKED) checked = r;
    }
    if (checked < 0) {
        checked = std::clamp(preferred, 0, rows - 1);
        CButton* radio = AsButton(list_.GetCellWindow(checked, 0));
        if (!radio) return;
        radio->SetCheck(BST_CHECKED);
    }
    // The record follows, so that a file written from it names the same one.
    if (checked < static_cast<int>(g_DeviceData.Parameters.ChannelList.size()))
        g_DeviceData.Parameters.CurrentChannel = checked;
}

// Stops at the first invalid cell, leaving the entries before it already written. A bandwidth name
// that is not among the options leaves the entry's bandwidth unchanged. True only when some radio
// is checked.
bool CUIChannelDialog::StoreToRecord(DeviceData& data)
{
    if (!list_.HasWindow()) return false;
    auto& entries = data.Parameters.ChannelList;
    // The list has one row per entry; should they ever differ, only the rows
    // that have an entry are read.
    const int rows = std::min(list_.GetItemCount(), static_cast<int>(entries.size()));
    for (int i = 0; i < rows; ++i) {
        ChannelEntry& entry = entries[static_cast<std::size_t>(i)];
        const QString tx = list_.GetItemText(i, 1);
        if (tx == InvalidText()) return false;
        entry.TxFrequency = CellTextHertz(tx);
        if (IsCompact()) continue;
        const QString rx = list_.GetItemText(i, 2);
        if (rx == InvalidText()) return false;
        entry.RxFrequency = CellTextHertz(rx);
        unsigned value = 0;
        if (FindOptionValue(data.Capabilities.BandWidthAllowed, list_.GetItemText(i, 3).toStdU16String(), &value))
            entry.Bandwidth = OptionDeviceValue(value);
    }
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        CButton* radio = AsButton(list_.GetCellWindow(i, 0));
        // The scan ends at the first row without a radio window.
        if (!radio) break;
        if (radio->GetCheck() == BST_CHECKED) {
            data.Parameters.CurrentChannel = i;
            return true;
        }
    }
    return false;
}

bool CUIChannelDialog::CheckFrequencyText(CWnd* edit, const QString& previous)
{
    // A refused keystroke brings back the text the cell held when the edit
    // was opened, not only the text before the keystroke.
    CEdit* e = AsEdit(edit);
    if (!e) return false;
    QString accepted = previous;
    return FrequencyCheck().Check(e->Edit(), accepted);
}

// Matches the low 16 bits of the id against the frequency columns (1 only when compact, 1 and 2
// otherwise); a missing cell ends that row's scan.
CWnd* CUIChannelDialog::FindFrequencyEdit(unsigned id, int* row, int* column)
{
    const int rows = list_.GetItemCount();
    const int lastColumn = IsCompact() ? 1 : 2;
    for (int r = 0; r < rows; ++r) {
        for (int c = 1; c <= lastColumn; ++c) {
            CWnd* window = list_.GetCellWindow(r, c);
            if (!window) break;
            if (static_cast<unsigned>(window->GetDlgCtrlID()) == (id & 0xFFFFu)) {
                *row = r;
                *column = c;
                return window;
            }
        }
    }
    return nullptr;
}

void CUIChannelDialog::PostBandwidth(int row, int column)
{
    const QString name = list_.GetItemText(row, column);
    PostTextEvent(m_pController, kChannelToPersonality, ToGbk(name.toStdU16String()));
}

LRESULT CUIChannelDialog::OnCellEditorNotify(WPARAM wParam, LPARAM)
{
    if (!HasWindow() || !list_.HasWindow()) return 0;
    const unsigned code = HIWORD(wParam);
    const unsigned low = LOWORD(wParam);
    switch (code) {
    case EN_CHANGE: {
        ReentryGuard guard(&updating_);
        if (!guard.Entered()) return 0;
        int row = 0, column = 0;
        CWnd* edit = FindFrequencyEdit(low, &row, &column);
        if (!edit) return 0;
        // In the compact layout a refused keystroke also puts the caret at the end of the restored
        // text.
        if (!CheckFrequencyText(edit, list_.GetItemText(row, column)) && IsCompact()) {
            if (CEdit* e = AsEdit(edit)) e->SetSel(65535, 65535);
        }
        return 0;
    }
    // The list cell's text is range-checked and left in its five-decimal form, or replaced by the
    // invalid text; both the edit and the cell get the result.
    case EN_KILLFOCUS: {
        ReentryGuard guard(&updating_);
        if (!guard.Entered()) return 0;
        int row = 0, column = 0;
        CWnd* edit = FindFrequencyEdit(low, &row, &column);
        if (!edit) return 0;
        std::u16string text = list_.GetItemText(row, column).toStdU16String();
        const QString shown = IsFrequencyTextInRange(text) ? QString::fromStdU16String(text) : InvalidText();
        edit->SetWindowText(shown);
        list_.SetItemText(row, column, shown);
        return 0;
    }
    // Only the bandwidth of the checked channel is sent to the controller.
    case CBN_KILLFOCUS: {
        if (IsCompact()) return 0;
        ReentryGuard guard(&updating_);
        if (!guard.Entered()) return 0;
        CellWindow cell;
        if (!list_.FindCellByControlId(low, &cell)) return 0;
        CButton* radio = AsButton(list_.GetCellWindow(cell.Row(), 0));
        if (radio && radio->GetCheck() == BST_CHECKED) PostBandwidth(cell.Row(), cell.Column());
        return 0;
    }
    case BN_CLICKED: {
        ReentryGuard guard(&updating_);
        if (!guard.Entered()) return 0;
        CellWindow cell;
        if (!list_.FindCellByControlId(low, &cell)) return 0;
        const int row = cell.Row();
        const int column = cell.Column();
        if (column == MinusColumn()) {
            list_.DeleteRow(row, TRUE);
            // The deleted row's index tells SyncChannelEntries which entry to erase.
            SyncChannelEntries(row);
        } else if (column == PlusColumn()) {
            if (RefuseAddingPastLimit(*this, list_.GetItemCount(), channelLimit_)) return 0;
            // The new row goes below the clicked one, and the record gets its entry at the same
            // place.
            list_.InsertRow(row + 1, TRUE, TRUE);
            SyncChannelEntries(row + 1);
        } else if (column == 0 && !IsCompact()) {
            CButton* radio = AsButton(list_.GetCellWindow(row, 0));
            if (radio && radio->GetCheck() == BST_CHECKED) PostBandwidth(row, 3);
        }
        return 0;
    }
    // Here the low word is a column number. The minus header clears every row and entry, and the
    // plus header appends one row, or starts an empty list with one default entry and makes it
    // current.
    case kNotifyHeaderClick: {
        ReentryGuard guard(&updating_);
        if (!guard.Entered()) return 0;
        const int column = static_cast<int>(low);
        const int count = list_.GetItemCount();
        if (column == MinusColumn()) {
            if (count > 0) {
                list_.DeleteAllItems();
                g_DeviceData.Parameters.ChannelList.clear();
            }
        } else if (column == PlusColumn()) {
            if (count > 0) {
                if (RefuseAddingPastLimit(*this, count, channelLimit_)) return 0;
                list_.InsertRow(count, TRUE, TRUE);
                SyncChannelEntries(count);
            } else {
                g_DeviceData.Parameters.ChannelList.assign(1, ChannelEntry{});
                FillFromRecord(g_DeviceData);
                KeepACurrentChannel(0);
            }
            list_.OnVScroll(SB_BOTTOM);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// The direction comes from comparing list rows with record entries; equal counts change nothing.
// The entries after the changed place are renumbered and recaptioned one by one.
void CUIChannelDialog::SyncChannelEntries(int a)
{
    auto& entries = g_DeviceData.Parameters.ChannelList;
    const int rows = list_.GetItemCount();
    const int count = static_cast<int>(entries.size());
    if (a < 0) return;
    if (rows < count) {
        // A row was deleted.
        if (a < count) entries.erase(entries.begin() + a);
        // Example: rows with indexes 1 to 5, and row 2 (index 3) deleted; the entries that were 4
        // and 5 become 3 and 4.
        for (int k = a; k < static_cast<int>(entries.size()); ++k) {
            ChannelEntry& entry = entries[static_cast<std::size_t>(k)];
            entry.Index -= 1;
            SetChannelCaption(k, entry.Index);
        }
        // The row that took the deleted one's place, or the new last row.
        KeepACurrentChannel(a);
    } else if (rows > count) {
        // A row was inserted; it shows the texts copied from its neighbour.
        if (a > count) a = count;
        ChannelEntry added;
        if (CWnd* radio = list_.GetCellWindow(a, 0)) added.Index = static_cast<int>(LeadingNumber(radio->GetWindowText()));
        entries.insert(entries.begin() + a, added);
        if (!IsCompact()) FillBandwidthCombo(list_.GetCellWindow(a, 3));
        for (int k = a; k < static_cast<int>(entries.size()); ++k) {
            ChannelEntry& entry = entries[static_cast<std::size_t>(k)];
            // Example: a new row copying the caption 002 ends up as 3, and the following 3, 4, 5
            // become 4, 5, 6.
            entry.Index += 1;
            SetChannelCaption(k, entry.Index);
        }
        KeepACurrentChannel(a);
    }
}

// Each bandwidth option's text is a comma-separated list of link-rate names. Tokens naming an
// allowed link rate count as known, and those equal to rateName also count as matching. An option
// whose known tokens all match is taken at once; otherwise the option with most matches is kept.
// Example with rateName A: "A,B" gives 1 of 2, "A" gives 1 of 1 and wins.
void CUIChannelDialog::SelectBandwidthForLinkRate(const std::string& rateName)
{
    if (rateName.empty()) return;
    const ModelCapabilities& caps = g_DeviceData.Capabilities;
    std::vector<std::string> rates;
    for (const OptionItem& rate : caps.LinkRateAllowed) rates.push_back(ToGbk(rate.Name));

    int best = -1;
    int bestKnown = 0;
    int bestMatching = 0;
    for (std::size_t j = 0; j < caps.BandWidthAllowed.size(); ++j) {
        const std::string text = ToGbk(caps.BandWidthAllowed[j].Text);
        TextTokenizer tokens(text.data(), static_cast<unsigned>(text.size()), ",");
        int known = 0;
        int matching = 0;
        while (tokens.HasMoreTokens()) {
            const std::string token = tokens.NextToken();
            if (token == " " || token == "\t") continue;
            if (std::find(rates.begin(), rates.end(), token) == rates.end()) continue;
            ++known;
            if (token == rateName) ++matching;
        }
        if (known > 0 && known == matching) {
            best = static_cast<int>(j);
            bestKnown = known;
            bestMatching = matching;
        } else if (matching > bestMatching) {
            best = static_cast<int>(j);
            bestKnown = known;
            bestMatching = matching;
        }
        // Stops at the first option whose known rates all match.
        if (best >= 0 && bestMatching > 0 && bestKnown == bestMatching) break;
    }
    if (best < 0) return;
    // The compact layout has no bandwidth column.
    if (IsCompact()) return;
    QString name = QString::fromStdU16String(caps.BandWidthAllowed[static_cast<std::size_t>(best)].Name);
    // Blanks are removed before the name is written into the checked rows' bandwidth cells.
    name.remove(u' ');
    if (name.isEmpty()) return;
    ReentryGuard guard(&updating_);
    if (!guard.Entered()) return;
    const int rows = list_.GetItemCount();
    for (int r = 0; r < rows; ++r) {
        CButton* radio = AsButton(list_.GetCellWindow(r, 0));
        if (radio && radio->GetCheck() == BST_CHECKED) list_.SetItemText(r, 3, name);
    }
}

// The list and current channel are reset before parsing, so the reply alone decides them. Compact
// pages parse the reply as kind 2.
void CUIChannelDialog::OnReadReply(const TextTokenizer* copy)
{
    g_DeviceData.Parameters.ChannelList.clear();
    g_DeviceData.Parameters.CurrentChannel = 0;
    ParseReplyCopy(copy, &g_DeviceData, IsCompact() ? 2 : 1);
    ReentryGuard guard(&updating_);
    if (!guard.Entered()) return;
    FillFromRecord(g_DeviceData);
    // The terminal's answer carries the current channel with the list.
    if (IsCompact()) FillCurrentChannel(g_DeviceData);
}

// A failed store, from an invalid frequency or no checked channel, is reported instead of
// answered.
void CUIChannelDialog::OnCollectRequest()
{
    if (StoreToRecord(g_DeviceData)) PostCollectedEvent(m_pController, kChannelCollected);
    else ShowInfo("00000006.0001.0013", 0, 2);
}

// Compact columns 0 and 1 reuse the full layout's first two keys; the minus and plus headers keep
// their signs.
void CUIChannelDialog::ApplyLanguage()
{
    QWidget* page = GetWidget();
    if (!page || !list_.HasWindow()) return;
    page->setUpdatesEnabled(false);
    const int captioned = IsCompact() ? 2 : 4;
    for (int c = 0; c < captioned; ++c) list_.SetColumnText(c, Translate(kFullColumns[c].key));
    page->setUpdatesEnabled(true);
}

// Routes eight event types back to this page as user messages; a personality-page event carries a
// text.
int CUIChannelDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    static constexpr EventRoute kRoutes[] = {{kLanguageChanged, EventCopy::Value},
                                             {kReloadPages, EventCopy::Value},
                                             {kChannelListRead, EventCopy::ReplyFrame},
                                             {kCurrentChannelRead, EventCopy::ReplyFrame},
                                             {kChannelListWritten, EventCopy::ReplyFrame},
                                             {kCurrentChannelWritten, EventCopy::ReplyFrame},
                                             {kCollectRequest, EventCopy::RecordCode},
                                             {kPersonalityToChannel, EventCopy::RecordText}};
    RouteToSelf(type, value, kRoutes);
    return static_cast<int>(type);
}

LRESULT CUIChannelDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case kChannelListRead: {
        // The channel limit goes with the read lines to ReadReplyOrReport.
        const SectionReadLines lines{"00000006.0001.0011", "00000006.0005.0003", "00000006.0005.0004",
                                     "00000006.0005.0005", channelLimit_};
        if (const TextTokenizer* copy = ReadReplyOrReport(lParam, kChannelListRead, lines)) OnReadReply(copy);
        break;
    }
    case kCurrentChannelRead:
        if (const TextTokenizer* copy =
                ReadReplyOrReport(lParam, kCurrentChannelRead, {nullptr, "00000006.0005.0011"})) {
            ParseReplyCopy(copy, &g_DeviceData, 1);
            ReentryGuard guard(&updating_);
            if (guard.Entered()) FillCurrentChannel(g_DeviceData);
        }
        break;
    case kChannelListWritten:
        ReportWrite(lParam, IsCompact() ? 2 : 1, kChannelListWritten,
                    {"00000006.0001.0005", "00000006.0010.0007", "00000006.0010.0014", "00000006.0010.0018"});
        break;
    case kCurrentChannelWritten:
        ReportWrite(lParam, IsCompact() ? 2 : 1, kCurrentChannelWritten,
                    {"00000006.0010.0005", "00000006.0010.0008", "00000006.0010.0015", "00000006.0010.0019"});
        break;
    case kPersonalityToChannel:
        // Here lParam points to the link-rate name sent by the personality page.
        if (lParam) SelectBandwidthForLinkRate(*reinterpret_cast<const std::string*>(lParam));
        break;
    default:
        return CUIParameterPage::OnUserMessage(wParam, lParam);
    }
    return 0;
}

// Storing ignores its result, and filling also restores the current channel's radio.
void CUIChannelDialog::ReloadPage(bool toRecord)
{
    ReentryGuard guard(&updating_);
    if (!guard.Entered()) return;
    if (toRecord) {
        StoreToRecord(g_DeviceData);
    } else {
        FillFromRecord(g_DeviceData);
        FillCurrentChannel(g_DeviceData);
    }
}
