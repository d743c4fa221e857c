/*
 * Holds a model page's parameter pages with their kinds and title keys, builds their windows into
 * one tab control, and titles and closes them. It also tracks what a read got back, in two sets:
 * BeginRead fills the asked codes and empties the replied ones, and NoteReadSection adds or
 * removes a replied code for each posted note. UnreadTitleKeys then maps codes that were asked for
 * but got no reply back to the hosted pages, through the section table. Notes and the unread query
 * act only while the gate's running operation is a read.
 */
#include "pages/ModelPageHost.h"

#include <QWidget>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "core/serial/Log.h"

namespace {

// The page that shows each section a read delivers.
struct ReadSection {
    int code;
    ParameterPageKind kind;
};
// Codes 6 and 7 both map to the channel page, so either one left without a reply marks that page
// unread.
constexpr ReadSection kReadSections[] = {
    {5, ParameterPageKind::BaseInfo}, {6, ParameterPageKind::Channel},  {7, ParameterPageKind::Channel},
    {8, ParameterPageKind::Personality}, {22, ParameterPageKind::Power}, {27, ParameterPageKind::Network},
    {32, ParameterPageKind::CallSign},
};

}  // namespace

bool ModelPageHost::IsReadSection(BroadcastType code)
{
    for (const ReadSection& s : kReadSections) {
        if (static_cast<BroadcastType>(s.code) == code) return true;
    }
    return false;
}

ModelPageHost::ModelPageHost() : tab_(std::make_unique<CTabCtrlEx>(1)) {}

ModelPageHost::~ModelPageHost() = default;

void ModelPageHost::Add(ParameterPageKind kind, const char* titleKey)
{
    // When the factory yields null for this kind nothing is stored, and Page answers null for that
    // kind.
    if (std::unique_ptr<CUIBaseClassDialog> page = MakeParameterPage(kind, &operation_)) {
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
        if (!hosted.page->CreatePage(tab_.get(), 0, nullptr)) {
            Log("Pelorn", logText);
            continue;
        }
        tab_->AddPage(hosted.page->GetSafeHwnd());
        tab_->InsertTab(hosted.page->GetSafeHwnd(), -1);
    }
    // Only the first added page is made visible, and only when its window was built; if it failed,
    // no tab is shown at first.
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
    for (const HostedPage& hosted : pages_) count += hosted.page->HasWindow() ? 1 : 0;
    return count;
}

void ModelPageHost::BeginRead(const std::vector<int>& sections)
{
    readAsked_ = std::set<int>(sections.begin(), sections.end());
    readReplied_.clear();
}

void ModelPageHost::NoteReadSection(LPARAM note)
{
    if (operation_.Running() != RadioOperationGate::kRead) return;
    // Example: ReadSectionNote(27, true) gives 55; 55 >> 1 is 27 and bit 0 is set, so 27 joins the
    // replied set. A later note for 27 without a reply erases it again.
    const int code = static_cast<int>(note >> 1);
    if (note & 1) readReplied_.insert(code);
    else readReplied_.erase(code);
}

std::vector<const char*> ModelPageHost::UnreadTitleKeys() const
{
    std::vector<const char*> keys;
    if (operation_.Running() != RadioOperationGate::kRead) return keys;
    for (const HostedPage& hosted : pages_) {
        if (!hosted.page->HasWindow()) continue;
        bool unread = false;
        for (const ReadSection& s : kReadSections) {
            // A page counts as unread when any section it shows was asked for and has no reply;
            // pages whose sections were never asked for stay out.
            unread = unread || (s.kind == hosted.kind && readAsked_.count(s.code) && !readReplied_.count(s.code));
        }
        if (unread) keys.push_back(hosted.titleKey);
    }
    return keys;
}

void ModelPageHost::ClosePages()
{
    if (tab_->HasWindow()) tab_->RemoveAllTabs();
    for (HostedPage& hosted : pages_) {
        if (hosted.page->HasWindow()) hosted.page->ClosePage();
    }
}

void ModelPageHost::ReleasePages() { pages_.clear(); }
