/*
 * Provides the shared parts behind the model pages. `ModelPageHost` owns the parameter pages and
 * their tab control, and `RadioOperationGate` hands out tickets so only one radio or file
 * operation runs at a time. Script submission wraps a script in a unit that reports back to the
 * page window with its ticket. Outcome display turns an event value into the status line for a
 * read or write. Import and export pick a path through a replaceable chooser, work on
 * `g_DeviceData`, and broadcast a reload event so the pages either store their controls or
 * redisplay.
 */
#include "pages/ModelPageCommon.h"

#include <vector>

#include <QFileDialog>

#include "Application/mfc/core/KeyArguments.h"
#include "Application/mfc/core/PelornDlg.h"
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "Application/mfc/core/UiHelpers.h"
#include "core/affair/CCommitAffair.h"
#include "core/affair/IThreadAffair.h"
#include "core/controller/IController.h"
#include "core/serial/Log.h"
#include "core/serial/Text.h"
#include "device/record/DeviceData.h"
#include "pages/BaseInfoDialog.h"
#include "pages/CallSignDialog.h"
#include "pages/ChannelDialog.h"
#include "pages/LanguageEdition.h"
#include "pages/Model4720KDialog.h"
#include "pages/Model4730PDialog.h"
#include "pages/ModelScripts.h"
#include "pages/NetworkDialog.h"
#include "pages/PersonalityDialog.h"
#include "pages/PowerManagerDialog.h"

namespace {

constexpr unsigned kReloadPagesEvent = 18;
constexpr int kFileLine = 0;
// Line states passed to `ShowInfo`: in progress, failed, succeeded.
constexpr int kInProgress = 0;
constexpr int kFailed = 2;
constexpr int kSucceeded = 6;

// A function-local static, so the chooser exists on first use and `SetParameterFileChooser` can
// replace it at any time.
ParameterFileChooser& Chooser()
{
    static ParameterFileChooser chooser;
    return chooser;
}

std::optional<QString> StandardChooser(bool save, const QString& defaultName)
{
    QFileDialog dialog(nullptr);
    dialog.setNameFilter(QStringLiteral("Config File(*.cfg)"));
    // Save accepts a new name, adds `.cfg` when no suffix is typed and preselects the default
    // name; open accepts only a file that exists.
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("cfg"));
        dialog.selectFile(defaultName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A cancel, or an accept with no file selected, gives no path, and the caller then does
    // nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> ChoosePath(bool save, const QString& defaultName)
{
    const ParameterFileChooser& chooser = Chooser();
    // A chooser that was set takes over from the file dialog; setting an empty one brings the
    // standard dialog back.
    return chooser ? chooser(save, defaultName) : StandardChooser(save, defaultName);
}

// A file's 8-bit text as a status-line value.
std::string FileText(const std::string& text) { return QString::fromStdU16String(FromGbk(text)).toStdString(); }

// The status line of a refused import or export: what is wrong, and where.
std::string FileFailureLine(const ParameterFileResult& r, bool import)
{
    // The file's line number, as text for the message arguments.
    const std::string line = std::to_string(r.line);
    switch (r.fault) {
    case ParameterFileFault::OwnStoreName:
        // Only this case picks a different key for import and export; the store name goes in
        // unconverted.
        return KeyWithArguments(import ? "00000006.0009.0006" : "00000006.0009.0007", {r.keyword});
    case ParameterFileFault::NotANumber:
        return KeyWithArguments("00000006.0009.0001", {line, FileText(r.keyword)});
    case ParameterFileFault::ChannelCountOutOfRange:
        return KeyWithArguments("00000006.0009.0002", {line, std::to_string(r.value), std::to_string(r.limit)});
    case ParameterFileFault::CurrentChannelNotListed:
        return KeyWithArguments("00000006.0009.0003", {line, std::to_string(r.value), std::to_string(r.limit)});
    case ParameterFileFault::LineTooLong:
        return KeyWithArguments("00000006.0009.0004", {line});
    case ParameterFileFault::NoParameterLine:
        // The import-failed key, used for export too.
        return StatusKeyImportFailed();
    case ParameterFileFault::Unreadable:
    case ParameterFileFault::None:
        break;
    }
    // Unreadable files, and results with no fault, get the general failure key for their
    // direction.
    return import ? "00000006.0009.0005" : StatusKeyExportFailed();
}

}  // namespace

// Page objects are added later with `Add`; the tab control exists from construction, so
// `TabControl()` is never null.
ModelPageHost::ModelPageHost() : tab_(std::make_unique<CTabCtrlEx>(1)) {}

ModelPageHost::~ModelPageHost() = default;

void ModelPageHost::Add(ParameterPageKind kind, const char* titleKey)
{
    // A kind that `MakeParameterPage` does not build is skipped without error.
    if (std::unique_ptr<CUIBaseClassDialog> page = MakeParameterPage(kind)) {
        // The calibration switch is a radio operation of the model page too.
        if (kind == ParameterPageKind::Power) static_cast<CUIPowerManagerDialog*>(page.get())->SetOperationGate(&operation_);
        // Insertion order sets the tab order and the order of every later walk over the pages.
        pages_.push_back({kind, std::move(page), titleKey});
    }
}

CUIBaseClassDialog* ModelPageHost::Page(ParameterPageKind kind) const
{
    for (const HostedPage& hosted : pages_) {
        if (hosted.kind == kind) return hosted.page.get();
    }
    return nullptr;
}

void ModelPageHost::CreateTabs(const char* logText)
{
    for (HostedPage& hosted : pages_) {
        // A page that fails to build is logged and never gets a tab; because it has no window,
        // `OpenPageCount` and the title, close and send walks skip it.
        if (!hosted.page->CreatePage(tab_.get(), 0, nullptr)) {
            Log("Pelorn", logText);
            continue;
        }
        tab_->AddPage(hosted.page->GetSafeHwnd());
        tab_->InsertTab(hosted.page->GetSafeHwnd(), -1);
    }
    // Only the first page is made visible, and only if it built; if it failed, no tab is made
    // visible here.
    if (!pages_.empty() && pages_.front().page->HasWindow()) tab_->SetTabVisible(pages_.front().page->GetSafeHwnd(), 1);
}

void ModelPageHost::ApplyTitles(const std::function<QString(const char*)>& translate)
{
    for (HostedPage& hosted : pages_) {
        if (hosted.page->HasWindow()) hosted.page->SetWindowText(translate(hosted.titleKey));
    }
    if (tab_->HasWindow()) tab_->RefreshTabTitles();
}

void ModelPageHost::SendCloseToPages()
{
    for (HostedPage& hosted : pages_) {
        if (hosted.page->HasWindow()) hosted.page->SendClose();
    }
}

int ModelPageHost::OpenPageCount() const
{
    int count = 0;
    // Counts only pages that have a window, so the collection pass waits for exactly those pages.
    for (const HostedPage& hosted : pages_) count += hosted.page->HasWindow() ? 1 : 0;
    return count;
}

void ModelPageHost::ClosePages()
{
    // Tabs are removed before the pages close, so the tab control no longer lists windows that are
    // going away.
    if (tab_->HasWindow()) tab_->RemoveAllTabs();
    for (HostedPage& hosted : pages_) {
        if (hosted.page->HasWindow()) hosted.page->ClosePage();
    }
}

// Frees the page objects; the owner calls this after the pages and its own window are closed.
void ModelPageHost::ReleasePages() { pages_.clear(); }

std::unique_ptr<CUIBaseClassDialog> MakeParameterPage(ParameterPageKind kind)
{
    switch (kind) {
    case ParameterPageKind::Personality:
        return std::make_unique<CUIPersoalityDialog>();
    case ParameterPageKind::Power:
        return std::make_unique<CUIPowerManagerDialog>();
    case ParameterPageKind::BaseInfo:
        return std::make_unique<CUIBaseInfoDialog>();
    case ParameterPageKind::Channel:
        return std::make_unique<CUIChannelDialog>();
    case ParameterPageKind::Network:
        return std::make_unique<CUINetworkDialog>();
    case ParameterPageKind::CallSign:
        return std::make_unique<CUICallSign>();
    }
    return nullptr;
}

unsigned RadioOperationGate::Begin(Kind kind)
{
    // Returns 0 while another operation runs, or when asked to run `kIdle`; no valid ticket is
    // ever 0.
    if (Busy() || kind == kIdle) return 0;
    // Zero is skipped when the counter wraps: after UINT_MAX the next ticket is 1.
    if (++issued_ == 0) ++issued_;
    running_ = kind;
    ticket_ = issued_;
    return ticket_;
}

bool RadioOperationGate::End(unsigned ticket)
{
    // A stale ticket, ticket 0 or an idle gate changes nothing, so a late or repeated end cannot
    // stop a newer operation.
    if (ticket == 0 || ticket != ticket_ || !Busy()) return false;
    running_ = kIdle;
    ticket_ = 0;
    return true;
}

const char* StatusKeyOperationRunning() { return "00000006.0004.0001"; }

bool RefuseWhileBusy(CUIBaseClassDialog& page, const RadioOperationGate& gate, const char* what)
{
    if (!gate.Busy()) return false;
    // The caller's name and the reason go to the log; the page gets only the refused status line.
    const std::string line = std::string(what) + "(refused: another radio operation is still running)";
    Log("Pelorn", line.c_str());
    page.ShowInfo(StatusKeyOperationRunning(), kOperationRefusedLine, kFailed);
    return true;
}

void EndOperationOf(RadioOperationGate& gate, RadioOperationGate::Kind kind)
{
    // Ends the current ticket only if its kind matches, so one kind's finished event never ends
    // another kind.
    if (gate.Running() == kind) gate.End(gate.Ticket());
}

void RunAsFileOperation(CUIBaseClassDialog& page, RadioOperationGate& gate, const char* what,
                        const std::function<void()>& run)
{
    // The busy check comes first, so the `Begin` below always gets a non-zero ticket.
    if (RefuseWhileBusy(page, gate, what)) return;
    // The gate is free again however the work ends, a throw included.
    struct EndOnLeaving {
        RadioOperationGate& gate;
        const unsigned ticket;
        ~EndOnLeaving() { gate.End(ticket); }
    } end{gate, gate.Begin(RadioOperationGate::kFile)};
    run();
}

void SetParameterFileChooser(ParameterFileChooser chooser) { Chooser() = std::move(chooser); }

const char* StatusKeyExportFailed() { return "00000006.0002.0001"; }
const char* StatusKeyImportFailed() { return "00000006.0002.0002"; }
const char* StatusKeyLinkLost() { return "00000006.0003.0001"; }
const char* StatusKeyCommandCut() { return "00000006.0003.0002"; }

void RunParameterExport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant)
{
    // The full variant asks the pages, with value 2, to store their controls into the parameters
    // before the path dialog opens.
    if (variant == ParameterFileVariant::Full && controller) controller->SendBroadcast(kReloadPagesEvent, 2);
    // The default file name comes from `DefaultParameterFileName` for this variant and
    // `g_DeviceData`.
    const std::optional<QString> path =
        ChoosePath(true, QString::fromStdU16String(DefaultParameterFileName(variant, g_DeviceData)));
    // The pages store their controls when they get the message they posted to
    // themselves; a dialog that ran no message loop of ours has not let them.
    ProcessPostedMessages();
    // A cancel still lets the posted messages run first, so the pages store their controls either
    // way.
    if (!path) return;
    page.ShowInfo(StatusKeyExporting(), kFileLine, kInProgress);
    // The data comes from `g_DeviceData`, after the pages have stored into it.
    const ParameterFileResult r = ExportParameterFile(path->toStdString(), variant, g_DeviceData.Parameters,
                                                      g_DeviceData.Capabilities);
    if (!r.ok()) {
        page.ShowInfo(FileFailureLine(r, false).c_str(), kFileLine, kFailed);
        return;
    }
    page.ShowInfo(StatusKeyExportDone(), kFileLine, kSucceeded);
}

void RunParameterImport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant)
{
    const std::optional<QString> path = ChoosePath(false, QString());
    if (!path) return;
    page.ShowInfo(StatusKeyImporting(), kFileLine, kInProgress);
    // On failure the parameters may already be partly changed, but the pages get no reload.
    const ParameterFileResult r = ImportParameterFile(path->toStdString(), variant, g_DeviceData.Parameters,
                                                      g_DeviceData.Capabilities);
    if (!r.ok()) {
        page.ShowInfo(FileFailureLine(r, true).c_str(), kFileLine, kFailed);
        return;
    }
    // Reload value 1 asks the pages to show the imported parameters; it goes only after a
    // successful import.
    if (controller) controller->SendBroadcast(kReloadPagesEvent, 1);
    page.ShowInfo(StatusKeyImportDone(), kFileLine, kSucceeded);
}

int SubmitScript(IController* controller, const std::string& script, int code, HWND window, unsigned ticket)
{
    if (!controller) return 0;
    // The script is copied into its own buffer with a terminating NUL, and the controller gets the
    // address of a pointer to that buffer.
    std::vector<char> text(script.begin(), script.end());
    text.push_back('\0');
    char* items = text.data();
    // With a window, the unit posts `kScriptUnitEnded` with the ticket back to it when it goes;
    // without one, a plain unit reports to nobody.
    CCommitAffair<char>* unit = window ? new OperationUnit<char>(code, window, kScriptUnitEnded, ticket)
                                       : new CCommitAffair<char>(nullptr, code);
    const int answer = controller->Execute(&items, unit, false);
    // A refused script never reached the unit's thread: it is still ours.
    if (answer == 0) delete unit;
    return answer;
}

const char* LinkOutcomeKey(std::intptr_t value)
{
    // Only the link-lost and command-cut finish values have a key; any other value gives null, and
    // the outcome shows no line.
    if (value == SignedValue(kFinishLinkLost)) return StatusKeyLinkLost();
    if (value == SignedValue(kFinishCut)) return StatusKeyCommandCut();
    return nullptr;
}

void ShowReadOutcome(CUIBaseClassDialog& page, std::intptr_t value)
{
    // 1 is success and 0 is failure; link-lost and cut get their own failure lines, and any other
    // value leaves the line unchanged.
    if (value == 1) page.ShowInfo(StatusKeyReadSucceeded(), modelscripts::kReadFinished, kSucceeded);
    else if (value == 0) page.ShowInfo(StatusKeyReadFailed(), modelscripts::kReadFinished, kFailed);
    else if (const char* key = LinkOutcomeKey(value)) page.ShowInfo(key, modelscripts::kReadFinished, kFailed);
}

void ShowWriteOutcome(CUIBaseClassDialog& page, std::intptr_t value)
{
    if (value == 1) page.ShowInfo(StatusKeyWriteSucceeded(), modelscripts::kWriteFinished, kSucceeded);
    else if (value == 0) page.ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed);
    else if (const char* key = LinkOutcomeKey(value)) page.ShowInfo(key, modelscripts::kWriteFinished, kFailed);
}

bool SubmitWriteScript(CUIBaseClassDialog& page, IController* controller,
                       const std::function<std::optional<std::string>()>& buildScript, const char* logText,
                       unsigned ticket)
{
    // The in-progress line appears before the script is built, so a build failure replaces it with
    // the failure line.
    page.ShowInfo(StatusKeyWriting(), modelscripts::kWriteFinished, kInProgress);
    const std::optional<std::string> script = buildScript();
    // No script means nothing was sent; the log text says why, and the caller releases its ticket.
    if (!script) {
        Log("Pelorn", logText);
        page.ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed);
        return false;
    }
    if (SubmitScript(controller, *script, modelscripts::kWriteFinished, page.GetSafeHwnd(), ticket) == 0) {
        page.ShowInfo(StatusKeyWriteFailed(), modelscripts::kWriteFinished, kFailed);
        return false;
    }
    return true;
}

void RegisterModelPages()
{
    GetMainWindowParts().keepEditionForLanguage = [](std::string* line) {
        return KeepEditionForLanguage(GetWindowServices().model, line);
    };
    // The 4720K edition gets its own page; every other edition gets the byte-frame page.
    GetMainWindowParts().makeModelPage = [](int edition) -> std::unique_ptr<CUIBaseClassDialog> {
        if (edition == CUI4720KDialog::kEdition) return std::make_unique<CUI4720KDialog>();
        return std::make_unique<CUI4730PDialog>();
    };
}
