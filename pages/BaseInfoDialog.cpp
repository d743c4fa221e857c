/*
 * Shows the radio's identification texts and frequency limits in a two-column list, with caption
 * and value, and the row set follows the edition: six rows, or four when IsFourRowLayout holds.
 * The tables kSixRows and kFourRows give each row its field, caption, translation key, editable
 * flag, typing check and byte limit. OnInitDialog builds the list through InitPage and
 * ApplyLanguage. Read replies clear the record, parse it and refill the list, and collect requests
 * store the list back or report why not. While the user types, OnCellEditorNotify runs the row's
 * typing check against lastAccepted_, which holds one last accepted text per Field.
 */
#include "pages/BaseInfoDialog.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include <QLineEdit>
#include <QTableWidget>

#include "Application/mfc/core/impl/CellControls.h"
#include "Application/mfc/core/stand-in/TypingCheck.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/Text.h"
#include "device/uitext/UiText.h"
#include "pages/PageSupport.h"

namespace {

// Language keys that ReadReplyOrReport uses to report a base-information read reply.
const CUIParameterPage::SectionReadLines kReadLines{"00000006.0001.0009", "00000006.0005.0001",
                                                    "00000006.0005.0002"};
const CUIParameterPage::SectionWriteLines kWriteLines{"00000006.0001.0012", "00000006.0010.0006",
                                                      "00000006.0010.0013", "00000006.0010.0017"};
// Shown by OnCollectRequest when the six-row store finds the minimum frequency above the maximum.
constexpr char kLimitsReversed[] = "00000006.0001.0019";
// Shown by OnCollectRequest when the four-row store meets an empty value.
constexpr char kRowEmpty[] = "00000006.0001.0035";
constexpr char kColumnKey[] = "00000002.0002.0007";

// Picks the typing check for a six-row edit; the four-row handler always uses CheckPrintableText.
enum class Check { Printable, Length };

// One list row: field picks the record member and the lastAccepted_ slot, editableFlag indexes the
// capabilities' EditableFlags (nonzero makes the cell editable), and limit is the byte count
// passed to the length check.
struct RowSpec {
    CUIBaseInfoDialog::Field field;
    const char16_t* caption;  // shown until the language texts are applied
    const char* key;
    int editableFlag;
    Check check;
    int limit;
};

// The array index is the row number. The frequency rows must stay at rows 4 and 5, because the
// kill-focus branch of OnCellEditorNotify looks them up by those numbers.
const RowSpec kSixRows[] = {
    {CUIBaseInfoDialog::kModelName, u"机型名称", "00000002.0002.0001", kEditModelName, Check::Printable, 12},
    {CUIBaseInfoDialog::kFirmware, u"固件版本", "00000002.0002.0002", kEditFirmware, Check::Printable, 20},
    {CUIBaseInfoDialog::kProductSerialNumber, u"产品序列号", "00000002.0002.0003", kEditProductSN, Check::Printable, 10},
    {CUIBaseInfoDialog::kHardware, u"硬件版本", "00000002.0002.0004", kEditHardware, Check::Printable, 4},
    {CUIBaseInfoDialog::kMinFrequency, u"最小频率", "00000002.0002.0005", kEditMinFrequency, Check::Length, 4},
    {CUIBaseInfoDialog::kMaxFrequency, u"最大频率", "00000002.0002.0006", kEditMaxFrequency, Check::Length, 4},
};

// No frequency rows here, so the four-row layout needs no kill-focus normalizing.
const RowSpec kFourRows[] = {
    {CUIBaseInfoDialog::kFirmware, u"固件版本", "00000002.0002.0002", kEditFirmware, Check::Printable, 20},
    {CUIBaseInfoDialog::kSubFirmware, u"子固件版本", "00000002.0002.0008", kEditSubFirmware, Check::Printable, 20},
    {CUIBaseInfoDialog::kProductSerialNumber, u"产品序列号", "00000002.0002.0003", kEditProductSN, Check::Printable, 10},
    {CUIBaseInfoDialog::kHardware, u"硬件版本", "00000002.0002.0004", kEditHardware, Check::Printable, 4},
};

// The order in which the rows are searched for the edit that changed.
constexpr int kSixRowSearch[] = {2, 0, 1, 3, 4, 5};
// A row whose cell window is missing ends the search without any check.
constexpr int kFourRowSearch[] = {2, 1, 0, 3};

// Fallbacks shown when a minimum or maximum frequency text is outside 410 to 470 MHz.
constexpr unsigned kLowestFrequency = 410;
constexpr unsigned kHighestFrequency = 470;

// Maps a Field to its DeviceParameters member; kFieldCount and any other value fall through to
// MaxFrequency.
std::string DeviceParameters::*FieldMember(CUIBaseInfoDialog::Field f)
{
    switch (f) {
    case CUIBaseInfoDialog::kModelName: return &DeviceParameters::ModelName;
    case CUIBaseInfoDialog::kFirmware: return &DeviceParameters::Firmware;
    case CUIBaseInfoDialog::kSubFirmware: return &DeviceParameters::SubFirmware;
    case CUIBaseInfoDialog::kProductSerialNumber: return &DeviceParameters::ProductSerialNumber;
    case CUIBaseInfoDialog::kHardware: return &DeviceParameters::Hardware;
    case CUIBaseInfoDialog::kMinFrequency: return &DeviceParameters::MinFrequency;
    case CUIBaseInfoDialog::kMaxFrequency:
    default: return &DeviceParameters::MaxFrequency;
    }
}

// Takes the number LeadingNumber reads from the text, checks that it fits an int and then
// IsFrequencyInRange. For example, with fallback 470 the text 433 stays 433 and 500 becomes 470.
QString FrequencyText(const QString& text, unsigned fallback)
{
    const long v = LeadingNumber(text);
    const bool inRange = v >= INT_MIN && v <= INT_MAX && IsFrequencyInRange(static_cast<int>(v));
    return QString::number(inRange ? static_cast<unsigned>(v) : fallback);
}

// The record holds GBK bytes and the list holds QString, so every copy between them passes through
// UTF-16.
QString Wide(const std::string& gbk) { return QString::fromStdU16String(FromGbk(gbk)); }
std::string Gbk(const QString& text) { return ToGbk(text.toStdU16String()); }

// The result of SqueezeBlanks is ignored; the squeezed text is returned in every case.
std::string Squeezed(const std::string& text)
{
    std::string out;
    SqueezeBlanks(text, out);
    return out;
}

void CaretToEnd(QLineEdit* edit) { edit->end(false); }

// At most n bytes of 8-bit text of any kind (n from 0 to 127).
const TypingCheck& LengthCheck(int n)
{
    n = std::clamp(n, 0, 127);
    static std::unique_ptr<TypingCheck> checks[128];
    if (!checks[n]) checks[n] = std::make_unique<TypingCheck>("^([\\S]|[\\s]){0," + std::to_string(n) + "}$");
    return *checks[n];
}

// Printable ASCII only, space to tilde.
const TypingCheck& PrintableCheck()
{
    // Built once on first use and shared by every row.
    static const TypingCheck check("[ -~]{0,}$");
    return check;
}

}  // namespace

// Both pointers lead into the global g_DeviceData. The edition set here decides IsFourRowLayout,
// and with it the row tables, for the rest of the page's life.
CUIBaseInfoDialog::CUIBaseInfoDialog(CWnd* parent)
    : CUIParameterPage(kTemplateId, kHtmlResourceId, parent),
      capabilities_(&g_DeviceData.Capabilities),
      parameters_(&g_DeviceData.Parameters)
{
    SetBackgroundColor(kBackground);
    SetEdition(g_DeviceData.Capabilities.EditionCode);
}

CUIBaseInfoDialog::~CUIBaseInfoDialog() = default;

int CUIBaseInfoDialog::RowCount() const { return IsFourRowLayout() ? 4 : 6; }

// row must be below RowCount, because the tables are indexed without a check.
CUIBaseInfoDialog::Field CUIBaseInfoDialog::RowField(int row) const
{
    return IsFourRowLayout() ? kFourRows[row].field : kSixRows[row].field;
}

// The list is subclassed before InitPage, which returns at once without a list window.
// ApplyLanguage comes after the rows exist, because it only touches existing items.
BOOL CUIBaseInfoDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    list_.SubclassDlgItem(kListId, this);
    RegisterViewer();
    InitPage();
    ApplyLanguage();
    list_.SetFont(SharedDialogFont(SharedFontSlot::BaseInformation), TRUE);
    return TRUE;
}

// The rows are added with their built-in captions first, and the cell windows are created in a
// second pass. Each value cell is editable only when its capabilities flag is nonzero.
void CUIBaseInfoDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    if (!list_.HasWindow()) return;
    list_.SetListStyle(0x171, 23);
    list_.InsertColumn(1, QString::fromUtf16(u"关于电台"), LVCFMT_LEFT, IsFourRowLayout() ? 180 : 200, -1);
    list_.InsertColumn(2, QString(), LVCFMT_RIGHT, 170, -1);
    const int rows = RowCount();
    for (int r = 0; r < rows; ++r) {
        const RowSpec& spec = IsFourRowLayout() ? kFourRows[r] : kSixRows[r];
        list_.AddRow(-1, {QString::fromUtf16(spec.caption), QString()});
    }
    for (int r = 0; r < rows; ++r) {
        const RowSpec& spec = IsFourRowLayout() ? kFourRows[r] : kSixRows[r];
        const bool editable = capabilities_->EditableFlags[spec.editableFlag] != 0;
        list_.CreateCellWindow(r, 1, editable ? kEditableValue : kReadOnlyValue);
    }
    list_.RepositionCellWindows();
}

// Repainting is held off while every caption changes. Only rows the list actually has are
// translated.
void CUIBaseInfoDialog::ApplyLanguage()
{
    QTableWidget* table = list_.Table();
    if (!table) return;
    table->setUpdatesEnabled(false);
    list_.SetColumnText(0, Translate(kColumnKey));
    list_.SetColumnText(1, QString());
    const int rows = std::min(RowCount(), list_.GetItemCount());
    for (int r = 0; r < rows; ++r) {
        const RowSpec& spec = IsFourRowLayout() ? kFourRows[r] : kSixRows[r];
        list_.SetItemText(r, 0, Translate(spec.key));
    }
    table->setUpdatesEnabled(true);
}

// Null when the cell has no window or the window is not an edit.
QLineEdit* CUIBaseInfoDialog::CellEdit(int row)
{
    auto* edit = dynamic_cast<CEdit*>(list_.GetCellWindow(row, 1));
    return edit ? edit->Edit() : nullptr;
}

// Delegates to the cached length check for n.
bool CUIBaseInfoDialog::CheckTextLength(QLineEdit* edit, QString& lastAccepted, int n)
{
    return LengthCheck(n).Check(edit, lastAccepted);
}

bool CUIBaseInfoDialog::CheckPrintableText(QLineEdit* edit, QString& lastAccepted, int n)
{
    if (!edit) return false;
    const QString before = lastAccepted;
    // A text with anything but printable ASCII gets the previous text back;
    // the answer is true all the same.
    if (!PrintableCheck().Check(edit, lastAccepted)) return true;
    // The length is checked against the previous text on a scratch copy, so
    // that the accepted text stays the new one while the edit is checked.
    QString scratch = before;
    const bool fits = CheckTextLength(edit, scratch, n);
    // A refused length put the previous text back into the edit (and its
    // change notice normally made that text the accepted one already).
    if (!fits) lastAccepted = edit->text();
    return fits;
}

// Uses the field's last accepted text rather than the cell text; for example, a last accepted 480
// in the maximum row shows 470.
void CUIBaseInfoDialog::NormalizeFrequencyCell(int row, Field field, unsigned fallback)
{
    list_.SetItemText(row, 1, FrequencyText(lastAccepted_[field], fallback));
}

// The low word of wParam is the control id of the edit that sent the notice. Four-row pages react
// only to text changes. Six-row pages also normalize the frequency rows when they lose focus.
LRESULT CUIBaseInfoDialog::OnCellEditorNotify(WPARAM wParam, LPARAM)
{
    if (!HasWindow()) return 0;
    const unsigned code = HIWORD(wParam);
    const int id = static_cast<int>(LOWORD(wParam));
    if (IsFourRowLayout()) {
        if (code != EN_CHANGE) return 0;
        for (int row : kFourRowSearch) {
            CWnd* cell = list_.GetCellWindow(row, 1);
            if (!cell) return 0;
            if (cell->GetDlgCtrlID() != id) continue;
            auto* edit = dynamic_cast<CEdit*>(cell);
            if (!edit) return 0;
            const RowSpec& spec = kFourRows[row];
            // True means the text was accepted or restored, so the caret moves to the end.
            if (CheckPrintableText(edit->Edit(), lastAccepted_[spec.field], spec.limit)) CaretToEnd(edit->Edit());
            return 0;
        }
        return 0;
    }
    if (code == EN_CHANGE) {
        for (int row : kSixRowSearch) {
            CWnd* cell = list_.GetCellWindow(row, 1);
            if (!cell) return 0;
            if (cell->GetDlgCtrlID() != id) continue;
            auto* edit = dynamic_cast<CEdit*>(cell);
            if (!edit) return 0;
            const RowSpec& spec = kSixRows[row];
            // The frequency rows use the plain length check, so they take up to 4 bytes of any
            // kind.
            if (spec.check == Check::Printable) CheckPrintableText(edit->Edit(), lastAccepted_[spec.field], spec.limit);
            else CheckTextLength(edit->Edit(), lastAccepted_[spec.field], spec.limit);
            return 0;
        }
        return 0;
    }
    if (code == EN_KILLFOCUS) {
        // Without a value window in row 0 no cell windows are assumed, and the frequency rows are
        // not checked.
        if (!list_.GetCellWindow(0, 1)) return 0;
        if (CWnd* min = list_.GetCellWindow(4, 1); min && min->GetDlgCtrlID() == id) {
            NormalizeFrequencyCell(4, kMinFrequency, kLowestFrequency);
        } else if (CWnd* max = list_.GetCellWindow(5, 1); max && max->GetDlgCtrlID() == id) {
            NormalizeFrequencyCell(5, kMaxFrequency, kHighestFrequency);
        }
    }
    return 0;
}

// Each value is squeezed and converted from GBK. The frequency rows are forced into 410 to 470
// with their fallbacks before they are shown.
void CUIBaseInfoDialog::FillFromRecord(DeviceParameters& parameters)
{
    const int rows = std::min(RowCount(), list_.GetItemCount());
    for (int r = 0; r < rows; ++r) {
        const Field field = RowField(r);
        QString text = Wide(Squeezed(parameters.*FieldMember(field)));
        if (field == kMinFrequency) text = FrequencyText(text, kLowestFrequency);
        else if (field == kMaxFrequency) text = FrequencyText(text, kHighestFrequency);
        list_.SetItemText(r, 1, text);
        // The edit's change notice runs the row's typing check on the value.
        if (QLineEdit* edit = CellEdit(r)) edit->setText(text);
    }
}

// Four rows are stored without squeezing and stop at the first empty one. Six rows squeeze the
// first four, store both frequencies as typed, and compare their leading numbers; for example, a
// minimum of 470 and a maximum of 410 are stored but answer false.
bool CUIBaseInfoDialog::StoreToRecord(DeviceParameters& parameters)
{
    if (IsFourRowLayout()) {
        for (int r = 0; r < 4; ++r) {
            const QString text = list_.GetItemText(r, 1);
            if (text.isEmpty()) return false;
            parameters.*FieldMember(RowField(r)) = Gbk(text);
        }
        return true;
    }
    for (int r = 0; r < 4; ++r) parameters.*FieldMember(RowField(r)) = Squeezed(Gbk(list_.GetItemText(r, 1)));
    const QString min = list_.GetItemText(4, 1);
    const QString max = list_.GetItemText(5, 1);
    parameters.MinFrequency = Gbk(min);
    parameters.MaxFrequency = Gbk(max);
    return LeadingNumber(min) <= LeadingNumber(max);
}

// Only a successful store answers the controller's collection pass; otherwise the reason is shown.
void CUIBaseInfoDialog::OnCollectRequest()
{
    if (StoreToRecord(*parameters_)) PostCollectedEvent(m_pController, kBaseInfoCollectedEvent);
    else ShowInfo(IsFourRowLayout() ? kRowEmpty : kLimitsReversed, 0, 2);
}

// All seven fields are cleared first, so any field the reply lacks shows empty instead of its old
// value.
void CUIBaseInfoDialog::OnReadReply(const TextTokenizer* copy)
{
    for (int f = 0; f < kFieldCount; ++f) (parameters_->*FieldMember(static_cast<Field>(f))).clear();
    ParseReplyCopy(copy, &g_DeviceData, ReplyKind());
    FillFromRecord(*parameters_);
}

// Routes the five event types back to this page as user messages and hands back the type.
int CUIBaseInfoDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    static constexpr EventRoute kRoutes[] = {{kApplyLanguage, EventCopy::Value},
                                             {kReloadPagesEvent, EventCopy::Value},
                                             {kCollectRequestEvent, EventCopy::RecordCode},
                                             {kBaseInfoReadEvent, EventCopy::ReplyFrame},
                                             {kBaseInfoWrittenEvent, EventCopy::ReplyFrame}};
    RouteToSelf(type, value, kRoutes);
    return static_cast<int>(type);
}

LRESULT CUIBaseInfoDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    // Copied replies belong to the message and are freed after this handler.
    switch (wParam) {
    case kBaseInfoReadEvent:
        // ReadReplyOrReport returns the parsed copy, or null after reporting a failure with
        // kReadLines.
        if (const TextTokenizer* copy = ReadReplyOrReport(lParam, kBaseInfoReadEvent, kReadLines)) OnReadReply(copy);
        return 0;
    case kBaseInfoWrittenEvent:
        ReportWrite(lParam, ReplyKind(), kBaseInfoWrittenEvent, kWriteLines);
        return 0;
    default:
        return CUIParameterPage::OnUserMessage(wParam, lParam);
    }
}

// The result of StoreToRecord is ignored, so a reload stores even reversed limits without any
// message.
void CUIBaseInfoDialog::ReloadPage(bool toRecord)
{
    if (toRecord) StoreToRecord(*parameters_);
    else FillFromRecord(*parameters_);
}
