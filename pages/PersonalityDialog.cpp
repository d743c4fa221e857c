/*
 * Shows and edits the radio's personality settings in combo boxes filled from the capability lists
 * of the global device record: protocol type, link rate, UART rate, power level, transceiver mode,
 * and FEC where kHasFecSetting holds. Broadcasts come back as user messages. A read reply resets
 * these fields, is parsed into the record and refills the controls; a write reply is only
 * reported; and a bandwidth name from the channel event picks a link rate. A protocol change
 * narrows the link rates and posts the chosen rate's name on. Reload and the collection pass move
 * data between the controls and the record.
 */
#include "pages/PersonalityDialog.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QWidget>

#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/Text.h"
#include "device/uitext/UiText.h"
#include "pages/PageSupport.h"

namespace {

// No over-limit line is given, so an answer over the limit shows the unusable line.
const CUIParameterPage::SectionReadLines kReadLines{"00000006.0001.0010", "00000006.0005.0006",
                                                    "00000006.0005.0007"};
const CUIParameterPage::SectionWriteLines kWriteLines{"00000006.0001.0004", "00000006.0010.0009",
                                                      "00000006.0010.0016", "00000006.0010.0020"};


QString Wide(const std::u16string& text) { return QString::fromStdU16String(text); }

// Captions and their language keys (FEC keeps its own caption).
struct CaptionKey {
    int id;
    const char* key;
};
// ApplyLanguage sets each id's text from its key; a caption that is not listed here does not
// follow a language change.
constexpr CaptionKey kCaptionKeys[] = {
    {CUIPersoalityDialog::kGroupBox, "00000002.0004.0001"},
    {CUIPersoalityDialog::kProtocolTypeCaption, "00000002.0004.0001.0001"},
    {CUIPersoalityDialog::kLinkRateCaption, "00000002.0004.0001.0002"},
    {CUIPersoalityDialog::kUartRateCaption, "00000002.0004.0001.0003"},
    {CUIPersoalityDialog::kPowerLevelCaption, "00000002.0004.0001.0004"},
    {CUIPersoalityDialog::kTransceiverModeCaption, "00000002.0004.0001.0005"},
};

}  // namespace

CUIPersoalityDialog::CUIPersoalityDialog(CWnd* parent) : CUIParameterPage(kTemplateId, kHtmlResourceId, parent)
{
    SetBackgroundColor(kBackground);
    // The edition is read once, when the page is built; InitPage uses it later to hide the power
    // and mode controls.
    SetEdition(g_DeviceData.Capabilities.EditionCode);
}

CUIPersoalityDialog::~CUIPersoalityDialog() = default;

QComboBox* CUIPersoalityDialog::Combo(int id) const { return DlgItem<QComboBox>(id); }

BOOL CUIPersoalityDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    if (kHasFecSetting) {
        if (QComboBox* fec = Combo(kFecCombo)) {
            const QSignalBlocker quiet(fec);
            fec->clear();
            // The order matters: ON sits at index 0 and OFF at index 1, and SelectFec and
            // StoreToRecord depend on both the order and the exact text "ON".
            fec->addItems({QStringLiteral("ON"), QStringLiteral("OFF")});
        }
    } else {
        // A build without the FEC setting neither shows nor stores it.
        if (QWidget* w = GetDlgItem(kFecCaption)) w->hide();
        if (QWidget* w = GetDlgItem(kFecCombo)) w->hide();
    }
    RegisterViewer();
    InitPage();
    ApplyLanguage();
    return TRUE;
}

// Selections made here are the program's own: like a list box of the
// platform, they report no selection change (only the operator's picks do).
void CUIPersoalityDialog::FillOptionCombo(int id, const OptionList& list, int editableFlag)
{
    QComboBox* combo = Combo(id);
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const OptionItem& item : list) combo->addItem(Wide(item.Name));
    // An empty list leaves no selection (-1); otherwise the first option is selected.
    combo->setCurrentIndex(list.empty() ? -1 : 0);
    // The combo can be edited only while the capability's editable flag for this field is
    // non-zero.
    combo->setEnabled(g_DeviceData.Capabilities.EditableFlags[editableFlag] != 0);
}

void CUIPersoalityDialog::SelectByValue(int id, const OptionList& list, int value)
{
    QComboBox* combo = Combo(id);
    if (!combo) return;
    // The first option whose device value equals value wins. When nothing matches, or the match
    // lies beyond the combo's items, the selection is cleared, and StoreToRecord then leaves that
    // field of the record as it is.
    int position = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (OptionDeviceValue(static_cast<std::uint32_t>(list[i].Value)) == value) {
            position = static_cast<int>(i);
            break;
        }
    }
    if (position >= combo->count()) position = -1;
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(position);
}

void CUIPersoalityDialog::SelectFec(int pec)
{
    if (!kHasFecSetting) return;
    QComboBox* fec = Combo(kFecCombo);
    if (!fec) return;
    const QSignalBlocker quiet(fec);
    // pec 0 selects OFF (index 1); any other value selects ON (index 0).
    fec->setCurrentIndex(pec == 0 ? 1 : 0);
}

void CUIPersoalityDialog::RefreshLinkRates()
{
    ModelCapabilities& caps = g_DeviceData.Capabilities;
    const QComboBox* protocol = Combo(kProtocolTypeCombo);
    // The current protocol's text is passed in (empty when there is no combo), and caps may
    // change. Its LinkRateAllowed then refills the link-rate combo, which moves the selection back
    // to the first rate.
    SelectLinkRatesForProtocol(caps, protocol ? protocol->currentText().toStdU16String() : std::u16string());
    FillOptionCombo(kLinkRateCombo, caps.LinkRateAllowed, kEditLinkRate);
}

void CUIPersoalityDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    const ModelCapabilities& caps = g_DeviceData.Capabilities;
    FillOptionCombo(kProtocolTypeCombo, caps.ProtocolTypeAllowed, kEditProtocolType);
    FillOptionCombo(kLinkRateCombo, caps.LinkRateAllowed, kEditLinkRate);
    FillOptionCombo(kUartRateCombo, caps.UartRateAllowed, kEditUartRate);
    FillOptionCombo(kPowerLevelCombo, caps.PowerLevelAllowed, kEditPowerLevel);
    FillOptionCombo(kTransceiverModeCombo, caps.TransceiverModeAllowed, kEditTransceiverMode);
    SelectFec(g_DeviceData.Parameters.PEC);
    RefreshLinkRates();
    if (GetEdition() == kEdition4720K) {
        // The 4720K edition hides power level and transceiver mode, both the combos and their
        // captions.
        for (int id : {kPowerLevelCombo, kPowerLevelCaption, kTransceiverModeCombo, kTransceiverModeCaption}) {
            if (QWidget* w = GetDlgItem(id)) w->hide();
        }
    }
}

void CUIPersoalityDialog::ApplyLanguage()
{
    QWidget* page = GetWidget();
    if (!page) return;
    // Repainting is held back while the captions change, so the page redraws only once.
    page->setUpdatesEnabled(false);
    for (const CaptionKey& c : kCaptionKeys) SetDlgItemText(c.id, Translate(c.key));
    page->setUpdatesEnabled(true);
}

void CUIPersoalityDialog::FillFromRecord(DeviceData& record)
{
    const DeviceParameters& p = record.Parameters;
    ModelCapabilities& caps = record.Capabilities;
    SelectByValue(kProtocolTypeCombo, caps.ProtocolTypeAllowed, p.ProtocolType);
    // The link-rate list has to match the record's protocol before the link rate is looked up in
    // it; selecting it first could find no match.
    RefreshLinkRates();
    SelectByValue(kLinkRateCombo, caps.LinkRateAllowed, p.LinkRate);
    SelectByValue(kUartRateCombo, caps.UartRateAllowed, p.UartRate);
    SelectByValue(kPowerLevelCombo, caps.PowerLevelAllowed, p.TxPowerLevel);
    SelectByValue(kTransceiverModeCombo, caps.TransceiverModeAllowed, p.TransceiverMode);
    SelectFec(p.PEC);
}

bool CUIPersoalityDialog::StoreToRecord(DeviceData& record)
{
    DeviceParameters& p = record.Parameters;
    const ModelCapabilities& caps = record.Capabilities;
    // The mask is rebuilt from every protocol listed in the combo, not just the selected one. For
    // example, items whose second numbers are 1 and 4 give a mask of 5. An item whose text is not
    // in ProtocolTypeAllowed adds nothing and cannot become ProtocolType.
    p.ProtocolMask = 0;
    if (const QComboBox* protocol = Combo(kProtocolTypeCombo)) {
        for (int i = 0; i < protocol->count(); ++i) {
            unsigned value = 0;
            if (!FindOptionValue(caps.ProtocolTypeAllowed, protocol->itemText(i).toStdU16String(), &value)) continue;
            p.ProtocolMask |= OptionSecondNumber(value);
            if (i == protocol->currentIndex()) p.ProtocolType = OptionDeviceValue(value);
        }
    }
    struct Field {
        int id;
        const OptionList* list;
        std::int32_t* target;
    };
    const Field fields[] = {
        {kLinkRateCombo, &caps.LinkRateAllowed, &p.LinkRate},
        {kUartRateCombo, &caps.UartRateAllowed, &p.UartRate},
        {kPowerLevelCombo, &caps.PowerLevelAllowed, &p.TxPowerLevel},
        {kTransceiverModeCombo, &caps.TransceiverModeAllowed, &p.TransceiverMode},
    };
    for (const Field& f : fields) {
        const QComboBox* combo = Combo(f.id);
        // A combo with no selection, or whose text is not in its list, keeps the record's value.
        if (!combo || combo->currentIndex() < 0) continue;
        unsigned value = 0;
        if (FindOptionValue(*f.list, combo->currentText().toStdU16String(), &value)) {
            *f.target = OptionDeviceValue(value);
        }
    }
    if (kHasFecSetting) {
        const QComboBox* fec = Combo(kFecCombo);
        // FEC is stored as 1 only when the combo shows exactly "ON"; a missing combo or any other
        // text stores 0. Builds without FEC leave PEC untouched.
        p.PEC = fec && fec->currentText() == QLatin1String("ON") ? 1 : 0;
    }
    return true;
}

void CUIPersoalityDialog::OnCollectRequest()
{
    // The record is filled before the collected event goes out, so whoever receives it finds the
    // page's values already stored.
    StoreToRecord(g_DeviceData);
    PostCollectedEvent(m_pController, kPersonalityCollectedEvent);
}

void CUIPersoalityDialog::OnProtocolChange()
{
    RefreshLinkRates();
    const OptionList& rates = g_DeviceData.Capabilities.LinkRateAllowed;
    // A protocol change resets the record's link rate to the first allowed rate. With no allowed
    // rate, the record keeps its rate and the combo is left without a selection.
    if (!rates.empty()) g_DeviceData.Parameters.LinkRate = OptionDeviceValue(static_cast<std::uint32_t>(rates.front().Value));
    SelectByValue(kLinkRateCombo, rates, g_DeviceData.Parameters.LinkRate);
    PostLinkRateText();
}

void CUIPersoalityDialog::OnLinkRateChange() { PostLinkRateText(); }

void CUIPersoalityDialog::PostLinkRateText()
{
    const QComboBox* rate = Combo(kLinkRateCombo);
    // With no selection an empty name is posted, so the receiver still gets an event.
    const QString name = rate && rate->currentIndex() >= 0 ? rate->currentText() : QString();
    PostTextEvent(m_pController, kPersonalityToChannelEvent, ToGbk(name.toStdU16String()));
}

void CUIPersoalityDialog::SelectLinkRateForBandwidth(const std::string& bandwidthName)
{
    // An empty name changes nothing. Otherwise the option's Text is split at commas and the first
    // token found among the link-rate items is selected; a lone space or tab is skipped. With Text
    // "9600,19200" and only "19200" in the combo, 19200 is selected. With no matching token the
    // selection stays.
    if (bandwidthName.empty()) return;
    QComboBox* rate = Combo(kLinkRateCombo);
    if (!rate) return;
    for (const OptionItem& bandwidth : g_DeviceData.Capabilities.BandWidthAllowed) {
        if (ToGbk(bandwidth.Name) != bandwidthName) continue;
        // Only the first option of that name counts.
        const std::string rates = ToGbk(bandwidth.Text);
        TextTokenizer tokens(rates.data(), static_cast<unsigned>(rates.size()), ",");
        while (tokens.HasMoreTokens()) {
            const std::string token = tokens.NextToken();
            if (token == " " || token == "\t") continue;
            // Matched as the list box of the platform matches an exact item:
            // whole text, case ignored.
            const int position = rate->findText(Wide(FromGbk(token)), Qt::MatchFixedString);
            if (position < 0) continue;
            const QSignalBlocker quiet(rate);
            rate->setCurrentIndex(position);
            return;
        }
        return;
    }
}

void CUIPersoalityDialog::ResetPersonality(DeviceParameters& p)
{
    // These defaults come before a reply is parsed, so a field the reply leaves out does not keep
    // an earlier value: ProtocolType starts at 1, the rest at 0, and PEC only where FEC exists.
    p.ProtocolMask = 0;
    p.TxPowerLevel = 0;
    p.LinkRate = 0;
    p.UartRate = 0;
    p.ProtocolType = 1;
    p.TransceiverMode = 0;
    if (kHasFecSetting) p.PEC = 0;
}

void CUIPersoalityDialog::OnReadReply(const TextTokenizer* copy)
{
    ResetPersonality(g_DeviceData.Parameters);
    ParseReplyCopy(copy, &g_DeviceData, ReplyKind());
    FillFromRecord(g_DeviceData);
}

BOOL CUIPersoalityDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    // Only the operator's picks in the protocol and link-rate combos arrive here, since the
    // program's own selections are blocked.
    if (HIWORD(wParam) == CBN_SELCHANGE) {
        if (id == kProtocolTypeCombo) {
            OnProtocolChange();
            return TRUE;
        }
        if (id == kLinkRateCombo) {
            OnLinkRateChange();
            return TRUE;
        }
    }
    return CUIBaseClassDialog::OnCommand(wParam, lParam);
}

int CUIPersoalityDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    // Each event this page answers needs an entry here. Its copy kind decides what OnUserMessage
    // receives as lParam; an event left out is never posted.
    static constexpr EventRoute kRoutes[] = {{kApplyLanguage, EventCopy::Value},
                                             {kReloadPagesEvent, EventCopy::Value},
                                             {kCollectRequestEvent, EventCopy::RecordCode},
                                             {kPersonalityReadEvent, EventCopy::ReplyFrame},
                                             {kPersonalityWrittenEvent, EventCopy::ReplyFrame},
                                             {kChannelToPersonalityEvent, EventCopy::RecordText}};
    RouteToSelf(type, value, kRoutes);
    // The given type is returned, whether or not a route matched.
    return static_cast<int>(type);
}

LRESULT CUIPersoalityDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    // Copies (replies, texts) belong to the message and are freed after
    // this handler.
    switch (wParam) {
    case kPersonalityReadEvent:
        // A null result means the reason has already been shown; only a copied reply is parsed.
        if (const TextTokenizer* copy = ReadReplyOrReport(lParam, kPersonalityReadEvent, kReadLines))
            OnReadReply(copy);
        return 0;
    case kPersonalityWrittenEvent:
        ReportWrite(lParam, ReplyKind(), kPersonalityWrittenEvent, kWriteLines);
        return 0;
    case kChannelToPersonalityEvent:
        // lParam 0 means the event record had no text.
        if (lParam) SelectLinkRateForBandwidth(*reinterpret_cast<const std::string*>(lParam));
        return 0;
    default:
        return CUIParameterPage::OnUserMessage(wParam, lParam);
    }
}

void CUIPersoalityDialog::ReloadPage(bool toRecord)
{
    if (toRecord) StoreToRecord(g_DeviceData);
    else FillFromRecord(g_DeviceData);
}
