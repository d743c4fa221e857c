/*
 * Runs the network parameter page: seven text edits, each checked against a typing rule, and a
 * server-type combo. The combo's capability text decides which fields show, where they sit and
 * whether they can be edited. The fields are exchanged with the global device record. Every edit
 * change runs all seven exchanges in saving mode; a refused keystroke keeps the field's last
 * accepted text and moves the caret back one place. Picking a server type parses its text line by
 * line and moves the visible movable fields into slots captured from the template at init. It also
 * writes the editable flags back into the capabilities. Read replies refill the page from the
 * record, while collect requests and reloads with toRecord store into it.
 */
#include "pages/NetworkDialog.h"

#include <cstdio>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

#include "Application/mfc/core/stand-in/TypingCheck.h"
#include "core/app/TextTokenizer.h"
#include "core/serial/Text.h"
#include "device/link/FrameLogMask.h"
#include "device/uitext/UiText.h"
#include "pages/PageSupport.h"

namespace {

// " \t" removed from both ends.
std::string TrimBlanksAndTabs(const std::string& s)
{
    // Example: "  ab c\t" gives "ab c"; an empty or all-blank text gives an empty string.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The fields a server-type text governs.
enum class SlotRule { Fixed, CountOnly, Moves };
// key matches the first column of a server-type text line, edit and caption are control ids, and
// flag indexes NetworkFieldFlags, which ApplyServerTypeLayout writes.
struct NetworkField {
    const char* key;
    int edit;
    int caption;
    SlotRule slot;
    bool readOnlyLock;  // locked by making it read-only rather than disabling it
    int flag;
};

// The mountpoint takes no slot, and the address uses up a slot without moving. Example: with the
// address shown the port lands in slot 1, its own place; with the address hidden the port takes
// slot 0, the address's place.
constexpr NetworkField kFields[] = {
    {"netMountpoint", CUINetworkDialog::kMountpointId, CUINetworkDialog::kMountpointCaptionId, SlotRule::Fixed, false,
     kNetMountpoint},
    {"hostName", CUINetworkDialog::kAddressId, CUINetworkDialog::kAddressCaptionId, SlotRule::CountOnly, true,
     kNetHostName},
    {"hostPort", CUINetworkDialog::kPortId, CUINetworkDialog::kPortCaptionId, SlotRule::Moves, false, kNetHostPort},
    {"netUserID", CUINetworkDialog::kUserId, CUINetworkDialog::kUserCaptionId, SlotRule::Moves, false, kNetUserID},
    {"netPassword", CUINetworkDialog::kPasswordId, CUINetworkDialog::kPasswordCaptionId, SlotRule::Moves, false,
     kNetPassword},
    {"APN", CUINetworkDialog::kApnId, CUINetworkDialog::kApnCaptionId, SlotRule::Moves, false, kNetAPN},
    {"Agent", CUINetworkDialog::kAgentId, CUINetworkDialog::kAgentCaptionId, SlotRule::Moves, false, kNetAgent},
};

const NetworkField* FieldByKey(const std::string& key)
{
    for (const NetworkField& f : kFields) {
        if (key == f.key) return &f;
    }
    return nullptr;
}

// The edits whose changes run the exchanges.
constexpr int kEditIds[] = {CUINetworkDialog::kMountpointId, CUINetworkDialog::kAddressId, CUINetworkDialog::kPortId,
                            CUINetworkDialog::kUserId,       CUINetworkDialog::kPasswordId, CUINetworkDialog::kApnId,
                            CUINetworkDialog::kAgentId};

} // namespace

// --- validating exchanges ---------------------------------------------------

bool CUINetworkDialog::DDX_Validated(DataExchange& dx, int id, QString& text, const std::string& pattern,
                                     long maxNumber)
{
    // Without a dialog or a line edit for that id, the exchange answers false and touches neither
    // the edit nor the text.
    auto* edit = qobject_cast<QLineEdit*>(dx.dialog ? dx.dialog->GetDlgItem(id) : nullptr);
    if (!edit) return false;
    const TypingCheck check(pattern, maxNumber);
    // Saving: the operator's change against the field's last accepted text.
    if (dx.saving) return check.Check(edit, text);
    // Loading: the field's text into the edit; one the rule refuses leaves the
    // edit's own text.
    const bool ok = check.Matches(text);
    // An empty text is written to the edit even when refused, clearing it; a refused non-empty
    // text is replaced by what the edit shows, and false still goes back to the caller.
    if (!ok && !text.isEmpty()) text = edit->text();
    if (edit->text() != text) {
        // A text written back passed before; its change notice would only run
        // the exchanges again and find them all valid.
        const QSignalBlocker block(edit);
        edit->setText(text);
    }
    return ok;
}

bool CUINetworkDialog::DDX_TextNoBlanks(DataExchange& dx, int id, QString& text, int maxLength)
{
    char pattern[64];
    // maxLength -1 gives one or more non-blank characters; any other value allows zero up to that
    // many, e.g. 20 gives ^[\S]{0,20}$, so an empty field passes.
    if (maxLength == -1) std::snprintf(pattern, sizeof pattern, "^[\\S]%s$", "+");
    else std::snprintf(pattern, sizeof pattern, "^[\\S]{0,%i}$", maxLength);
    return DDX_Validated(dx, id, text, pattern, -1);
}

bool CUINetworkDialog::DDX_TextPort(DataExchange& dx, int id, QString& text)
{
    // Up to five digits, with 65535 given to the check as the largest number; an empty field
    // matches the pattern.
    return DDX_Validated(dx, id, text, "^([0-9]{0,5})$", 65535);
}

bool CUINetworkDialog::DDX_TextAlnum(DataExchange& dx, int id, QString& text, int maxLength)
{
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "^[0-9a-zA-Z]{0,%i}$", maxLength);
    return DDX_Validated(dx, id, text, pattern, -1);
}

bool CUINetworkDialog::ExchangeWithSelectionFix(CWnd* dialog, int id, const std::function<bool()>& exchange)
{
    auto* edit = qobject_cast<QLineEdit*>(dialog ? dialog->GetDlgItem(id) : nullptr);
    int start = 0;
    // The position is taken after the keystroke has gone in: with a selection its start, otherwise
    // the caret.
    if (edit) start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const bool ok = exchange();
    if (!ok && edit) {
        // The caret goes back one character, to where the refused keystroke
        // began; nothing is left selected, so the next keystroke overwrites
        // nothing the operator did not choose.
        int caret = start > 0 ? start - 1 : 0;
        if (caret > edit->text().size()) caret = static_cast<int>(edit->text().size());
        edit->setCursorPosition(caret);
    }
    return ok;
}

// --- the page ------------------------------------------------------------------

CUINetworkDialog::CUINetworkDialog(CWnd* parent) : CUIParameterPage(kTemplateId, kHtmlId, parent)
{
    SetBackgroundColor(kBackground);
}

CUINetworkDialog::~CUINetworkDialog() = default;

QComboBox* CUINetworkDialog::ServerTypeCombo() const { return DlgItem<QComboBox>(kServerTypeId); }

QLineEdit* CUINetworkDialog::Edit(int id) const { return DlgItem<QLineEdit>(id); }

BOOL CUINetworkDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    UpdateData(false);
    // Slots are captured from the template's geometry before InitPage applies the first server
    // type's layout, which calls setGeometry on the fields; captured later, they would record
    // moved places.
    CaptureLayoutSlots();
    RegisterViewer();
    InitPage();
    ApplyLanguage();
    return TRUE;
}

void CUINetworkDialog::RegisterViewer() { CUIBaseClassDialog::RegisterViewer(); }

void CUINetworkDialog::CaptureLayoutSlots()
{
    static constexpr int kPairs[][2] = {{kAddressId, kAddressCaptionId}, {kPortId, kPortCaptionId},
                                        {kUserId, kUserCaptionId},       {kPasswordId, kPasswordCaptionId},
                                        {kApnId, kApnCaptionId},         {kAgentId, kAgentCaptionId}};
    // The six pairs from address to agent give up to six slots in this order; a missing control
    // skips its pair and shifts every later slot down by one index.
    slots_.clear();
    for (const auto& pair : kPairs) {
        QWidget* edit = GetDlgItem(pair[0]);
        QWidget* caption = GetDlgItem(pair[1]);
        if (!edit || !caption) continue;
        slots_.push_back({caption->geometry(), edit->geometry()});
    }
}

void CUINetworkDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    FillServerTypeCombo(ServerTypeCombo(), g_DeviceData.Capabilities);
}

void CUINetworkDialog::FillServerTypeCombo(QComboBox* combo, ModelCapabilities& capabilities)
{
    if (!combo) return;
    {
        // A selection the page makes itself is no choice of the operator's.
        const QSignalBlocker block(combo);
        combo->clear();
        // Every network field is marked editable first; ApplyServerTypeLayout then clears the
        // flags of fields its text hides or locks.
        for (unsigned char& flag : capabilities.NetworkFieldFlags) flag = 1;
        for (const OptionItem& item : capabilities.ServerTypeAllowed)
            combo->addItem(QString::fromStdU16String(item.Name));
        if (combo->count() > 0) combo->setCurrentIndex(0);
    }
    // The layout runs outside the blocker and only when the combo has entries, using entry 0 of
    // ServerTypeTexts for the first combo entry.
    if (combo->count() > 0) ApplyServerTypeLayout(0);
}

void CUINetworkDialog::ApplyLanguage()
{
    QWidget* page = GetWidget();
    if (!page) return;
    // Repainting is paused while the captions change, so the page redraws once at the end.
    page->setUpdatesEnabled(false);
    struct Caption {
        int id;
        const char* key;
        bool keepWhenMissing;
    };
    static constexpr Caption kCaptions[] = {
        {kGroupId, "00000003.0008", false},
        {kServerTypeCaptionId, "00000003.0008.0001", false},
        {kMountpointCaptionId, "00000003.0008.0002", false},
        {kAddressCaptionId, "00000003.0008.0003", false},
        {kPortCaptionId, "00000003.0008.0004", false},
        {kUserCaptionId, "00000003.0008.0005", false},
        {kPasswordCaptionId, "00000003.0008.0006", false},
        {kAgentCaptionId, "00000003.0008.0007", true},
        {kApnCaptionId, "00000003.0008.0010", true},
    };
    for (const Caption& c : kCaptions) {
        bool ok = false;
        const QString text = Translate(c.key, &ok);
        // A caption marked keepWhenMissing keeps its current text when the key has no translation;
        // every other caption takes whatever Translate returned.
        if (ok || !c.keepWhenMissing) SetDlgItemText(c.id, text);
    }
    page->setUpdatesEnabled(true);
}

bool CUINetworkDialog::UpdateData(bool saving)
{
    if (!HasWindow()) return false;
    DataExchange dx{this, saving};
    bool all = true;
    // The &= operator does not short-circuit, so every field is exchanged and gets its caret fix
    // even after one fails; the result is true only when all seven pass.
    all &= ExchangeWithSelectionFix(this, kMountpointId, [&] { return DDX_TextNoBlanks(dx, kMountpointId, mountpoint_, 20); });
    all &= ExchangeWithSelectionFix(this, kAddressId, [&] { return DDX_TextNoBlanks(dx, kAddressId, address_, 50); });
    all &= ExchangeWithSelectionFix(this, kPortId, [&] { return DDX_TextPort(dx, kPortId, port_); });
    all &= ExchangeWithSelectionFix(this, kUserId, [&] { return DDX_TextNoBlanks(dx, kUserId, user_, 15); });
    all &= ExchangeWithSelectionFix(this, kPasswordId, [&] { return DDX_TextNoBlanks(dx, kPasswordId, password_, 10); });
    all &= ExchangeWithSelectionFix(this, kApnId, [&] { return DDX_TextAlnum(dx, kApnId, apn_, 10); });
    all &= ExchangeWithSelectionFix(this, kAgentId, [&] { return DDX_TextNoBlanks(dx, kAgentId, agent_, 30); });
    return all;
}

BOOL CUINetworkDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const unsigned id = LOWORD(wParam);
    const unsigned code = HIWORD(wParam);
    // Change notices of the seven edits run the saving exchange; other commands from these ids
    // fall through to the base class.
    if (code == EN_CHANGE) {
        for (int edit : kEditIds) {
            if (id == static_cast<unsigned>(edit)) {
                OnEditChange();
                return TRUE;
            }
        }
    }
    if (code == CBN_SELCHANGE && id == static_cast<unsigned>(kServerTypeId)) {
        OnSelChangeServerType();
        return TRUE;
    }
    return CUIBaseClassDialog::OnCommand(wParam, lParam);
}

void CUINetworkDialog::OnEditChange() { UpdateData(true); }

void CUINetworkDialog::OnSelChangeServerType()
{
    QComboBox* combo = ServerTypeCombo();
    if (!combo) return;
    // The selected name is matched against ServerTypeTexts, not ServerTypeAllowed; each matching
    // entry applies its layout in turn, so with duplicate names the last one wins.
    const std::u16string name = combo->currentText().toStdU16String();
    const auto& texts = g_DeviceData.Capabilities.ServerTypeTexts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].Name == name) ApplyServerTypeLayout(static_cast<int>(i));
    }
}

void CUINetworkDialog::ApplyServerTypeLayout(int index)
{
    ModelCapabilities& caps = g_DeviceData.Capabilities;
    // A type without a text of its own (the list shorter than the types)
    // leaves the layout as it is.
    if (caps.ServerTypeTexts.empty() || index < 0 || static_cast<std::size_t>(index) >= caps.ServerTypeTexts.size())
        return;
    const std::string& text = caps.ServerTypeTexts[static_cast<std::size_t>(index)].Text;
    std::size_t slot = 0;
    // Each line has the form key : visible : editable, split on colons and trimmed; e.g.
    // "hostPort: true: false" shows the port, moves it into the next slot and disables it.
    TextTokenizer lines(text.data(), static_cast<unsigned>(text.size()), "\n");
    while (lines.HasMoreTokens()) {
        const std::string line = lines.NextToken();
        TextTokenizer parts(line.data(), static_cast<unsigned>(line.size()), ":");
        const std::string key = TrimBlanksAndTabs(parts.NextToken());
        const std::string visible = TrimBlanksAndTabs(parts.NextToken());
        const std::string editable = TrimBlanksAndTabs(parts.NextToken());
        const NetworkField* field = FieldByKey(key);
        // A key that names no field is skipped without using a slot.
        if (!field) continue;
        QWidget* edit = GetDlgItem(field->edit);
        QWidget* caption = GetDlgItem(field->caption);
        // Only the exact text "true" shows a field; anything else, including a missing column,
        // hides it and clears its flag.
        if (visible == "true") {
            if (edit) edit->show();
            if (caption) caption->show();
            if (field->slot == SlotRule::Moves) {
                // Beyond the template's six places a field keeps where it is.
                if (slot < slots_.size()) {
                    if (edit) edit->setGeometry(slots_[slot].edit);
                    if (caption) caption->setGeometry(slots_[slot].caption);
                }
                ++slot;
            } else if (field->slot == SlotRule::CountOnly) {
                ++slot;
            }
            // Only the exact text "false" locks a field; a missing third column leaves it
            // editable.
            const bool locked = editable == "false";
            // The address edit is locked by making it read-only; the other edits are disabled
            // instead.
            if (field->readOnlyLock) {
                if (auto* e = qobject_cast<QLineEdit*>(edit)) e->setReadOnly(locked);
            } else if (edit) {
                edit->setEnabled(!locked);
            }
            caps.NetworkFieldFlags[field->flag] = locked ? 0 : 1;
        } else {
            if (edit) edit->hide();
            if (caption) caption->hide();
            caps.NetworkFieldFlags[field->flag] = 0;
        }
    }
}

void CUINetworkDialog::FillFromRecord(DeviceData& data)
{
    if (!HasWindow()) return;
    const OptionList& types = data.Capabilities.ServerTypeAllowed;
    int found = -1;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Each allowed value is converted by OptionDeviceValue and compared with the record's
        // server type; the first match decides both the layout and the combo entry.
        if (OptionDeviceValue(static_cast<std::uint32_t>(types[i].Value)) == data.Parameters.ServerType) {
            found = static_cast<int>(i);
            break;
        }
    }
    // With no match the layout stays as it was, and the combo below is set to no selection.
    if (found >= 0) ApplyServerTypeLayout(found);
    if (QComboBox* combo = ServerTypeCombo()) {
        const QSignalBlocker block(combo);
        // An index of -1, or one beyond the combo's entries, selects nothing.
        combo->setCurrentIndex(found < combo->count() ? found : -1);
    }
    // Each text set runs the exchanges, so a record text that breaks its
    // field's rule shows the field's last accepted text instead.
    const DeviceParameters& p = data.Parameters;
    const std::pair<int, const std::string*> texts[] = {
        {kMountpointId, &p.Mountpoint}, {kAddressId, &p.ServerAddress}, {kPortId, &p.ServerPort},
        {kUserId, &p.Server_UserID},    {kPasswordId, &p.Server_Psw},   {kApnId, &p.Server_APN},
        {kAgentId, &p.Server_Agent}};
    for (const auto& [id, text] : texts) {
        // Record texts are held in GBK and converted to UTF-16 for the edits.
        if (QLineEdit* edit = Edit(id)) edit->setText(QString::fromStdU16String(FromGbk(*text)));
    }
}

void CUINetworkDialog::StoreToRecord(DeviceData& data)
{
    if (!HasWindow()) return;
    DeviceParameters& p = data.Parameters;
    // With no selection, or a name missing from the allowed list, ServerType in the record stays
    // unchanged.
    if (QComboBox* combo = ServerTypeCombo(); combo && combo->currentIndex() >= 0) {
        unsigned value = 0;
        if (FindOptionValue(data.Capabilities.ServerTypeAllowed, combo->currentText().toStdU16String(), &value))
            p.ServerType = OptionDeviceValue(value);
    }
    const std::pair<int, std::string*> texts[] = {
        {kMountpointId, &p.Mountpoint}, {kAddressId, &p.ServerAddress}, {kPortId, &p.ServerPort},
        {kUserId, &p.Server_UserID},    {kPasswordId, &p.Server_Psw},   {kApnId, &p.Server_APN},
        {kAgentId, &p.Server_Agent}};
    for (const auto& [id, text] : texts) {
        // Each edit's text is converted back to GBK into its record field.
        if (QLineEdit* edit = Edit(id)) *text = ToGbk(edit->text().toStdU16String());
    }
    // The record holds this password now: the log must never show it.
    NoteLogSecret(LogSecret::Held, p.Server_Psw);
}

void CUINetworkDialog::OnCollectRequest()
{
    StoreToRecord(g_DeviceData);
    // The record is stored before the collected event is posted, so the event's handler sees this
    // page's values.
    PostCollectedEvent(m_pController, kNetworkCollected);
}

void CUINetworkDialog::ReloadPage(bool toRecord)
{
    if (toRecord) StoreToRecord(g_DeviceData);
    else FillFromRecord(g_DeviceData);
}

int CUINetworkDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    // Only these five broadcasts are routed back to the page as its own messages, each with the
    // copy its route names; the type is returned unchanged.
    static constexpr EventRoute kRoutes[] = {{kLanguageChanged, EventCopy::Value},
                                             {kReloadPages, EventCopy::Value},
                                             {kCollectRequest, EventCopy::RecordCode},
                                             {kNetworkRead, EventCopy::ReplyFrame},
                                             {kNetworkWritten, EventCopy::ReplyFrame}};
    RouteToSelf(type, value, kRoutes);
    return static_cast<int>(type);
}

LRESULT CUINetworkDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case kNetworkRead:
        // When no reply copy comes back, nothing is parsed and the page is not refilled.
        if (const TextTokenizer* copy =
                ReadReplyOrReport(lParam, kNetworkRead, {"00000006.0001.0028", "00000006.0005.0009"})) {
            // The reply is parsed into the global record first, and the page is then refilled from
            // it, which reapplies the layout for the stored server type.
            ParseReplyCopy(copy, &g_DeviceData, 1);
            FillFromRecord(g_DeviceData);
        }
        break;
    case kNetworkWritten:
        ReportWrite(lParam, 1, kNetworkWritten, {"00000006.0001.0029", "00000006.0010.0011"});
        break;
    default:
        // Every other message goes to the parameter page base class.
        return CUIParameterPage::OnUserMessage(wParam, lParam);
    }
    return 0;
}
