#include "pages/RadioOperationGate.h"

#include <string>

#include <QWidget>

#include "Application/mfc/core/UIBaseClassDialog.h"
#include "core/serial/Log.h"
#include "store/message/IMessage.h"

namespace {

using linestate::kFailed;

// The status line of a press refused because an operation runs, and the
// line number it takes (its own, so that the running operation's line stays
// in progress).
const char* StatusKeyOperationRunning() { return "00000006.0004.0001"; }
constexpr int kOperationRefusedLine = 40;

}  // namespace

unsigned RadioOperationGate::Begin(Kind kind)
{
    if (Busy() || kind == kIdle) return 0;
    if (++issued_ == 0) ++issued_;
    running_ = kind;
    ticket_ = issued_;
    return ticket_;
}

bool RadioOperationGate::End(unsigned ticket)
{
    if (ticket == 0 || ticket != ticket_ || !Busy()) return false;
    running_ = kIdle;
    ticket_ = 0;
    return true;
}


bool RefuseWhileBusy(CUIBaseClassDialog& page, const IRadioOperationGate& gate, const char* what)
{
    if (!gate.Busy()) return false;
    const std::string line = std::string(what) + "(refused: another radio operation is still running)";
    Log("Pelorn", line.c_str());
    page.ShowInfo(StatusKeyOperationRunning(), kOperationRefusedLine, kFailed);
    return true;
}

void EndOperationOf(RadioOperationGate& gate, RadioOperationGate::Kind kind)
{
    if (gate.Running() == kind) gate.End(gate.Ticket());
}

void RunAsFileOperation(CUIBaseClassDialog& page, IRadioOperationGate& gate, const char* what,
                        const std::function<void()>& run)
{
    if (RefuseWhileBusy(page, gate, what)) return;
    // The gate is free again however the work ends, a throw included.
    struct EndOnLeaving {
        IRadioOperationGate& gate;
        const unsigned ticket;
        ~EndOnLeaving() { gate.End(ticket); }
    } end{gate, gate.Begin(IRadioOperationGate::kFile)};
    run();
}
