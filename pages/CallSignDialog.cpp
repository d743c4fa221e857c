/*
 * Edits the call-sign text and its sending interval in minutes, both kept in the global device
 * record. UpdateData runs both validating exchanges borrowed from the network page, each wrapped
 * by ExchangeWithSelectionFix, with callSign_ and interval_ holding the last accepted texts. Every
 * text change in either edit runs UpdateData(true), and leaving an empty interval puts 1 there.
 * Broadcasts are routed back as user messages, where read replies refill the page and write
 * replies are reported.
 */
#include "pages/CallSignDialog.h"

#include <QLineEdit>
#include <QWidget>

#include "core/app/TextTokenizer.h"
#include "core/serial/Text.h"
#include "pages/NetworkDialog.h"
#include "pages/PageSupport.h"

namespace {

// The interval: one or two digits, the first not 0, and no more than 30.
bool DDX_TextInterval(CUINetworkDialog::DataExchange& dx, int id, QString& text)
{
    // The pattern takes 1 to 99 (05 and 0 fail), and the 30 limit then refuses values such as 45.
    return CUINetworkDialog::DDX_Validated(dx, id, text, "^[1-9][0-9]{0,1}$", 30);
}


} // namespace

CUICallSign::CUICallSign(CWnd* parent) : CUIParameterPage(kTemplateId, kHtmlId, parent)
{
    SetBackgroundColor(kBackground);
}

CUICallSign::~CUICallSign() = default;

// UpdateData(false) pushes the still-empty last accepted texts into the edits before the page
// registers for broadcasts.
BOOL CUICallSign::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    UpdateData(false);
    RegisterViewer();
    CUIBaseClassDialog::InitPage();
    ApplyLanguage();
    return TRUE;
}

void CUICallSign::ApplyLanguage()
{
    QWidget* page = GetWidget();
    if (!page) return;
    page->setUpdatesEnabled(false);
    // A key the language file lacks leaves the template's caption.
    static constexpr std::pair<int, const char*> kCaptions[] = {{kCallSignCaptionId, "00000003.0008.0008"},
                                                                {kIntervalCaptionId, "00000003.0008.0009"},
                                                                {kGroupId, "00000003.0008.0011"},
                                                                {kUnitCaptionId, "00000006.0008.0001"}};
    for (const auto& [id, key] : kCaptions) {
        bool ok = false;
        const QString text = Translate(key, &ok);
        if (ok) SetDlgItemText(id, text);
    }
    page->setUpdatesEnabled(true);
}

// Both exchanges run even when the first fails, because &= does not short-circuit. The result is
// true only when both pass.
bool CUICallSign::UpdateData(bool saving)
{
    if (!HasWindow()) return false;
    CUINetworkDialog::DataExchange dx{this, saving};
    bool all = CUINetworkDialog::ExchangeWithSelectionFix(
        this, kCallSignId, [&] { return CUINetworkDialog::DDX_TextAlnum(dx, kCallSignId, callSign_, 16); });
    all &= CUINetworkDialog::ExchangeWithSelectionFix(this, kIntervalId,
                                                      [&] { return DDX_TextInterval(dx, kIntervalId, interval_); });
    return all;
}

// Only change and kill-focus notices from the two edits are taken here; all other commands go to
// the base dialog.
BOOL CUICallSign::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const unsigned id = LOWORD(wParam);
    const unsigned code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == static_cast<unsigned>(kCallSignId) || id == static_cast<unsigned>(kIntervalId))) {
        OnEditChange();
        return TRUE;
    }
    if (code == EN_KILLFOCUS && id == static_cast<unsigned>(kIntervalId)) {
        OnKillFocusInterval();
        return TRUE;
    }
    return CUIBaseClassDialog::OnCommand(wParam, lParam);
}

void CUICallSign::OnEditChange() { UpdateData(true); }

// An interval left empty when focus leaves becomes 1, so the record never gets an empty interval
// from here.
void CUICallSign::OnKillFocusInterval()
{
    auto* edit = DlgItem<QLineEdit>(kIntervalId);
    if (edit && edit->text().isEmpty()) edit->setText(QStringLiteral("1"));
}

void CUICallSign::FillFromRecord(DeviceData& data)
{
    if (!HasWindow()) return;
    // Each text set runs the exchanges: a record value that breaks its rule
    // shows the field's last accepted text instead.
    if (auto* edit = DlgItem<QLineEdit>(kCallSignId))
        edit->setText(QString::fromStdU16String(FromGbk(data.Parameters.Server_CallContent)));
    if (auto* edit = DlgItem<QLineEdit>(kIntervalId)) edit->setText(QString::number(data.Parameters.Server_CallInterval));
}

// An interval text that does not parse as a number is stored as 0.
void CUICallSign::StoreToRecord(DeviceData& data)
{
    if (!HasWindow()) return;
    if (auto* edit = DlgItem<QLineEdit>(kCallSignId))
        data.Parameters.Server_CallContent = ToGbk(edit->text().toStdU16String());
    if (auto* edit = DlgItem<QLineEdit>(kIntervalId)) {
        bool ok = false;
        const int minutes = edit->text().toInt(&ok);
        data.Parameters.Server_CallInterval = ok ? minutes : 0;
    }
}

// The page is stored and answered in every case, whatever the edits hold.
void CUICallSign::OnCollectRequest()
{
    StoreToRecord(g_DeviceData);
    PostCollectedEvent(m_pController, kCallSignCollected);
}

void CUICallSign::ReloadPage(bool toRecord)
{
    if (toRecord) StoreToRecord(g_DeviceData);
    else FillFromRecord(g_DeviceData);
}

// Routes five event types back to this page as user messages and hands back the type.
int CUICallSign::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    static constexpr EventRoute kRoutes[] = {{kLanguageChanged, EventCopy::Value},
                                             {kReloadPages, EventCopy::Value},
                                             {kCollectRequest, EventCopy::RecordCode},
                                             {kCallSignRead, EventCopy::ReplyFrame},
                                             {kCallSignWritten, EventCopy::ReplyFrame}};
    RouteToSelf(type, value, kRoutes);
    return static_cast<int>(type);
}

LRESULT CUICallSign::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case kCallSignRead:
        // On success the reply is parsed as kind 1 and shown; on failure ReadReplyOrReport has
        // already reported it.
        if (const TextTokenizer* copy =
                ReadReplyOrReport(lParam, kCallSignRead, {"00000006.0001.0036", "00000006.0005.0010"})) {
            ParseReplyCopy(copy, &g_DeviceData, 1);
            FillFromRecord(g_DeviceData);
        }
        break;
    case kCallSignWritten:
        ReportWrite(lParam, 1, kCallSignWritten, {"00000006.0001.0037", "00000006.0010.0012"});
        break;
    default:
        return CUIParameterPage::OnUserMessage(wParam, lParam);
    }
    return 0;
}
