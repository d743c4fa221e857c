#pragma once
// How the end of a model page's command shows on its status lines: a read or
// a write as its event reports it, and a command that ended for want of the
// link.
#include <cstdint>

class CUIBaseClassDialog;

// Status lines of a read or write that ended because the link was lost (the
// line hung up) or was closed under it (a disconnect, a restart).
const char* StatusKeyLinkLost();
const char* StatusKeyCommandCut();
// The line of a command that did not end well for want of the link
// (kFinishCut, kFinishLinkLost), or null.
const char* LinkOutcomeKey(std::intptr_t value);

// The end of a read or a write as its event reports it, on the page's read or
// write status line: 1 succeeded, 0 failed, kFinishCut cut short by a closed
// link, kFinishLinkLost the link was lost; any other value shows nothing.
void ShowReadOutcome(CUIBaseClassDialog& page, std::intptr_t value);
void ShowWriteOutcome(CUIBaseClassDialog& page, std::intptr_t value);
