#pragma once
// The serial library's link services: the remote link object built by a
// factory, the listener interface that receives frames the radio sends by
// itself, and the factory of receive-side recognisers named in the link
// settings.
#include <chrono>
#include <functional>
#include <memory>

#include "core/serial/DeviceUnit.h"
#include "core/serial/ExchangeRecord.h"
#include "core/serial/Protocol.h"
#include "core/serial/SerialTypes.h"

// Receives frames that answer no request. Both slots take ownership of the
// frame.
class CallBackConnector {
public:
    virtual ~CallBackConnector() = default;
    virtual void OnReceive(protocol* frame) = 0;
    virtual void OnReceiveOther(protocol* frame) = 0;
};

class ProtocolManagerService;

// Builds the receive-side recogniser of a link. The link settings carry one;
// the library calls it while it opens the link. The concrete form is
// PlacementnewConstructor<T, Base> (core/serial/ProtocolManagerService.h).
class PlacementnewConstructorBase {
public:
    virtual ~PlacementnewConstructorBase() = default;
    // A new recogniser built as a copy of the library's prototype, or null.
    // Free it with ProtocolManagerService::Destroy.
    virtual ProtocolManagerService* Create(const ProtocolManagerService* prototype) = 0;
};

// The link object: open, close, submit and a control call.
class IRemoteLinkService {
public:
    virtual ~IRemoteLinkService() = default;
    // Non-zero when the link is open. The unit's handler receives unasked
    // frames; its factory builds the recogniser; its attributes describe
    // frames on the link.
    virtual int Open(_DeviceUnit* unit) = 0;
    // Closes the link; answers the new open state (0). Ends every waiting
    // Submit at once.
    virtual int Close() = 0;
    // Sends the request once and waits up to its time-out for the reply (the
    // callers repeat). The reply is a new frame owned by the caller, or null.
    virtual protocol* Submit(protocol* request) = 0;
    virtual bool Control(int a, int b) = 0;
    // Waits until the line has stayed quiet for `wait.quiet` behind the last
    // answer a submit took: from the end of that answer, or from the last
    // bytes that came after it (a line that never falls silent ends the wait
    // a second later), so that a line whose first byte began on the wire
    // within that time is seen, however late the port hands bytes over. With
    // `wait.endAtLine` the first line that comes ends the wait. Answers
    // whether a line came that no request took, or began, since the last
    // submit ended, and whether the link is alive. Whole lines take their
    // usual road; the rest stays for the next submit to clear out.
    virtual QuietRecord AwaitQuiet(const QuietWait& wait) = 0;
    virtual int Reserved() { return 0; }
};

// The link object for a link kind, or null when the kind is unknown.
COBJECT GetRemoteServicefromFactory(unsigned kind);
void CloseRemoteServicefromFactory(COBJECT service);
// The interface of a handle from GetRemoteServicefromFactory (null for null).
IRemoteLinkService* AsRemoteLinkService(COBJECT service);

// Test seam: replaces the factory's link objects (an empty function restores
// the real serial link).
using RemoteLinkMaker = std::function<std::unique_ptr<IRemoteLinkService>(unsigned kind)>;
void SetRemoteLinkMaker(RemoteLinkMaker maker);

// A text form of the link settings: equal texts for equal settings. Writes at
// most size-1 bytes and a zero; answers the length.
int GetDU(const _DeviceUnit* unit, char* out, int size);

// Once at start, before any other call. Non-zero on success.
int InitializeSerial();
