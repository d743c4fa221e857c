/*
 * Runs the 4730P power tab: the two voltage edits are checked on each typed change, normalised
 * when the focus leaves them, and copied between page and the global record by FillFromRecord and
 * StoreToRecord. The calibration switch sends one script through the controller with a
 * CalibrationUnit whose relay posts events 26 and 25 back to the page's window. OnUserMessage then
 * confirms the switch and calls EndCalibration, which frees the operation gate and re-enables the
 * switch. The request number, the in-flight flag and the gate ticket tie each reply to the press
 * that started it.
 */
#include "pages/PowerManagerDialog.h"

#include <QLineEdit>
#include <QWidget>

#include "Application/mfc/core/stand-in/TypingCheck.h"
#include "core/affair/CCommitAffair.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/Text.h"
#include "device/record/DeviceData.h"
#include "device/uitext/UiText.h"
#include "pages/CommandOutcome.h"
#include "pages/OperationUnit.h"
#include "pages/PageSupport.h"
#include "pages/RadioOperationGate.h"

// One or two digits, then an optional point and up to two more digits: "9" and "12.5" match,
// "12.345" and an empty text do not.
const char* const CUIPowerManagerDialog::kVoltagePattern = "^[0-9]{1,2}([\\.]?[0-9]{0,2})$";

namespace {

// Status-line keys: one for a refused collection, the read and write line pairs handed to
// ReadReplyOrReport and ReportWrite, and one for a failed calibration.
constexpr char kCollectRefused[] = "00000006.0001.0027";
const CUIParameterPage::SectionReadLines kReadLines{"00000006.0001.0026", "00000006.0005.0008"};
const CUIParameterPage::SectionWriteLines kWriteLines{"00000006.0001.0025", "00000006.0010.0010"};
constexpr char kCalibrationFailed[] = "00000006.0004.0002";

// The bounds of both voltages, inclusive, compared as texts.
const QString kHighestVoltage = QStringLiteral("16.0");
// The leading zero matters for the text comparison: against the normalised "09.5", "9.0" would
// compare greater, while "09.0" compares lower.
const QString kLowestVoltage = QStringLiteral("09.0");

// The unit of work that runs the calibration command. Its results go to the
// page's window only; they travel through a relay the unit owns, not through
// the page object itself, so a page closed while the radio is still being
// asked is never touched from the unit's thread (what is posted to a window
// that is gone is dropped and freed). As it goes, whatever its command
// reported, the unit tells the page which request it carried.
class CalibrationUnit final : public OperationUnit<char> {
public:
    // The relay holds only the window handle, so what it posts names the page's window and not the
    // page object.
    CalibrationUnit(HWND page, unsigned request)
        : OperationUnit<char>(CUIPowerManagerDialog::kCalibrationFinishedEvent, page,
                              CUIPowerManagerDialog::kCalibrationUnitEnded, request, &relay_),
          relay_(page)
    {
    }

private:
    class Relay final : public CallBackViewer {
    public:
        explicit Relay(HWND page) : page_(page) {}
        int OnBroadcast(BroadcastType type, BroadcastValue value) override
        {
            if (type == CUIPowerManagerDialog::kCalibrationWrittenEvent) {
                // A frame that cannot be copied is still posted, with 0 as its payload. The page
                // then finds no reply and leaves the request unconfirmed.
                if (auto copy = CopyReplyFrame(value)) PostUserCallback(page_, type, std::move(copy));
                else ::PostMessage(page_, WM_USER_CALLBACK, type, 0);
            } else if (type == CUIPowerManagerDialog::kCalibrationFinishedEvent) {
                ::PostMessage(page_, WM_USER_CALLBACK, type, static_cast<LPARAM>(value));
            }
            return static_cast<int>(type);
        }

    private:
        HWND page_;
    };

    Relay relay_;
};

}  // namespace

CUIPowerManagerDialog::CUIPowerManagerDialog(CWnd* parent) : CUIParameterPage(kTemplateId, kHtmlResourceId, parent)
{
    SetBackgroundColor(kBackground);
}

CUIPowerManagerDialog::~CUIPowerManagerDialog() = default;

QLineEdit* CUIPowerManagerDialog::Edit(int id) const { return DlgItem<QLineEdit>(id); }

BOOL CUIPowerManagerDialog::OnInitDialog()
{
    // The button is subclassed before InitPage, which enables or hides it only when it has a
    // window.
    CUIBaseClassDialog::OnInitDialog();
    // Data exchange: the button to its object, the edits to the texts last
    // accepted (empty at first).
    calibrationButton_.SubclassDlgItem(kCalibrationButton, this);
    // Seeding the edits from the last accepted texts keeps them in step with what the typing check
    // compares against.
    if (QLineEdit* e = Edit(kLowVoltageAlarmEdit)) e->setText(lastAlarmText_);
    if (QLineEdit* e = Edit(kSendingVoltageEdit)) e->setText(lastSendingText_);
    RegisterViewer();
    InitPage();
    PostApplyLanguage();
    return TRUE;
}

void CUIPowerManagerDialog::RegisterViewer() { CUIBaseClassDialog::RegisterViewer(); }

void CUIPowerManagerDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    calibrationButton_.SetActive(0);
    // Each control is enabled only when the record's capability flag for its field is nonzero.
    const unsigned char* flags = g_DeviceData.Capabilities.EditableFlags;
    if (QWidget* e = GetDlgItem(kLowVoltageAlarmEdit)) e->setEnabled(flags[kEditLowVoltageAlarm] != 0);
    if (QWidget* e = GetDlgItem(kSendingVoltageEdit)) e->setEnabled(flags[kEditWirelessTransVoltage] != 0);
    const bool calibration = flags[kEditInputVoltageCalibration] != 0;
    if (calibrationButton_.HasWindow()) {
        calibrationButton_.EnableWindow(calibration ? TRUE : FALSE);
        calibrationButton_.ShowWindow(calibration ? SW_SHOW : SW_HIDE);
    }
    if (QWidget* caption = GetDlgItem(kCalibrationCaption)) caption->setVisible(calibration);
}

void CUIPowerManagerDialog::ApplyLanguage()
{
    QWidget* page = GetWidget();
    if (!page) return;
    // Repaints stay off while the four captions change, so the page redraws once.
    page->setUpdatesEnabled(false);
    SetDlgItemText(kVoltageGroup, Translate("00000003.0007.0001"));
    SetDlgItemText(kLowVoltageAlarmCaption, Translate("00000003.0007.0002"));
    SetDlgItemText(kSendingVoltageCaption, Translate("00000003.0007.0003"));
    SetDlgItemText(kCalibrationCaption, Translate("00000003.0007.0004"));
    page->setUpdatesEnabled(true);
}

BOOL CUIPowerManagerDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = static_cast<int>(LOWORD(wParam));
    const UINT code = HIWORD(wParam);
    if (id == kLowVoltageAlarmEdit || id == kSendingVoltageEdit) {
        // Each edit keeps its own last accepted text, which the check restores when a change
        // breaks the pattern.
        QString& last = id == kLowVoltageAlarmEdit ? lastAlarmText_ : lastSendingText_;
        if (code == EN_CHANGE) {
            CheckVoltageText(Edit(id), last);
            return TRUE;
        }
        if (code == EN_KILLFOCUS) {
            NormalizeVoltageText(Edit(id));
            return TRUE;
        }
    } else if (id == kCalibrationButton && code == BN_CLICKED) {
        OnButtonCalibrate();
        return TRUE;
    }
    return CUIBaseClassDialog::OnCommand(wParam, lParam);
}

void CUIPowerManagerDialog::CheckVoltageText(QLineEdit* edit, QString& lastAccepted)
{
    // Built once and shared by both edits.
    static const TypingCheck check(kVoltagePattern);
    check.Check(edit, lastAccepted);
}

void CUIPowerManagerDialog::NormalizeVoltageText(QLineEdit* edit)
{
    if (!edit) return;
    std::u16string text = edit->text().toStdU16String();
    NormalizeDecimalTextW(text, 4, 1);
    edit->setText(QString::fromStdU16String(text));
}

void CUIPowerManagerDialog::FillFromRecord(DeviceData& record)
{
    // The record holds GBK text, which is converted to UTF-16 for the edit.
    if (QLineEdit* e = Edit(kLowVoltageAlarmEdit)) e->setText(QString::fromStdU16String(FromGbk(record.Parameters.LowVoltageAlarm)));
    if (QLineEdit* e = Edit(kSendingVoltageEdit)) e->setText(QString::fromStdU16String(FromGbk(record.Parameters.WirelessTransVoltage)));
}

bool CUIPowerManagerDialog::StoreToRecord(DeviceData& record)
{
    const QLineEdit* alarmEdit = Edit(kLowVoltageAlarmEdit);
    const QLineEdit* sendingEdit = Edit(kSendingVoltageEdit);
    if (!alarmEdit || !sendingEdit) return false;
    const QString a = alarmEdit->text();
    const QString b = sendingEdit->text();
    // Compared as texts, code unit by code unit: the edits hold normalised
    // texts (two digits, a point, one digit) once the focus has left them.
    auto compare = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive); };
    // The alarm must be strictly higher. For example, an alarm of "12.0" over a sending voltage of
    // "10.5" passes, and both lie within the bounds; "16.5" fails because it compares above
    // "16.0".
    if (compare(a, b) <= 0) return false;
    if (compare(a, kHighestVoltage) > 0 || compare(a, kLowestVoltage) < 0) return false;
    if (compare(b, kHighestVoltage) > 0 || compare(b, kLowestVoltage) < 0) return false;
    record.Parameters.LowVoltageAlarm = ToGbk(a.toStdU16String());
    record.Parameters.WirelessTransVoltage = ToGbk(b.toStdU16String());
    return true;
}

void CUIPowerManagerDialog::OnCollectRequest()
{
    // Without a valid page no event 24 is posted, so the collection stops here with a status line.
    if (StoreToRecord(g_DeviceData)) PostCollectedEvent(m_pController, kPowerCollectedEvent);
    else ShowInfo(kCollectRefused, 0, 2);
}

std::string CUIPowerManagerDialog::CalibrationScript(int value)
{
    std::string script = "OnWriteInputVoltageCal";
    script += "\x04\x04";
    script += "OnCalibrateInputVoltage";
    script += "\x17\x17";
    script += std::to_string(value);
    script += "\x04\x04";
    script += std::to_string(kCalibrationWrittenEvent);
    return script;
}

void CUIPowerManagerDialog::OnButtonCalibrate()
{
    if (!m_pController || m_pController->IsConnected() == 0) return;
    if (calibrating_) return;  // one request at a time; the switch is disabled meanwhile
    if (gate_ && RefuseWhileBusy(*this, *gate_, "CUIPowerManagerDialog::OnButtonCalibrate")) return;
    // A page with no gate keeps ticket 0.
    gateTicket_ = gate_ ? gate_->Begin(IRadioOperationGate::kCalibration) : 0;
    // Zero is skipped on wrap-around so that no live request is ever numbered 0.
    if (++request_ == 0) ++request_;
    calibrating_ = true;
    confirmed_ = false;
    // The request asks for the opposite of the current state: 0 asks for 1, and any nonzero state
    // asks for 0.
    requested_ = calibration_ == 0 ? 1 : 0;
    calibrationButton_.EnableWindow(FALSE);
    std::string script = CalibrationScript(requested_);
    char* text = script.data();
    auto* unit = new CalibrationUnit(m_hWnd, request_);
    // The controller copies the script; a unit it did not commit is still ours.
    if (m_pController->Execute(&text, unit, false) == 0) {
        delete unit;
        EndCalibration(false);
    }
}

void CUIPowerManagerDialog::EndCalibration(bool confirmed, std::intptr_t outcome)
{
    // Both the finishing event and the unit's end can arrive for one request. The flag makes the
    // second call do nothing.
    if (!calibrating_) return;
    calibrating_ = false;
    if (gate_) gate_->End(gateTicket_);
    gateTicket_ = 0;
    // The switch takes clicks again only when the record allows calibration.
    if (g_DeviceData.Capabilities.EditableFlags[kEditInputVoltageCalibration] != 0) calibrationButton_.EnableWindow(TRUE);
    // A confirmed request ends without any status line.
    if (confirmed) return;
    // A request cut by a closed link or a lost one says so, as a read does.
    if (const char* key = LinkOutcomeKey(outcome)) {
        Log("Pelorn", "CUIPowerManagerDialog::EndCalibration(the link was closed or lost under the calibration request)");
        ShowInfo(key, kCalibrationWrittenEvent, 2);
        return;
    }
    Log("Pelorn", "CUIPowerManagerDialog::EndCalibration(the calibration request failed or the radio did not confirm it)");
    ShowInfo(kCalibrationFailed, kCalibrationWrittenEvent, 2);
}

void CUIPowerManagerDialog::SetCalibrationActive(int state)
{
    calibration_ = state;
    calibrationButton_.SetActive(state != 0);
}

int CUIPowerManagerDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    // Replies 22, 23 and 26 are copied as frames, a collection request carries the record code,
    // and the other events carry only their value.
    static constexpr EventRoute kRoutes[] = {{kApplyLanguage, EventCopy::Value},
                                             {kReloadPagesEvent, EventCopy::Value},
                                             {kCalibrationFinishedEvent, EventCopy::Value},
                                             {kCollectRequestEvent, EventCopy::RecordCode},
                                             {kPowerReadEvent, EventCopy::ReplyFrame},
                                             {kPowerWrittenEvent, EventCopy::ReplyFrame},
                                             {kCalibrationWrittenEvent, EventCopy::ReplyFrame}};
    RouteToSelf(type, value, kRoutes);
    return static_cast<int>(type);
}

LRESULT CUIPowerManagerDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    // A copied reply (22, 23, 26) belongs to the message and is freed after
    // this handler.
    const TextTokenizer* copy = CopiedReply(lParam);
    switch (wParam) {
    case kPowerReadEvent:
        // The record is parsed and shown only when the read is accepted; otherwise that call
        // reports the read on its own lines.
        if (ReadReplyOrReport(lParam, kPowerReadEvent, kReadLines)) {
            ParseReplyCopy(copy, &g_DeviceData, 1);
            FillFromRecord(g_DeviceData);
        }
        return 0;
    case kPowerWrittenEvent:
        ReportWrite(lParam, 1, kPowerWrittenEvent, kWriteLines);
        return 0;
    case kCalibrationWrittenEvent:
        // The switch shows what the radio confirmed: the value this request
        // asked for.
        if (calibrating_ && copy && ParseReplyCopy(copy, nullptr, 1) != 0) {
            confirmed_ = true;
            SetCalibrationActive(requested_);
        }
        return 0;
    case kCalibrationFinishedEvent:
        // Only a confirmed reply together with finish value 1 ends quietly. A finish value of 1
        // without confirmation reports a failed calibration, and other values may be reported as a
        // closed or lost link.
        EndCalibration(confirmed_ && static_cast<std::intptr_t>(lParam) == 1, static_cast<std::intptr_t>(lParam));
        return 0;
    case kCalibrationUnitEnded:
        // Its end came without the finishing event.
        if (static_cast<unsigned>(lParam) == request_) EndCalibration(false);
        return 0;
    default:
        return CUIParameterPage::OnUserMessage(wParam, lParam);
    }
}

void CUIPowerManagerDialog::ReloadPage(bool toRecord)
{
    // When reloading into the record, a refused store leaves the record unchanged and nothing is
    // reported.
    if (toRecord) StoreToRecord(g_DeviceData);
    else FillFromRecord(g_DeviceData);
}
