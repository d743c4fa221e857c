#pragma once
// What the two model pages share: the parameter pages they host, the one
// radio operation that may run at a time, the file dialogs and the import and
// export of parameter files, and the hand-over of a command script to the
// controller.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "pages/ParameterFile.h"

#include "Application/mfc/core/TabCtrlEx.h"
#include "Application/mfc/core/stand-in/Window.h"
#include "core/affair/CCommitAffair.h"

class CUIBaseClassDialog;
class IController;

// The radio operation a model page runs, at most one at a time: a read, a
// write (from the hand-over of its script), an input-voltage calibration, on
// the terminal page entering or leaving configuration mode (each from its
// link request), and an import or export while its file is handled. While
// one runs, the page and the power page start no other. An operation ends on
// its outcome event, or, should that never come, when the unit of work that
// carried it has gone (see OperationUnit). UI thread only.
class RadioOperationGate {
public:
    enum Kind : int { kIdle = 0, kRead, kWrite, kCalibration, kEnterConfig, kQuitConfig, kFile };

    // Starts an operation: its ticket (never 0), or 0 with nothing changed
    // when one runs already.
    unsigned Begin(Kind kind);
    // Ends the operation holding that ticket and answers true; a ticket of an
    // operation that has ended already changes nothing.
    bool End(unsigned ticket);
    bool Busy() const { return running_ != kIdle; }
    Kind Running() const { return running_; }
    unsigned Ticket() const { return ticket_; }

private:
    Kind running_ = kIdle;
    unsigned ticket_ = 0;
    unsigned issued_ = 0;
};

// Messages a unit of work posts to its window as it goes (WM_USER_CALLBACK,
// lParam the operation's ticket): a command script's unit, and the unit of a
// link request.
inline constexpr WPARAM kScriptUnitEnded = 0x410;
inline constexpr WPARAM kLinkUnitEnded = 0x411;

// A unit of work that, whatever its command did or failed to report, posts
// (message, ticket) to `window` when it is deleted. A window that is gone by
// then drops it. Without owner its results reach every registered window.
template <typename R>
class OperationUnit : public CCommitAffair<R> {
public:
    OperationUnit(int code, HWND window, WPARAM message, unsigned ticket, CallBackViewer* owner = nullptr)
        : CCommitAffair<R>(owner, code), window_(window), message_(message), ticket_(ticket)
    {
    }
    ~OperationUnit() override
    {
        if (window_) ::PostMessage(window_, WM_USER_CALLBACK, message_, static_cast<LPARAM>(ticket_));
    }

private:
    HWND window_;
    WPARAM message_;
    unsigned ticket_;
};

// The status line of a press refused because an operation runs, and the
// line number it takes (its own, so that the running operation's line stays
// in progress).
const char* StatusKeyOperationRunning();
inline constexpr int kOperationRefusedLine = 40;

// When the gate is busy: logs `what` as refused, shows the refusal line on
// `page` and answers true. Otherwise answers false.
bool RefuseWhileBusy(CUIBaseClassDialog& page, const RadioOperationGate& gate, const char* what);
// Ends the running operation when it is of that kind (its outcome arrived).
void EndOperationOf(RadioOperationGate& gate, RadioOperationGate::Kind kind);
// Runs an import or export as the page's operation, or refuses it while
// another runs.
void RunAsFileOperation(CUIBaseClassDialog& page, RadioOperationGate& gate, const char* what,
                        const std::function<void()>& run);

// The parameter pages a model page can host.
enum class ParameterPageKind { BaseInfo, Channel, Personality, Power, CallSign, Network };

// A new page object of that kind (no window yet).
std::unique_ptr<CUIBaseClassDialog> MakeParameterPage(ParameterPageKind kind);

// The parameter pages a model page hosts and the tab control that shows them.
// The model page owns one and decides which pages it holds; the host builds
// them, puts them in the tabs, titles them and takes them down again.
class ModelPageHost {
public:
    ModelPageHost();
    ~ModelPageHost();
    ModelPageHost(const ModelPageHost&) = delete;
    ModelPageHost& operator=(const ModelPageHost&) = delete;

    // Adds a page of that kind (none when this build has no such page),
    // titled by the language text of titleKey. Tabs keep the order of adding.
    void Add(ParameterPageKind kind, const char* titleKey);

    // The hosted page of a kind (null when there is none).
    CUIBaseClassDialog* Page(ParameterPageKind kind) const;
    CTabCtrlEx* TabControl() const { return tab_.get(); }

    // Builds every page's window in the tab control and gives it a tab, and
    // shows the first. A page that cannot be built is logged with `logText`
    // and left without a tab.
    void CreateTabs(const char* logText);
    // Titles every built page with translate(its title key) and refreshes
    // the tabs.
    void ApplyTitles(const std::function<QString(const char*)>& translate);
    // Asks every built page to close, in tab order.
    void SendCloseToPages();
    // The number of pages with a window.
    int OpenPageCount() const;

    // The one radio operation of this model page and of the pages it hosts.
    RadioOperationGate& Operation() { return operation_; }
    const RadioOperationGate& Operation() const { return operation_; }

    // Removes the tabs and closes every built page's window; the owner then
    // takes its own window down before ReleasePages frees the page objects.
    void ClosePages();
    void ReleasePages();

private:
    struct HostedPage {
        ParameterPageKind kind;
        std::unique_ptr<CUIBaseClassDialog> page;
        const char* titleKey;
    };

    // Before the pages, which may hold it, so that it outlives them.
    RadioOperationGate operation_;
    std::unique_ptr<CTabCtrlEx> tab_;
    std::vector<HostedPage> pages_;
};

// The file dialogs of the parameter files: the chosen path, or nothing when
// the operator cancelled. save: a save dialog proposing defaultName (with the
// extension "cfg", asking before it replaces a file); otherwise an open
// dialog. Tests replace the chooser.
using ParameterFileChooser = std::function<std::optional<QString>(bool save, const QString& defaultName)>;
void SetParameterFileChooser(ParameterFileChooser chooser);  // empty: the standard dialogs

// Status lines of the parameter files that no other window shows: an export
// that could not be written, and a file that holds no parameter line. Other
// refusals name the line and what is wrong with it.
const char* StatusKeyExportFailed();
const char* StatusKeyImportFailed();
// Status lines of a read or write that ended because the link was lost (the
// line hung up) or was closed under it (a disconnect, a restart).
const char* StatusKeyLinkLost();
const char* StatusKeyCommandCut();
// The line of a command that did not end well for want of the link
// (kFinishCut, kFinishLinkLost), or null.
const char* LinkOutcomeKey(std::intptr_t value);

// Export and import as both model pages run them, with their status lines on
// line 0 of `page`. The full variant first asks every page to store its
// controls in the record (event 18 with 2); an import ends by asking every
// page to refill its controls (event 18 with 1).
void RunParameterExport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant);
void RunParameterImport(CUIBaseClassDialog& page, IController* controller, ParameterFileVariant variant);

// Hands a script to the controller on a unit of work without owner, whose
// results reach every registered window under `code`. Answers what Execute
// answered (0: refused, and the unit is freed). With a window, the unit posts
// (kScriptUnitEnded, ticket) to it when it has gone.
int SubmitScript(IController* controller, const std::string& script, int code, HWND window = nullptr,
                 unsigned ticket = 0);

// The end of a read or a write as its event reports it, on the page's read or
// write status line: 1 succeeded, 0 failed, kFinishCut cut short by a closed
// link, kFinishLinkLost the link was lost; any other value shows nothing.
void ShowReadOutcome(CUIBaseClassDialog& page, std::intptr_t value);
void ShowWriteOutcome(CUIBaseClassDialog& page, std::intptr_t value);

// Shows the writing status line, then builds the write script and hands it
// to the controller on a unit that reports its end to the page's window under
// `ticket`. A script that cannot be built (nothing: `logText` is logged and
// nothing is written) or a refused hand-over shows the failure and answers
// false: no unit runs.
bool SubmitWriteScript(CUIBaseClassDialog& page, IController* controller,
                       const std::function<std::optional<std::string>()>& buildScript, const char* logText,
                       unsigned ticket);

// Registers the model pages with the main window (the 4720K page for its
// edition, the byte-frame page for every other), and the keeping of the
// edition across a language switch.
void RegisterModelPages();
