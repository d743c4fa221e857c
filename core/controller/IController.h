#pragma once
// The controller's two interfaces: IController, the single road from the
// windows and the data model to the radio and to each other, and
// ContextImpl, through which the link hands over frames it received by itself.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/controller/CallBackViewer.h"
#include "core/serial/ExchangeRecord.h"

class IThreadAffair;
class protocol;
struct CBRCAST;
struct _DeviceUnit;

class IController {
public:
    virtual ~IController() = default;
    // Runs a command script: asynchronously on the unit's thread (1 when
    // committed), or synchronously (1, or 0 when the command is unknown or
    // failed).
    virtual int Execute(char** script, IThreadAffair* unit, bool synchronous) = 0;
    // Connects when disconnected, disconnects when connected. Asynchronous: 1
    // or 0 (committed or not); synchronous: Connect's (-1, 0, 1) or
    // Disconnect's (-1, 0, 1) result.
    virtual int ToggleConnection(_DeviceUnit** unit, IThreadAffair* unitOfWork, bool synchronous) = 0;
    // Submits a frame and answers the reply (owned by the caller) or null.
    virtual protocol* Send(protocol* request, IThreadAffair* unit) = 0;
    virtual void PostBroadcast(CBRCAST* record) = 0;
    virtual void SendBroadcast(BroadcastType type, BroadcastValue value) = 0;
    // Numbered locks 1 (device commands) and 2 (connect, disconnect); -1 waits
    // without limit.
    virtual bool Lock(int id, int timeoutMs) = 0;
    virtual bool Unlock(int id) = 0;
    virtual bool ClientControl(int a, int b) = 0;
    // Waits until the link's line stayed quiet behind the last answer taken
    // as `wait` says (the link's AwaitQuiet). Without a link: not alive,
    // nothing came.
    virtual QuietRecord ClientAwaitQuiet(const QuietWait& wait)
    {
        (void)wait;
        return {};
    }

    // The controller's own members, on the interface so that windows and the
    // data model can be tested against a fake controller.
    virtual int IsConnected() = 0;
    virtual void GetDeviceUnit(_DeviceUnit* out) = 0;
    virtual void RegisterBroadcast(CallBackViewer* viewer, unsigned mask) = 0;
    virtual void UnRegisterBroadcast(CallBackViewer* viewer, unsigned mask) = 0;
    virtual int Connect(_DeviceUnit* unit, IThreadAffair* unitOfWork) = 0;
    virtual int Disconnect(_DeviceUnit* unit, IThreadAffair* unitOfWork) = 0;
    // Why the last link that did not open failed: the system error number
    // (0 when the last open succeeded or none failed), with the port it was
    // asked for in *port (UTF-16, as in the link settings).
    virtual int LastOpenError(std::u16string* port)
    {
        if (port) port->clear();
        return 0;
    }
};

class ContextImpl {
public:
    virtual ~ContextImpl() = default;
    // A frame the link reported by itself; the callee frees it. Answers 0.
    virtual int OnProtocol(protocol* frame) = 0;
    virtual void Shutdown() = 0;
    virtual void Start() {}
};
