/*
 * Runs the model page for the byte-frame radios. The constructor picks the parameter pages and
 * `OnInitDialog` builds them into the tab control. Read and Write hold the shared
 * `RadioOperationGate` from the moment a script is handed to the controller. The gate is released
 * by the finished event that `OnBroadcast` reposts to `OnUserMessage`, or by `OnScriptUnitEnded`
 * when the script's unit goes without an outcome. Write first counts the open pages and waits for
 * one collection answer from each before the gate is taken and the write script is built. Import
 * and Export run as file operations on the same gate.
 */
#include "pages/Model4730PDialog.h"

#include <QPushButton>
#include <QWidget>

#include "Application/mfc/core/UiHelpers.h"
#include "core/affair/IThreadAffair.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "device/byteframe/ByteFrameCommands.h"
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
// Status line that carries the not-connected message from `EnsureConnected`.
constexpr int kConnectionLine = 0;
const char* const kNotConnected = "00000006.0001.0018";

// A capability counts as editable only when its entry is exactly 1; any other value leaves the
// matching page out.
bool Flag(int index) { return g_DeviceData.Capabilities.EditableFlags[index] == 1; }

}  // namespace

// Pages are only recorded here; their windows are made later by `InitPage` through
// `host_.CreateTabs`, in the order of the table below.
CUI4730PDialog::CUI4730PDialog(CWnd* parent)
    : CUIBaseClassDialog(kTemplateId, kHtmlResourceId, parent)
{
    SetBackgroundColor(kBackground);
    // Tab order: base information, channel list, personality, power, call
    // sign, network. Radios without a call sign or network settings get no
    // such page.
    const struct {
        ParameterPageKind kind;
        const char* titleKey;
        bool present;
    } kinds[] = {
        {ParameterPageKind::BaseInfo, "00000002.0002", true},
        {ParameterPageKind::Channel, "00000002.0003", true},
        {ParameterPageKind::Personality, "00000002.0004", true},
        {ParameterPageKind::Power, "00000003.0007", true},
        {ParameterPageKind::CallSign, "00000003.0008.0008", Flag(kEditCallSign)},
        {ParameterPageKind::Network, "00000003.0008", Flag(kEditNetwork)},
    };
    // An absent page never gets a slot, so `OpenPageCount` and the tab order skip it.
    for (const auto& k : kinds) {
        if (k.present) host_.Add(k.kind, k.titleKey);
    }
}

// Page windows close first, then this window, then the page objects are freed; freeing the objects
// earlier would leave live windows without their objects.
CUI4730PDialog::~CUI4730PDialog()
{
    host_.ClosePages();
    // Our own window goes before the pages' objects and the tab control.
    if (HasWindow()) DestroyWindow();
    host_.ReleasePages();
}

BOOL CUI4730PDialog::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    // The tab control must be attached to its dialog item before `InitPage` creates the tabs
    // inside it.
    host_.TabControl()->SubclassDlgItem(kTabControl, this);
    RegisterViewer();
    InitPage();
    ApplyLanguage();
    return TRUE;
}

void CUI4730PDialog::RegisterViewer() { CUIBaseClassDialog::RegisterViewer(); }

void CUI4730PDialog::InitPage()
{
    CUIBaseClassDialog::InitPage();
    // Every button here is a command link already: the operating system has
    // all the styles older versions lacked.
    host_.CreateTabs("CUI4730PDialog::InitPage(a parameter page could not be built)");
}

void CUI4730PDialog::ApplyLanguage()
{
    QWidget* w = GetWidget();
    // Repainting is paused while every caption changes and then put back to its previous setting,
    // so the page repaints once instead of once per caption.
    const bool updates = w && w->updatesEnabled();
    if (w) w->setUpdatesEnabled(false);
    const struct {
        int id;
        const char* key;
    } buttons[] = {{kConnectButton, "00000001.0001.0001"},
                   {kReadButton, "00000001.0001.0002"},
                   {kWriteButton, "00000001.0001.0004"},
                   {kImportButton, "00000001.0001.0005"},
                   {kExportButton, "00000001.0001.0006"}};
    for (const auto& b : buttons) SetDlgItemText(b.id, Translate(b.key));
    host_.ApplyTitles([this](const char* key) { return Translate(key); });
    if (w) {
        w->setUpdatesEnabled(updates);
        w->update();
    }
    // Park the focus on the hidden button, so that no visible button shows a
    // focus frame.
    if (QWidget* focus = GetDlgItem(kFocusButton)) focus->setFocus();
}

BOOL CUI4730PDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The control id is the low 16 bits of `wParam`; ids not listed here go to the base class.
    switch (static_cast<int>(wParam & 0xFFFF)) {
    case kConnectButton: OnButtonConnect(); return TRUE;
    case kReadButton: OnButtonRead(); return TRUE;
    case kWriteButton: OnButtonWrite(); return TRUE;
    case kImportButton: OnButtonImport(); return TRUE;
    case kExportButton: OnButtonExport(); return TRUE;
    default: return CUIBaseClassDialog::OnCommand(wParam, lParam);
    }
}

void CUI4730PDialog::OnClose()
{
    // Base information, channel, personality, power, call sign, network.
    host_.SendCloseToPages();
    CUIBaseClassDialog::OnClose();
}

void CUI4730PDialog::OnButtonConnect()
{
    // Runs modally, and its result is ignored; callers check the controller's link state
    // afterwards.
    CUISerialDialog dialog(this);
    dialog.DoModal();
}

bool CUI4730PDialog::EnsureConnected()
{
    // Tries at most once: if the link is still closed after the dialog, it writes the failure line
    // and returns false.
    if (m_pController && m_pController->IsConnected() != 0) return true;
    OnButtonConnect();
    if (m_pController && m_pController->IsConnected() != 0) return true;
    ShowInfo(kNotConnected, kConnectionLine, kFailed);
    return false;
}

void CUI4730PDialog::OnButtonRead()
{
    RadioOperationGate& operation = host_.Operation();
    // Refused with a status line while a read, write, file operation or calibration holds the
    // gate.
    if (RefuseWhileBusy(*this, operation, "CUI4730PDialog::OnButtonRead")) return;
    // Held from here, so that nothing else starts while the connect dialog
    // may run.
    const unsigned ticket = operation.Begin(RadioOperationGate::kRead);
    // A failed connect must release the ticket, or the gate would stay busy with no read running.
    if (!EnsureConnected()) {
        operation.End(ticket);
        return;
    }
    // The read starts from cleared parameters, and the host is told which sections to expect, so
    // pages the read never reaches can be named later.
    modelscripts::ClearForRead(g_DeviceData.Parameters);
    host_.BeginRead(modelscripts::ReadSections(g_DeviceData.Capabilities));
    ShowInfo(StatusKeyReading(), modelscripts::kReadFinished, kInProgress);
    // On success the ticket stays held until the read-finished event or the unit-ended message
    // releases it.
    if (SubmitScript(m_pController, modelscripts::ReadAll(g_DeviceData.Capabilities), modelscripts::kReadFinished,
                     GetSafeHwnd(), ticket) == 0) {
        ShowInfo(StatusKeyReadFailed(), modelscripts::kReadFinished, kFailed);
        operation.End(ticket);
    }
}

void CUI4730PDialog::OnButtonWrite()
{
    if (RefuseWhileBusy(*this, host_.Operation(), "CUI4730PDialog::OnButtonWrite")) return;
    // The gate is not taken during collection, so `SendWriteScript` has to check it again.
    if (!EnsureConnected()) return;
    // Every hosted page answers once: personality, channel list, base
    // information and power, and network and call sign on radios with them.
    pendingAnswers_ = host_.OpenPageCount();
    // Example: with six open pages, `pendingAnswers_` is 6 and the sixth non-zero answer sends the
    // write.
    if (m_pController) m_pController->PostBroadcast(new CBRCAST(kCollectRequestEvent, 1));
}

void CUI4730PDialog::OnCollected(int code)
{
    // An answer of 0 does not count, so that pass never reaches zero and sends nothing.
    if (code == 0) return;
    if (--pendingAnswers_ == 0) SendWriteScript();
}

void CUI4730PDialog::SendWriteScript()
{
    // Something may have started while the pages were answering.
    RadioOperationGate& operation = host_.Operation();
    if (RefuseWhileBusy(*this, operation, "CUI4730PDialog::SendWriteScript")) return;
    // `SubmitWriteScript` shows the in-progress and failure lines; on success the ticket waits for
    // the write-finished event.
    const unsigned ticket = operation.Begin(RadioOperationGate::kWrite);
    if (!SubmitWriteScript(*this, m_pController,
                           [] { return modelscripts::WriteAll(g_DeviceData.Parameters, g_DeviceData.Capabilities); },
                           "CUI4730PDialog::SendWriteScript(a text holds a separator byte; nothing written)", ticket)) {
        operation.End(ticket);
    }
}

void CUI4730PDialog::OnScriptUnitEnded(unsigned ticket)
{
    RadioOperationGate& operation = host_.Operation();
    // Example: the read got ticket 5, the read-finished event ended it and `Ticket()` became 0;
    // the unit's later message with 5 then does nothing here.
    if (ticket != operation.Ticket()) return;  // its outcome came and ended it
    Log("Pelorn", "CUI4730PDialog::OnScriptUnitEnded(the command ended without reporting its outcome)");
    // Treated as a failed outcome (value 0) for whichever kind is running, so its line and the
    // unread pages appear just as after a real failure.
    if (operation.Running() == RadioOperationGate::kRead) {
        ShowReadOutcome(*this, 0);
        ShowPagesNotRead();
    } else if (operation.Running() == RadioOperationGate::kWrite) {
        ShowWriteOutcome(*this, 0);
    }
    operation.End(ticket);
}

void CUI4730PDialog::ShowPagesNotRead()
{
    // The host compares the sections it was told to expect with those noted during the read.
    ShowUnreadPages(*this, host_, [this](const char* key) { return Translate(key); });
}

void CUI4730PDialog::OnButtonImport()
{
    // The gate is held as a file operation until the import returns, even if it throws.
    RunAsFileOperation(*this, host_.Operation(), "CUI4730PDialog::OnButtonImport",
                       [this] { RunParameterImport(*this, m_pController, ParameterFileVariant::Full); });
}

void CUI4730PDialog::OnButtonExport()
{
    RunAsFileOperation(*this, host_.Operation(), "CUI4730PDialog::OnButtonExport",
                       [this] { RunParameterExport(*this, m_pController, ParameterFileVariant::Full); });
}

int CUI4730PDialog::OnBroadcast(BroadcastType type, BroadcastValue value)
{
    switch (type) {
    case kLinkResultEvent:
    case kLanguageChangedEvent:
    case kReadFinishedEvent:
    case kWriteFinishedEvent:
    case byteproto::kWriteSaveStep:
    case byteproto::kWriteExitStep:
        // These values are posted unchanged; `OnUserMessage` reads them as outcomes or step
        // values.
        PostToSelf(type, static_cast<LPARAM>(value));
        break;
    // These event types, and the menu command, carry `EventRecordCode(value)` instead of the raw
    // value.
    case 15: case 16: case 17: case 24: case 29: case 34:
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
    // The event type is returned whether or not it was handled.
    return static_cast<int>(type);
}

LRESULT CUI4730PDialog::OnUserMessage(WPARAM wParam, LPARAM lParam)
{
    // Page show and hide messages belong to the base class and skip the event switch.
    if (wParam == kPageShownOrHidden) return CUIBaseClassDialog::OnUserMessage(wParam, lParam);
    const std::intptr_t value = static_cast<std::intptr_t>(lParam);
    switch (wParam) {
    case kLanguageChangedEvent:
        ApplyLanguage();
        break;
    case kReadFinishedEvent:
        ShowReadOutcome(*this, value);
        // Any value other than 1 is a failure here, a lost link or cut command included, so the
        // unread pages are named.
        if (value != 1) ShowPagesNotRead();
        // Only a running read is ended, so a late read event cannot end a write or a file
        // operation.
        EndOperationOf(host_.Operation(), RadioOperationGate::kRead);
        break;
    case ModelPageHost::kReadSectionMessage:
        host_.NoteReadSection(lParam);
        break;
    case kWriteFinishedEvent:
        ShowWriteOutcome(*this, value);
        EndOperationOf(host_.Operation(), RadioOperationGate::kWrite);
        break;
    case byteproto::kWriteSaveStep:
    case byteproto::kWriteExitStep:
        // On a line of its own, as a section's: the write's line stays in
        // progress until its end comes.
        ShowUnconfirmedWriteStep(*this, wParam == byteproto::kWriteExitStep, static_cast<int>(wParam), value);
        break;
    case kScriptUnitEnded:
        OnScriptUnitEnded(static_cast<unsigned>(lParam));
        break;
    case 15: case 16: case 17: case 24: case 29: case 34:
        // Each answer of the collection pass started by `OnButtonWrite`.
        OnCollected(static_cast<int>(value));
        break;
    case kMenuCommandEvent:
        // Menu values 1, 2 and 3 map to Import, Export and Connect; any other value is ignored.
        if (value == 1) OnButtonImport();
        else if (value == 2) OnButtonExport();
        else if (value == 3) OnButtonConnect();
        break;
    default:
        break;
    }
    return 0;
}
