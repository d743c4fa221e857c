#pragma once
// A unit of work: one request carried to the controller on a thread of its
// own, reporting its results as events. The request kinds are a command script
// (char) and link settings (_DeviceUnit); each unit implements the Commit of
// its kind.
#include <cstdint>

#include "core/controller/CallBackViewer.h"

class IController;
struct _DeviceUnit;

// What a device command's Finish may report besides 1 (done) and 0 (failed:
// the radio did not answer as asked).
// Cut short because the link was closed under it (a disconnect, the program's
// shutdown or restart); the radio was taken out of configuration mode first.
constexpr BroadcastValue kFinishCut = 2;
// The link was lost while the command needed it (the line hung up: a cable
// pulled, an adapter gone).
constexpr BroadcastValue kFinishLinkLost = 3;
// A byte-frame read or write whose radio did not answer the handshake that
// opens it: nothing was read or written. A silent radio, one at another baud
// rate or another device on the port all end so, so the port, the baud rate
// and the cable are the things to check. (The calibration ends with 0.)
constexpr BroadcastValue kFinishNoHandshake = 8;

// What a section's event carries when it brings no reply, in place of
// the reply's address (no address is this small), through every layer up to
// the page that shows the section: 0 nothing came in time; kFinishCut and
// kFinishLinkLost as above (the command's own end names them); and:
// A reply came but could not be used (of another form, items that do not
// parse, a value the program cannot take).
constexpr BroadcastValue kSectionAnswerUnusable = 4;
// Lines or frames came that no request asked for, so the section's answers
// cannot be told apart from them.
constexpr BroadcastValue kSectionAnswerInDoubt = 5;
// The answer is well formed but beyond what this edition can hold (more
// channels than its list takes).
constexpr BroadcastValue kSectionAnswerOverLimit = 6;
// The radio refused the request (a setting it did not take, a query it would
// not answer). A write section's event carries these reasons as a read
// section's does when the radio did not confirm it.
constexpr BroadcastValue kSectionRefused = 7;
// True for a section read event's value that is one of the reasons above
// (or a reason added later) rather than a reply's address: nothing is ever
// allocated in the first page of memory. Such a value is never dereferenced.
constexpr BroadcastValue kSmallestAddress = 4096;
constexpr bool IsSectionReason(BroadcastValue value) { return value < kSmallestAddress; }

class IThreadAffair {
public:
    virtual ~IThreadAffair() = default;
    // Takes a heap copy of the request, which the unit frees; starts the
    // unit's thread. False for a null request or a request of the other kind;
    // answers whether the thread started.
    virtual bool Commit(char* script, IController* service) { (void)script; (void)service; return false; }
    virtual bool Commit(_DeviceUnit* unit, IController* service) { (void)unit; (void)service; return false; }
    // Delivers (type, value) to the owner, or without owner to every viewer
    // through the service, on the calling thread.
    virtual bool Deliver(BroadcastValue value, BroadcastType type) = 0;
    // Deliver(value, the unit's code).
    virtual bool Finish(BroadcastValue value) = 0;
};
