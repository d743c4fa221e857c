#pragma once
// The one radio operation a model page runs at a time, and the refusal of a
// press while it runs.
#include <functional>

class CUIBaseClassDialog;

// What a page that takes part in its model page's operation sees of it: it
// may start one, end its own, and ask whether one runs. The model page hands
// it to such a page when it builds it.
class IRadioOperationGate {
public:
    enum Kind : int { kIdle = 0, kRead, kWrite, kCalibration, kEnterConfig, kQuitConfig, kFile };

    // Starts an operation: its ticket (never 0), or 0 with nothing changed
    // when one runs already.
    virtual unsigned Begin(Kind kind) = 0;
    // Ends the operation holding that ticket and answers true; a ticket of an
    // operation that has ended already changes nothing.
    virtual bool End(unsigned ticket) = 0;
    virtual bool Busy() const = 0;

protected:
    ~IRadioOperationGate() = default;
};

// The radio operation a model page runs, at most one at a time: a read, a
// write (from the hand-over of its script), an input-voltage calibration, on
// the terminal page entering or leaving configuration mode (each from its
// link request), and an import or export while its file is handled. While
// one runs, the page and the power page start no other. An operation ends on
// its outcome event, or, should that never come, when the unit of work that
// carried it has gone (see OperationUnit). UI thread only.
class RadioOperationGate final : public IRadioOperationGate {
public:
    unsigned Begin(Kind kind) override;
    bool End(unsigned ticket) override;
    bool Busy() const override { return running_ != kIdle; }
    Kind Running() const { return running_; }
    unsigned Ticket() const { return ticket_; }

private:
    Kind running_ = kIdle;
    unsigned ticket_ = 0;
    unsigned issued_ = 0;
};

// When the gate is busy: logs `what` as refused, shows the refusal line on
// `page` and answers true. Otherwise answers false.
bool RefuseWhileBusy(CUIBaseClassDialog& page, const IRadioOperationGate& gate, const char* what);
// Ends the running operation when it is of that kind (its outcome arrived).
void EndOperationOf(RadioOperationGate& gate, RadioOperationGate::Kind kind);
// Runs an import or export as the page's operation, or refuses it while
// another runs. The gate is free again however `run` ends.
void RunAsFileOperation(CUIBaseClassDialog& page, IRadioOperationGate& gate, const char* what,
                        const std::function<void()>& run);
