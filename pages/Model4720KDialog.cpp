/*
 * Dialog for one terminal model that shows three parameter pages as tabs and runs connect,
 * disconnect, read, write, import and export. Every radio action except the first half of a write
 * passes RefuseWhileBusy, shows an in-progress line, begins an operation on the host's gate and
 * asks for the link. OnLinkResult then submits that action's script, and the outcome event, posted
 * back through OnBroadcast to OnUserMessage, shows the end line and ends the operation. A write
 * first collects the pages' answers, counted down in OnCollected. pendingAction_, awaitingLink_,
 * requestClosesLink_ and the gate's ticket are shared by all these steps, and FailRunningAction
 * and OnUnitEnded use them to end only the current operation.
 */
#include "pages/Model4720KDialog.h"

#include <QComboBox>
#include <QWidget>

#include "Application/mfc/core/UiHelpers.h"
#include "core/affair/IThreadAffair.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/IController.h"
#include "core/serial/DeviceUnit.h"
#include "core/serial/Log.h"
#include "device/record/DeviceData.h"
#include "pages/CommandOutcome.h"
#include "pages/ModelScripts.h"
#include "pages/OperationUnit.h"
#include "pages/PageSupport.h"
#include "pages/ParameterImportExport.h"
#include "pages/ScriptSubmission.h"
#include "pages/SerialDialog.h"
#include "store/message/IMessage.h"

namespace {

using linestate::kFailed;
using linestate::kInProgress;
using linestate::kSucceeded;

const char* const kEntering = "00000006.0001.0033";
const char* const kEntered = "00000006.0001.0023";
const char* const kEnterFailed = "00000006.0001.0031";
const char* const kLeaving = "00000006.0001.0034";
const char* const kLeft = "00000006.0001.0030";
const char* const kLeaveFailed = "00000006.0001.0032";
// The terminal sent lines that no command asked for: its answers are in doubt.
const char* const kReadInDoubt = "00000006.0006.0001";
const char* const kWriteInDoubt = "00000006.0006.0002";

}  // namespace

CUI4720KDialog::CUI4720KDialog(CWnd* parent)
    : CUIBaseClassDialog(kTemplateId, kHtmlResourceId, parent)
{
    SetBackgroundColor(kBackground);
    // The edition comes from the device record at construction time.
    SetEdition(g_DeviceData.Capabilities.EditionCode);
    const struct {
        ParameterPageKind kind;
        const char* titleKey;
    } kinds[] = {
        {ParameterPageKind::BaseInfo, "00000002.0002"},
        {ParameterPageKind::Channel, "00000002.0003"},
        {ParameterPageKind::Personality, "00000002.0004"},
    };
    // Pages are only registered here, in tab order with their title keys; InitPage builds their
    // tabs.
    for (const auto& k : kinds) host_.Add(k.kind, k.titleKey);
}

CUI4720KDialog::~CUI4720KDialog()
{
    // The pages are closed before the window is destroyed and released only after it has gone.
    host_.ClosePages();
    if (HasWindow()) DestroyWindow();
    host_.ReleasePages();
}

QComboBox* CUI4720KDialog::PortCombo() const { return DlgItem<QComboBox>(kPortCombo); }
QComboBox* CUI4720KDialog::BaudCombo() const { return DlgItem<QComboBox>(kBaudCombo); }

BOOL CUI4720KDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    // The tab control is bound to its dialog item before InitPage builds the tabs into it.
    host_.TabControl()->SubclassDlgItem(kTabControl, this);
    RegisterViewer();
    InitPage();
    PostApplyLanguage();
    return TRUE;
}

void CUI4720KDialog::RegisterViewer() { CUIBaseClassDialog::RegisterViewer(); }

void CUI4720KDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    host_.CreateTabs("CUI4720KDialog::InitPage(a parameter page could not be built)");

    // The link settings the controller holds choose the boxes' entries, or
    // before the first link of this run those the last connect kept (the
    // controller's default "COM" names no device here: without them the
    // first listed port, or an empty box when none is listed).
    CUISerialDialog::FillLinkBoxes(m_pController, PortCombo(), BaudCombo());
}

void CUI4720KDialog::ApplyLanguage()
{
    QWidget* w = GetWidget();
    const bool updates = w && w->updatesEnabled();
    // Repainting is held off while every caption changes and is then put back as it was, followed
    // by one repaint; without a widget the texts are still set.
    if (w) w->setUpdatesEnabled(false);
    const struct {
        int id;
        const char* key;
    } buttons[] = {{kConnectButton, "00000001.0001.0001"}, {kDisconnectButton, "00000001.0001.0007"},
                   {kReadButton, "00000001.0001.0002"},    {kWriteButton, "00000001.0001.0004"},
                   {kImportButton, "00000001.0001.0005"},  {kExportButton, "00000001.0001.0006"}};
    for (const auto& b : buttons) SetDlgItemText(b.id, Translate(b.key));
    host_.ApplyTitles([this](const char* key) { return Translate(key); });
    if (w) {
        w->setUpdatesEnabled(updates);
        w->update();
    }
}

BOOL CUI4720KDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low 16 bits carry the control id; ids not listed go to the base class.
    switch (static_cast<int>(wParam & 0xFFFF)) {
    case kConnectButton: OnButtonConnect(); return TRUE;
    case kDisconnectButton: OnButtonDisconnect(); return TRUE;
    case kReadButton: OnButtonRead(); return TRUE;
    case kWriteButton: OnButtonWrite(); return TRUE;
    case kImportButton: OnButtonImport(); return TRUE;
    case kExportButton: OnButtonExport(); return TRUE;
    default: return CUIBaseClassDialog::OnCommand(wParam, lParam);
    }
}

void CUI4720KDialog::OnClose()
{
    // Base information, channel, personality.
    host_.SendCloseToPages();
    CUIBaseClassDialog::OnClose();
}

int CUI4720KDialog::OpenLink()
{
    QComboBox* port = PortCombo();
    QComboBox* baud = BaudCombo();
    // The port is a path (native text) and goes whole: a path cut short
    // could name another device. The link request refuses one it cannot hold.
    const std::string portText = port ? port->currentText().toStdString() : std::string();
    // The baud text is cut to 31 characters, unlike the port.
    const std::string baudText = baud ? baud->currentText().left(31).toStdString() : std::string();
    CUISerialDialog request;
    const RadioOperationGate& operation = host_.Operation();
    // While the link is awaited and an operation is busy, the request carries this window and the
    // gate's ticket; otherwise it goes without them.
    if (awaitingLink_ && operation.Busy()) {
        return request.RequestConnect(portText, baudText, GetSafeHwnd(), operation.Ticket());
    }
    return request.RequestConnect(portText, baudText);
}

void CUI4720KDialog::BeginLinkedAction(PendingAction action, RadioOperationGate::Kind kind)
{
    // The action, the gate and awaitingLink_ are set before the link request, because a refused
    // request (0) runs FailRunningAction at once, which reads them and ends the gate's ticket.
    pendingAction_ = action;
    host_.Operation().Begin(kind);
    awaitingLink_ = true;
    requestClosesLink_ = false;
    if (OpenLink() == 0) FailRunningAction();
}

void CUI4720KDialog::FailRunningAction()
{
    switch (pendingAction_) {
    case kConnect: ShowInfo(kEnterFailed, kEnterConfigEvent, kFailed); break;
    case kDisconnect: ShowInfo(kLeaveFailed, kQuitConfigEvent, kFailed); break;
    case kRead:
        ShowInfo(StatusKeyReadFailed(), modelscripts::kReadFinished, kFailed);
        // While the link is still awaited, no read went out, so no unread-pages line is shown.
        if (!awaitingLink_) ShowPagesNotRead();  // its script went out
        break;
    case kWrite: ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed); break;
    default: break;
    }
    // Cleared before the gate ends, so later link results for this request start nothing.
    awaitingLink_ = false;
    RadioOperationGate& operation = host_.Operation();
    operation.End(operation.Ticket());
}

void CUI4720KDialog::ShowPagesNotRead()
{
    ShowUnreadPages(*this, host_, [this](const char* key) { return Translate(key); });
}

void CUI4720KDialog::OnButtonConnect()
{
    if (RefuseWhileBusy(*this, host_.Operation(), "CUI4720KDialog::OnButtonConnect")) return;
    ShowInfo(kEntering, kEnterConfigEvent, kInProgress);
    BeginLinkedAction(kConnect, RadioOperationGate::kEnterConfig);
}

void CUI4720KDialog::OnButtonDisconnect()
{
    if (RefuseWhileBusy(*this, host_.Operation(), "CUI4720KDialog::OnButtonDisconnect")) return;
    ShowInfo(kLeaving, kQuitConfigEvent, kInProgress);
    BeginLinkedAction(kDisconnect, RadioOperationGate::kQuitConfig);
}

void CUI4720KDialog::OnButtonRead()
{
    if (RefuseWhileBusy(*this, host_.Operation(), "CUI4720KDialog::OnButtonRead")) return;
    ShowInfo(StatusKeyReading(), modelscripts::kReadFinished, kInProgress);
    BeginLinkedAction(kRead, RadioOperationGate::kRead);
}

void CUI4720KDialog::OnButtonWrite()
{
    if (RefuseWhileBusy(*this, host_.Operation(), "CUI4720KDialog::OnButtonWrite")) return;
    // Personality, channel list and base information each answer once.
    pendingAnswers_ = host_.OpenPageCount();
    if (m_pController) m_pController->PostBroadcast(new CBRCAST(kCollectRequestEvent, 1));
}

void CUI4720KDialog::OnButtonImport()
{
    RunAsFileOperation(*this, host_.Operation(), "CUI4720KDialog::OnButtonImport",
                       [this] { RunParameterImport(*this, m_pController, ParameterFileVariant::Terminal); });
}

void CUI4720KDialog::OnButtonExport()
{
    RunAsFileOperation(*this, host_.Operation(), "CUI4720KDialog::OnButtonExport",
                       [this] { RunParameterExport(*this, m_pController, ParameterFileVariant::Terminal); });
}

void CUI4720KDialog::EnterConfigMode()
{
    if (SubmitScript(m_pController, modelscripts::TerminalEnterConfigMode(), modelscripts::kEnterConfigMode,
                     GetSafeHwnd(), host_.Operation().Ticket()) == 0) {
        FailRunningAction();
    }
}

void CUI4720KDialog::QuitConfigMode()
{
    if (SubmitScript(m_pController, modelscripts::TerminalQuitConfigMode(), modelscripts::kQuitConfigMode,
                     GetSafeHwnd(), host_.Operation().Ticket()) == 0) {
        FailRunningAction();
    }
}

void CUI4720KDialog::SendReadScript()
{
    host_.BeginRead(modelscripts::TerminalReadSections());
    if (SubmitScript(m_pController, modelscripts::TerminalReadAll(), modelscripts::kReadFinished, GetSafeHwnd(),
                     host_.Operation().Ticket()) == 0) {
        FailRunningAction();
    }
}

void CUI4720KDialog::SendWriteScript()
{
    RadioOperationGate& operation = host_.Operation();
    if (!SubmitWriteScript(*this, m_pController, [] { return modelscripts::TerminalWriteAll(g_DeviceData.Parameters); },
                           "CUI4720KDialog::SendWriteScript(a text holds a separator byte; nothing written)",
                           operation.Ticket())) {
        operation.End(operation.Ticket());  // the failure line is shown
    }
}

void CUI4720KDialog::OnCollected(int code)
{
    // A zero code is ignored and does not count down; with three open pages, the third non-zero
    // answer brings the count to 0 and starts the write.
    if (code == 0) return;
    if (--pendingAnswers_ == 0) {
        // Something may have started while the pages were answering.
        if (RefuseWhileBusy(*this, host_.Operation(), "CUI4720KDialog::OnCollected")) return;
        // A refused link request would otherwise leave the operator without
        // any word on the write.
        BeginLinkedAction(kWrite, RadioOperationGate::kWrite);
    }
}

void CUI4720KDialog::OnLinkResult(std::intptr_t value)
{
    // Only the running action's own request is answered here; a link that
    // opens for nobody starts nothing.
    if (!awaitingLink_) return;
    // 1 means the link opened: awaitingLink_ is cleared first so a repeated result cannot send the
    // step twice, the link is remembered, and the pending action's step goes out.
    if (value == 1) {
        awaitingLink_ = false;
        CUISerialDialog::RememberLink(m_pController);
        switch (pendingAction_) {
        case kConnect: EnterConfigMode(); break;
        case kDisconnect: QuitConfigMode(); break;
        case kRead: SendReadScript(); break;
        case kWrite: SendWriteScript(); break;
        default: break;
        }
    } else if (value == 2) {
        // 2 only marks that the request is closing a link that was open; the 0 that follows is
        // then taken as the failure.
        requestClosesLink_ = true;
    } else if (value == -1 || (value == 0 && requestClosesLink_)) {
        // Not opened (the port and why go before the action's line), or a
        // link that was still open has been closed by the request instead
        // (2 comes first, then 0).
        if (value == -1) ShowInfo(CUISerialDialog::OpenFailureLine(m_pController).c_str(), CUISerialDialog::kFailureLine, kFailed);
        FailRunningAction();
    }
}

void CUI4720KDialog::OnUnitEnded(WPARAM which, unsigned ticket)
{
    if (ticket != host_.Operation().Ticket()) return;  // its outcome came and ended it
    // The link request's unit matters while the link is awaited, the
    // script's afterwards.
    if ((which == kLinkUnitEnded) != awaitingLink_) return;
    // The log names which unit ended early before the action is failed like any refused step.
    Log("Pelorn", which == kLinkUnitEnded ? "CUI4720KDialog::OnUnitEnded(the link request ended without opening the link)"
                                          : "CUI4720KDialog::OnUnitEnded(the command ended without reporting its outcome)");
    FailRunningAction();
}

int CUI4720KDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    switch (type) {
    case kLinkResultEvent:
    case kLanguageChangedEvent:
    case kReadFinishedEvent:
    case kWriteFinishedEvent:
    case kEnterConfigEvent:
    case kQuitConfigEvent:
        // These events are posted with their raw value; the collection and menu events below carry
        // EventRecordCode(value) instead.
        PostToSelf(type, static_cast<LPARAM>(value));
        break;
    // The pages' answers to the collection pass, and the menu's commands.
    case 15: case 16: case 17: case 24: case 29:
    case kMenuCommandEvent:
        PostToSelf(type, EventRecordCode(value));
        break;
    default:
        // Which pages a read filled: noted in order, before its outcome.
        if (ModelPageHost::IsReadSection(type))
            PostToSelf(ModelPageHost::kReadSectionMessage,
                       ModelPageHost::ReadSectionNote(type, !IsSectionReason(value)));
        break;
    }
    // The event type is returned for every event, forwarded or not.
    return static_cast<int>(type);
}

LRESULT CUI4720KDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    // Page shown or hidden messages go to the base class unchanged.
    if (wParam == kPageShownOrHidden) return CUIBaseClassDialog::OnUserMessage(wParam, lParam);
    const std::intptr_t value = static_cast<std::intptr_t>(lParam);
    switch (wParam) {
    case kLinkResultEvent:
        OnLinkResult(value);
        break;
    case kLanguageChangedEvent:
        ApplyLanguage();
        break;
    case kReadFinishedEvent:
        // A read in doubt gets its own line; any value other than 1 also lists the unread pages,
        // and the read operation then ends by kind.
        if (value == SignedValue(kSectionAnswerInDoubt)) ShowInfo(kReadInDoubt, modelscripts::kReadFinished, kFailed);
        else ShowReadOutcome(*this, value);
        if (value != 1) ShowPagesNotRead();
        EndOperationOf(host_.Operation(), RadioOperationGate::kRead);
        break;
    case ModelPageHost::kReadSectionMessage:
        host_.NoteReadSection(lParam);
        break;
    case kWriteFinishedEvent:
        if (value == SignedValue(kSectionAnswerInDoubt)) ShowInfo(kWriteInDoubt, modelscripts::kWriteFinished, kFailed);
        else ShowWriteOutcome(*this, value);
        EndOperationOf(host_.Operation(), RadioOperationGate::kWrite);
        break;
    case kEnterConfigEvent:
        // -1 is shown as the same failure as 0; link endings get their own line, and any other
        // value shows nothing before the operation ends.
        if (value == 1) ShowInfo(kEntered, kEnterConfigEvent, kSucceeded);
        else if (value == 0 || value == -1) ShowInfo(kEnterFailed, kEnterConfigEvent, kFailed);
        else if (const char* key = LinkOutcomeKey(value)) ShowInfo(key, kEnterConfigEvent, kFailed);
        EndOperationOf(host_.Operation(), RadioOperationGate::kEnterConfig);
        break;
    case kQuitConfigEvent:
        if (value == 1) ShowInfo(kLeft, kQuitConfigEvent, kSucceeded);
        else if (value == 0 || value == -1) ShowInfo(kLeaveFailed, kQuitConfigEvent, kFailed);
        else if (const char* key = LinkOutcomeKey(value)) ShowInfo(key, kQuitConfigEvent, kFailed);
        EndOperationOf(host_.Operation(), RadioOperationGate::kQuitConfig);
        break;
    case kScriptUnitEnded:
    case kLinkUnitEnded:
        OnUnitEnded(wParam, static_cast<unsigned>(lParam));
        break;
    case 15: case 16: case 17: case 24: case 29:
        // Each page's collection answer goes to the countdown that starts a write.
        OnCollected(static_cast<int>(value));
        break;
    case kMenuCommandEvent:
        // Menu values 1 to 6 call the same handlers as the buttons, so they pass the same busy
        // checks; any other value does nothing.
        switch (value) {
        case 1: OnButtonImport(); break;
        case 2: OnButtonExport(); break;
        case 3: OnButtonConnect(); break;
        case 4: OnButtonDisconnect(); break;
        case 5: OnButtonRead(); break;
        case 6: OnButtonWrite(); break;
        default: break;
        }
        break;
    default:
        break;
    }
    // Every message other than page shown or hidden answers 0.
    return 0;
}
