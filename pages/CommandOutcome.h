#pragma once
// How the end of a model page's command shows on its status lines: a read or
// a write as its event reports it, and a command that ended for want of the
// link.
#include <cstdint>
#include <functional>

#include <QString>

class CUIBaseClassDialog;
class ModelPageHost;

// Status lines of a read or write that ended because the link was lost (the
// line hung up) or was closed under it (a disconnect, a restart).
const char* StatusKeyLinkLost();
const char* StatusKeyCommandCut();
// The line of a command that did not end well for want of the link
// (kFinishCut, kFinishLinkLost), or null.
const char* LinkOutcomeKey(std::intptr_t value);

// The end of a read or a write as its event reports it, on the page's read or
// write status line: 1 succeeded, 0 failed, kFinishCut cut short by a closed
// link, kFinishLinkLost the link was lost, kFinishNoHandshake the radio did
// not answer the handshake; any other value shows nothing.
void ShowReadOutcome(CUIBaseClassDialog& page, std::intptr_t value);
void ShowWriteOutcome(CUIBaseClassDialog& page, std::intptr_t value);

// A byte-frame write whose every section the radio confirmed, but not the
// save that followed (`exitStep` false) or the exit from configuration mode:
// a line under `line` that says so and why, by the step event's value (a
// section reason: 0 no reply, an answer that could not be used, the link
// lost or closed). The write's own end line follows as usual.
void ShowUnconfirmedWriteStep(CUIBaseClassDialog& page, bool exitStep, int line, std::intptr_t reason);

// After a failed read: a second line on the read's status line that names
// the pages the read did not fill (they keep what they showed, which a write
// would send), when there are any; `translate` gives their titles.
void ShowUnreadPages(CUIBaseClassDialog& page, const ModelPageHost& host,
                     const std::function<QString(const char*)>& translate);
