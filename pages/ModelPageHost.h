#pragma once
// The parameter pages a model page hosts and the tab control that shows them.
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QString>

#include "Application/mfc/core/TabCtrlEx.h"
#include "core/controller/CallBackViewer.h"
#include "pages/ParameterPageFactory.h"
#include "pages/RadioOperationGate.h"

class CUIBaseClassDialog;

// The model page owns one and decides which pages it holds; the host builds
// them, puts them in the tabs, titles them and takes them down again. It also
// holds the model page's one radio operation, which the pages it builds take
// part in, and which pages the last read filled.
class ModelPageHost {
public:
    // The message a model page posts itself for each section event of a
    // read (WM_USER_CALLBACK, lParam from ReadSectionNote), so that the note
    // keeps its place before the read's outcome.
    static constexpr WPARAM kReadSectionMessage = 0x413;
    // True for the section codes a read delivers (5 to 8, 22, 27, 32).
    static bool IsReadSection(BroadcastType code);
    static LPARAM ReadSectionNote(BroadcastType code, bool replied)
    {
        return static_cast<LPARAM>(code) << 1 | (replied ? 1 : 0);
    }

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

    // A read begins that asks for these sections: none has brought a reply.
    void BeginRead(const std::vector<int>& sections);
    // A section event of the read came, with a reply or a reason why none
    // came (lParam of kReadSectionMessage); ignored while no read runs.
    void NoteReadSection(LPARAM note);
    // While a read runs, the title keys, in tab order, of the built pages
    // that hold a section the read asked for and got no reply to: what they
    // show was not read in this read. None while no read runs.
    std::vector<const char*> UnreadTitleKeys() const;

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
    std::set<int> readAsked_;
    std::set<int> readReplied_;
};
