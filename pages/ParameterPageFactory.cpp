/*
 * Builds a page object for each parameter page kind. Only the power page is given the operation
 * gate, so only its requests take part in the model page's radio operations. A value outside the
 * enumeration returns null, which callers must check.
 */
#include "pages/ParameterPageFactory.h"

#include "pages/BaseInfoDialog.h"
#include "pages/CallSignDialog.h"
#include "pages/ChannelDialog.h"
#include "pages/NetworkDialog.h"
#include "pages/PersonalityDialog.h"
#include "pages/PowerManagerDialog.h"

std::unique_ptr<CUIBaseClassDialog> MakeParameterPage(ParameterPageKind kind, IRadioOperationGate* gate)
{
    switch (kind) {
    case ParameterPageKind::Personality:
        return std::make_unique<CUIPersoalityDialog>();
    case ParameterPageKind::Power: {
        auto page = std::make_unique<CUIPowerManagerDialog>();
        page->SetOperationGate(gate);
        return page;
    }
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
