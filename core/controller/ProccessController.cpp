#include "core/controller/ProccessController.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "core/affair/IThreadAffair.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/BroadcastQueue.h"
#include "core/controller/CBroadcastAffair.h"
#include "core/controller/IDatamodel.h"
#include "core/serial/Link.h"
#include "core/serial/Log.h"
#include "core/serial/ProtocolManagerService.h"
#include "core/serial/SerialTypes.h"
#include "core/serial/TimeScale.h"
#include "core/sync/Arena.h"
#include "device/link/DownupService.h"
#include "device/link/SerialClientService.h"
#include "device/recognise/UserProtocolManagerService.h"

namespace {

using BroadcastWorker = CBroadcastAffair<ProccessController>;

// The two bytes that separate the items of a command script.
constexpr char kScriptSeparator[] = "\x04\x04";

// The event of the link's state and the value of a closed link.
constexpr BroadcastType kLinkEvent = 1;
constexpr BroadcastValue kLinkClosed = 0;

// How long the data-process worker waits for lock 2 at a time after a
// hang-up before it looks again whether it is being stopped.
constexpr int kLinkLostLockSliceMs = 20;

} // namespace

ProccessController::ProccessController(IDatamodel* model) : model_(model)
{
    // Link defaults: kind 0 (opened as 1), 115200 baud, line bytes 0 8 0, the
    // port "COM", and a frame-attribute record with the text head "\r\n" and
    // the two-byte tail "\r\n".
    current_ = _DeviceUnit{};
    current_.SetPortName(u"COM");
    attributes_ = new _serialagreementcluster();
    attributes_->marker = 1;
    attributes_->SetHead("\r\n", 0);
    attributes_->SetTail("\r\n", 2);
    current_.attributes = attributes_;

    if (void* block = ArenaAllocate(static_cast<int>(sizeof(BroadcastWorker)), Arena::Instance())) {
        broadcaster_.store(new (block) BroadcastWorker(this));
    } else {
        Log("Pelorn", "ProccessController::ProccessController(no broadcast worker)");
    }
    if (void* block = ArenaAllocate(static_cast<int>(sizeof(DownupService)), Arena::Instance())) {
        dataProcess_ = new (block) DownupService(this, "data process center");
    } else {
        Log("Pelorn", "ProccessController::ProccessController(no data-process worker)");
    }
}

ProccessController::~ProccessController() { Shutdown(); }

int ProccessController::Execute(char** script, IThreadAffair* unit, bool synchronous)
{
    if (!script || !*script) return 0;
    if (!synchronous && unit) {
        // The unit frees the copy; its thread runs Execute(&copy, unit, true).
        std::size_t length = std::strlen(*script);
        char* copy = new char[length + 1];
        std::memcpy(copy, *script, length + 1);
        if (unit->Commit(copy, this)) return 1;
        delete[] copy;
        return 0;
    }
    if (!model_) return 0;
    TextTokenizer items(*script, static_cast<unsigned>(std::strlen(*script)), kScriptSeparator);
    std::string name = items.HasMoreTokens() ? items.NextToken() : std::string();
    return model_->ExecuteCommand(unit, *script, 0, name.c_str()) == -1 ? 0 : 1;
}

int ProccessController::ToggleConnection(_DeviceUnit** unit, IThreadAffair* unitOfWork, bool synchronous)
{
    _DeviceUnit* settings = unit ? *unit : nullptr;
    if (!synchronous && unitOfWork) return unitOfWork->Commit(settings, this) ? 1 : 0;
    // Read without lock 2; Connect and Disconnect test it again under it.
    return connected_.load() ? Disconnect(settings, unitOfWork) : Connect(settings, unitOfWork);
}

int ProccessController::Connect(_DeviceUnit* unit, IThreadAffair* unitOfWork)
{
    if (!TakeLinkLock()) {
        Log("Pelorn", "ProccessController::Connect(lock 2 still held; not connected)");
        return GiveUpConnect(unit, unitOfWork);
    }
    if (connected_.load()) {
        Unlock(kLinkLock);
        DropFactory(unit);
        return 1;
    }
    if (dataProcess_) {
        // A worker that was asked to stop (after a hang-up) is let end first,
        // so that the worker of this link is started afresh. One that does not
        // end in time still runs its loop over the queue: running it for this
        // link as well would run that loop twice, so the connect gives up.
        if (unitOfWork || dataProcess_->StopRequested()) {
            if (!StopDataProcess(WorkerStopWaitMs())) {
                Log("Pelorn", "ProccessController::Connect(the previous data-process worker still runs; not connected)");
                Unlock(kLinkLock);
                return GiveUpConnect(unit, unitOfWork);
            }
        } else {
            dataProcess_->ClearQueue();
        }
    }

    _DeviceUnit copy;
    {
        std::lock_guard<std::mutex> g(unitLock_);
        copy = unit ? *unit : current_;
    }
    // Kind 0 is opened as the serial link. (Other kinds would have their
    // address or name texts checked by the library; this program opens only
    // the serial link.)
    if (copy.kind == 0) copy.kind = 1;
    if (!copy.handler && dataProcess_) copy.handler = dataProcess_->Connector();
    if (!copy.factory) {
        copy.factory = new PlacementnewConstructor<UserProtocolManagerService, ProtocolManagerService>(
            CreateUserProtocolManagerService);
    }

    SerialClientService* client = SerialClientService::Acquire(&copy);
    const int openError = client ? 0 : errno;
    delete copy.factory;  // the link has built its recogniser, or failed
    copy.factory = nullptr;
    {
        // Recorded before the outcome is reported, so a window that hears of
        // the failure finds why.
        std::lock_guard<std::mutex> g(unitLock_);
        openError_ = openError;
        openFailedPort_ = client ? std::u16string() : std::u16string(copy.portName);
    }
    if (!client) {
        connected_.store(0);
        Unlock(kLinkLock);
        if (unitOfWork) unitOfWork->Finish(ValueOf(-1));
        return -1;
    }
    {
        std::unique_lock<std::shared_mutex> g(clientUse_);
        client_ = client;
    }
    connected_.store(1);
    {
        std::lock_guard<std::mutex> g(unitLock_);
        current_ = copy;
    }
    if (model_) model_->OnConnected();
    if (unitOfWork) unitOfWork->Finish(1);

    const bool runWorker = dataProcess_ && !Closing();
    if (runWorker) {
        workerHandoff_.store(true);
        // A worker that is not running now starts afresh: an earlier stop
        // request does not end its new run.
        if (dataProcess_->GetThreadState() != CThread::kRunning) dataProcess_->Rearm();
    }
    Unlock(kLinkLock);
    if (runWorker) {
        if (unitOfWork) {
            // This unit's thread becomes the data-process worker's thread until
            // the worker is stopped.
            dataProcess_->Run();
        } else if (dataProcess_->GetThreadState() != CThread::kRunning) {
            try {
                dataProcess_->Start();
            } catch (const std::exception&) {
                Log("Pelorn", "ProccessController::Connect(data-process worker not started)");
            }
        }
        // Nothing of the controller is touched after this.
        workerHandoff_.store(false);
    }
    return 1;
}

void ProccessController::DropFactory(_DeviceUnit* unit)
{
    if (!unit) return;
    delete unit->factory;
    unit->factory = nullptr;
}

int ProccessController::GiveUpConnect(_DeviceUnit* unit, IThreadAffair* unitOfWork)
{
    DropFactory(unit);
    {
        std::lock_guard<std::mutex> g(unitLock_);
        openError_ = 0;
        openFailedPort_.clear();
    }
    if (unitOfWork) unitOfWork->Finish(ValueOf(-1));
    return -1;
}

int ProccessController::Disconnect(_DeviceUnit* unit, IThreadAffair* unitOfWork)
{
    if (!TakeLinkLock()) {
        Log("Pelorn", "ProccessController::Disconnect(lock 2 still held; link left to the teardown)");
        return -1;
    }
    return DisconnectLocked(unit, unitOfWork);
}

bool ProccessController::TakeLinkLock()
{
    if (!Closing()) return Lock(kLinkLock, -1);
    return Lock(kLinkLock, static_cast<int>(std::min<std::uint32_t>(teardownWaitMs_.load(), INT_MAX)));
}

std::uint32_t ProccessController::WorkerStopWaitMs() const
{
    return Closing() ? teardownWaitMs_.load() : ScaledMs(kWorkerStopWaitMs);
}

int ProccessController::DisconnectWithin(std::uint32_t waitMs)
{
    if (!Lock(kLinkLock, static_cast<int>(waitMs))) return -1;
    return DisconnectLocked(nullptr, nullptr);
}

int ProccessController::DisconnectLocked(_DeviceUnit* unit, IThreadAffair* unitOfWork)
{
    if (!connected_.load()) {
        Unlock(kLinkLock);
        return 1;
    }
    CloseHeldClient(unitOfWork);
    connected_.store(0);
    {
        std::lock_guard<std::mutex> g(unitLock_);
        current_.kind = 0;
    }
    if (unit) unit->kind = 0;
    Unlock(kLinkLock);
    if (unitOfWork) unitOfWork->Finish(0);
    return 0;
}

void ProccessController::CloseHeldClient(IThreadAffair* unitOfWork)
{
    // client_ changes only under lock 2 (and the teardown), so it is read
    // here without the shared hold.
    SerialClientService* client = client_;
    if (!client) return;
    if (unitOfWork) unitOfWork->Finish(2);
    // A device command in flight takes the radio out of configuration before
    // the link goes (the hook waits for it, bounded).
    if (model_) model_->OnClosing();
    client->Close();
    if (model_) model_->OnClosed();
    if (dataProcess_) {
        // A worker that does not end in time is left running (logged); the
        // link is closed under it all the same, and the next connect waits
        // for it again.
        if (unitOfWork) StopDataProcess(WorkerStopWaitMs());
        else dataProcess_->ClearQueue();
    }
    if (BroadcastWorker* worker = broadcaster_.load()) worker->Clear();
    std::unique_lock<std::shared_mutex> g(clientUse_);
    if (dataProcess_) client->RemoveListener(dataProcess_->Connector());
    client_ = client->Release();
}

void ProccessController::OnLinkLost()
{
    // A disconnect or a connect that holds lock 2 may be waiting for this very
    // worker to stop; it closes the link itself then, so the wait for the lock
    // gives way to a stop request.
    while (!Lock(kLinkLock, kLinkLostLockSliceMs)) {
        if (Closing() || (dataProcess_ && dataProcess_->StopRequested())) return;
    }
    // The notice may be late: only the link held now, when it is dead, is
    // closed. Once the program shuts down the shutdown closes it (the data
    // model may be gone already).
    const bool lost =
        !Closing() && connected_.load() && client_ && !client_->ForwardControl(kLinkControlQuery, 0);
    if (!lost) {
        Unlock(kLinkLock);
        return;
    }
    Log("Pelorn", "ProccessController::OnLinkLost(the link hung up; disconnected)");
    CloseHeldClient(nullptr);
    // This worker ends once this notice is handled, and with it the connect's
    // unit of work that runs it; the next connect starts it again.
    if (dataProcess_) dataProcess_->Stop();
    connected_.store(0);
    {
        std::lock_guard<std::mutex> g(unitLock_);
        current_.kind = 0;
    }
    Unlock(kLinkLock);
    // Every window learns that no link is open.
    SendBroadcast(kLinkEvent, kLinkClosed);
}

protocol* ProccessController::Send(protocol* request, IThreadAffair* unit)
{
    std::shared_lock<std::shared_mutex> g(clientUse_);
    if (!client_) return nullptr;
    // No unit of work carries a frame: a request with a unit is not sent.
    if (unit) return nullptr;
    return client_->Submit(request);
}

void ProccessController::PostBroadcast(CBRCAST* record)
{
    if (!record) return;  // a null element would be the worker's stop marker
    if (broadcaster_.load()) BroadcastQueue().pushBack(record);
    else FreeBroadcast(record);
}

void ProccessController::SendBroadcast(BroadcastType type, BroadcastValue value) { viewers_.Send(type, value); }

bool ProccessController::Lock(int id, int timeoutMs)
{
    if (id != kCommandLock && id != kLinkLock) return false;
    return locks_.Lock(id, timeoutMs);
}

bool ProccessController::Unlock(int id)
{
    if (id != kCommandLock && id != kLinkLock) return false;
    return locks_.Unlock(id);
}

bool ProccessController::ClientControl(int a, int b)
{
    std::shared_lock<std::shared_mutex> g(clientUse_);
    return client_ ? client_->ForwardControl(a, b) : false;
}

QuietRecord ProccessController::ClientAwaitQuiet(const QuietWait& wait)
{
    std::shared_lock<std::shared_mutex> g(clientUse_);
    return client_ ? client_->AwaitQuiet(wait) : QuietRecord{};
}

void ProccessController::GetDeviceUnit(_DeviceUnit* out)
{
    if (!out) return;
    std::lock_guard<std::mutex> g(unitLock_);
    *out = current_;
}

int ProccessController::LastOpenError(std::u16string* port)
{
    std::lock_guard<std::mutex> g(unitLock_);
    if (port) *port = openFailedPort_;
    return openError_;
}

void ProccessController::RegisterBroadcast(CallBackViewer* viewer, unsigned mask) { viewers_.Register(viewer, mask); }

void ProccessController::UnRegisterBroadcast(CallBackViewer* viewer, unsigned mask) { viewers_.Unregister(viewer, mask); }

int ProccessController::OnProtocol(protocol* frame)
{
    if (!frame) return 0;
    const unsigned code = frame->GetSignalCode();
    if (code == kLinkLostSignal) {
        // The link's own notice, no event of any window.
        delete frame;
        OnLinkLost();
        return 0;
    }
    if (code) SendBroadcast(code, reinterpret_cast<BroadcastValue>(frame));
    delete frame;
    return 0;
}

bool ProccessController::StopDataProcess(std::uint32_t waitMs)
{
    if (!dataProcess_) return true;
    if (dataProcess_->IsWorkerThread()) {
        // The worker cannot wait for itself: it ends after the frame it is on.
        dataProcess_->Stop();
        return true;
    }
    // A connect that handed the worker to its unit's thread may not have
    // reached Run yet: a Stop before that would find nothing running and the
    // worker would then run on unstopped. The window is a few instructions.
    while (workerHandoff_.load() && dataProcess_->GetThreadState() != CThread::kRunning) std::this_thread::yield();
    if (dataProcess_->Stop(waitMs) != 1) {
        Log("Pelorn", "ProccessController::StopDataProcess(worker did not end; left running)");
        return false;
    }
    // The connect's thread leaves the controller right after the worker ends.
    while (workerHandoff_.load()) std::this_thread::yield();
    return true;
}

void ProccessController::Advance(Teardown state)
{
    Teardown now = teardown_.load();
    while (now < state && !teardown_.compare_exchange_weak(now, state)) {
    }
}

void ProccessController::BeginShutdown(std::uint32_t waitMs)
{
    // Set before the state moves on, so that a connect or disconnect that
    // sees the shutdown begun waits with this bound.
    teardownWaitMs_.store(waitMs);
    // Under lock 2, so that a connect either has decided to run the worker
    // (and StopDataProcess then stops it) or sees the state and does not. A
    // connect or disconnect that keeps the lock longer does not hold up the
    // shutdown: the state moves on anyway.
    const bool locked = Lock(kLinkLock, static_cast<int>(waitMs));
    Advance(Teardown::kClosing);
    if (locked) Unlock(kLinkLock);
    else Log("Pelorn", "ProccessController::BeginShutdown(lock 2 still held; going on)");

    bool linkHeld = false;
    {
        std::shared_lock<std::shared_mutex> g(clientUse_);
        linkHeld = client_ != nullptr;
    }
    // A device command in flight takes the radio out of configuration before
    // the link is closed under it.
    if (linkHeld && model_) model_->OnClosing();
    {
        std::shared_lock<std::shared_mutex> g(clientUse_);
        if (client_) client_->Close();
    }
    if (linkHeld && model_) model_->OnClosed();
    StopDataProcess(waitMs);
}

bool ProccessController::DataProcessRunning() const
{
    return dataProcess_ && (workerHandoff_.load() || dataProcess_->GetThreadState() == CThread::kRunning);
}

bool ProccessController::EndBroadcastWorker(std::uint32_t waitMs)
{
    if (BroadcastWorker* worker = broadcaster_.exchange(nullptr)) {
        if (worker->Stop(waitMs) == kWaitTimeoutCode) {
            // Its thread still runs inside a receiver: leave the worker (and
            // its block) alive rather than free what the thread uses.
            abandonedBroadcaster_ = worker;
            return false;
        }
        ArenaDelete(worker, Arena::Instance());
        return true;
    }
    // The state is read under the worker's own lock, which its thread lets go
    // last: seen ended, the thread has left the worker and it may go.
    if (abandonedBroadcaster_ && abandonedBroadcaster_->GetThreadState() != CThread::kRunning) {
        ArenaDelete(abandonedBroadcaster_, Arena::Instance());
        abandonedBroadcaster_ = nullptr;
    }
    return abandonedBroadcaster_ == nullptr;
}

void ProccessController::Shutdown()
{
    if (teardown_.load() == Teardown::kDone) return;
    const std::uint32_t waitMs = teardownWaitMs_.load();
    // Both workers stop before the registry is emptied. A worker that does
    // not end in time goes on using this object (the registry, OnProtocol):
    // the object is then left alive, and nothing it uses is freed here.
    const bool broadcasterEnded = EndBroadcastWorker(waitMs);
    // A connect in progress finishes first (see BeginShutdown); the lock is
    // kept until the client is released, so no disconnect releases it too. A
    // data-process worker that meets a hang-up meanwhile gives the lock up.
    const bool locked = Lock(kLinkLock, static_cast<int>(waitMs));
    Advance(Teardown::kClosing);
    {
        std::shared_lock<std::shared_mutex> g(clientUse_);
        if (client_) client_->Close();
    }
    const bool linkUsersEnded = StopDataProcess(waitMs) && locked;
    if (!linkUsersEnded) {
        // A connect or disconnect still holds lock 2 and may still use the
        // client; the data-process worker still calls OnProtocol.
        Log("Pelorn", "ProccessController::Shutdown(threads still running; controller kept)");
    } else {
        if (SerialClientService* client = client_) {
            std::unique_lock<std::shared_mutex> g(clientUse_);
            if (dataProcess_) client->RemoveListener(dataProcess_->Connector());
            client_ = client->Release();
        }
        if (dataProcess_) {
            ArenaDelete(dataProcess_, Arena::Instance());
            dataProcess_ = nullptr;
        }
    }
    if (locked) Unlock(kLinkLock);
    connected_.store(0);
    viewers_.Clear();
    if (!broadcasterEnded || !linkUsersEnded) {
        Advance(Teardown::kKept);
        return;
    }
    {
        std::lock_guard<std::mutex> g(unitLock_);
        current_.attributes = nullptr;
    }
    delete attributes_;
    attributes_ = nullptr;
    Advance(Teardown::kDone);
}
