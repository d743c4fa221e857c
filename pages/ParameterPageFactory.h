#pragma once
// The parameter pages a model page can host, and which page object each is.
#include <memory>

class CUIBaseClassDialog;
class IRadioOperationGate;

enum class ParameterPageKind { BaseInfo, Channel, Personality, Power, CallSign, Network };

// A new page object of that kind (no window yet). A page whose requests are
// radio operations of the model page (the power page's calibration) takes
// part in `gate` (none: a page on its own).
std::unique_ptr<CUIBaseClassDialog> MakeParameterPage(ParameterPageKind kind, IRadioOperationGate* gate);
