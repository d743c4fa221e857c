#include "pages/ModelPageHost.h"

#include <QWidget>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "core/serial/Log.h"

ModelPageHost::ModelPageHost() : tab_(std::make_unique<CTabCtrlEx>(1)) {}

ModelPageHost::~ModelPageHost() = default;

void ModelPageHost::Add(ParameterPageKind kind, const char* titleKey)
{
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

void ModelPageHost::ClosePages()
{
    if (tab_->HasWindow()) tab_->RemoveAllTabs();
    for (HostedPage& hosted : pages_) {
        if (hosted.page->HasWindow()) hosted.page->ClosePage();
    }
}

void ModelPageHost::ReleasePages() { pages_.clear(); }
