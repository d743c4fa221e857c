#pragma once
// The controller: the single road from the windows and the data model to the
// radio and to each other. Through IController it runs command scripts, opens
// and closes the link, sends frames, queues and delivers events and hands out
// the numbered locks; through ContextImpl it receives the frames the link
// reports by itself.
//
// It owns the viewer registry (not the viewers), the numbered locks, the
// current link settings and their frame attributes, the link client while
// connected, and its two workers: the broadcast worker, which runs from
// construction to teardown, and the data-process worker, which runs while
// connected (both placed in Arena blocks).
//
// Threads: asynchronous Execute and ToggleConnection only commit a unit of
// work; the synchronous forms run on the unit's thread. Connect and Disconnect
// are serialised by lock 2, device commands by lock 1 (taken by the data
// model). SendBroadcast runs on any thread. The constructor and the teardown
// run on the UI thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "core/controller/IController.h"
#include "core/controller/LockManagerService.h"
#include "core/controller/ViewerRegistry.h"
#include "core/serial/DeviceUnit.h"

class IDatamodel;
class SerialClientService;
class DownupService;
template <typename T>
class CBroadcastAffair;

class ProccessController : public ContextImpl, public IController {
public:
    // Lock ids.
    static constexpr int kCommandLock = 1;
    static constexpr int kLinkLock = 2;

    // model may be null (no command runs then).
    explicit ProccessController(IDatamodel* model);
    // Shutdown. When an earlier teardown had to leave threads running
    // (HasAbandonedThreads), the object may be destroyed only after they have
    // ended; what they used goes then.
    ~ProccessController() override;
    ProccessController(const ProccessController&) = delete;
    ProccessController& operator=(const ProccessController&) = delete;

    // IController
    int Execute(char** script, IThreadAffair* unit, bool synchronous) override;
    int ToggleConnection(_DeviceUnit** unit, IThreadAffair* unitOfWork, bool synchronous) override;
    protocol* Send(protocol* request, IThreadAffair* unit) override;
    void PostBroadcast(CBRCAST* record) override;
    void SendBroadcast(BroadcastType type, BroadcastValue value) override;
    bool Lock(int id, int timeoutMs) override;
    bool Unlock(int id) override;
    bool ClientControl(int a, int b) override;
    QuietRecord ClientAwaitQuiet(const QuietWait& wait) override;
    int IsConnected() override { return connected_.load(); }
    void GetDeviceUnit(_DeviceUnit* out) override;
    void RegisterBroadcast(CallBackViewer* viewer, unsigned mask) override;
    void UnRegisterBroadcast(CallBackViewer* viewer, unsigned mask) override;
    // -1 failed (reported as -1), 1 connected (reported as 1) or already
    // connected (nothing reported). A connect fails without opening the port
    // when the data-process worker of the previous link does not end within
    // WorkerStopWaitMs (it is left running: its loop never runs twice), and,
    // once the shutdown has begun, when lock 2 is not free within the
    // shutdown's bound. The recogniser factory of the settings given is the
    // connect's to free, whether it opens the link or not.
    int Connect(_DeviceUnit* unit, IThreadAffair* unitOfWork) override;
    // 0 disconnected (reported as 2, then 0), 1 when not connected (nothing
    // reported). Once the shutdown has begun: -1 (nothing done, nothing
    // reported) when lock 2 is not free within the shutdown's bound. A
    // data-process worker the disconnect stops that does not end within
    // WorkerStopWaitMs is left running, and the link is closed all the same.
    int Disconnect(_DeviceUnit* unit, IThreadAffair* unitOfWork) override;
    int LastOpenError(std::u16string* port) override;

    // ContextImpl
    int OnProtocol(protocol* frame) override;
    // The teardown: stops the broadcast worker, closes the link, stops the
    // data-process worker, releases the link client and forgets the viewers;
    // each wait lasts at most what BeginShutdown was given (kShutdownWaitMs
    // without it). What a thread that did not end still uses is left alone
    // (HasAbandonedThreads); a later call, once those threads have ended,
    // frees it. Nothing more happens once everything is freed.
    void Shutdown() override;
    void Start() override {}

    // How long each wait of the shutdown and the teardown may last: for lock 2
    // (held by a connect or disconnect in progress) and for each worker to end.
    static constexpr std::uint32_t kShutdownWaitMs = 5000;
    // How long a connect or disconnect waits for the data-process worker it
    // stops, before the shutdown (on the protocols' time scale, which tests
    // shrink).
    static constexpr std::uint32_t kWorkerStopWaitMs = 5000;

    // First step of the program's shutdown, before the services go: tells the
    // data model the link is closing (a device command in flight takes the
    // radio out of configuration first), closes the link so that waiting
    // transactions end at once, stops the data-process worker (which may be
    // running on a connect's unit of work) and keeps any later connect from
    // starting it again. Each wait, here and in the teardown that follows,
    // lasts at most waitMs, and so does every later connect's and
    // disconnect's wait for lock 2 and for the worker. The link client stays
    // held until Disconnect or the teardown.
    void BeginShutdown(std::uint32_t waitMs = kShutdownWaitMs);

    // True once the teardown had to leave a thread running that still uses
    // this object (a worker that did not end in time, or a connect or
    // disconnect that kept lock 2): the object must then stay alive to the
    // end of the process, or at least until those threads have ended.
    bool HasAbandonedThreads() const { return teardown_.load() == Teardown::kKept; }

    // True while the data-process worker's thread runs (or a connect is
    // handing it one). After BeginShutdown: a worker that did not stop, which
    // still calls into the data model and the viewers.
    bool DataProcessRunning() const;

    // Disconnect, but waiting at most waitMs for lock 2: -1 (and nothing done)
    // when the lock was not free in time.
    int DisconnectWithin(std::uint32_t waitMs);

private:
    // The tests' reach into the teardown (the data-process worker, the wait
    // for threads a teardown left running).
    friend struct ProccessControllerSeam;

    // How far the controller's end has come; it only moves forward.
    enum class Teardown : int {
        kRunning,  // connects start the data-process worker
        kClosing,  // the shutdown has begun: no connect starts the worker again
        kKept,     // torn down, but threads left running still use this object
        kDone,     // torn down; nothing of it runs any more
    };

    // Moves the teardown state forward to `state` (never back).
    void Advance(Teardown state);
    bool Closing() const { return teardown_.load() != Teardown::kRunning; }

    // Stops the data-process worker, also when a connect has handed it to its
    // unit's thread and that thread has not started running it yet. False when
    // it did not end within waitMs (it is then left running).
    bool StopDataProcess(std::uint32_t waitMs);
    // The bound of a connect's or disconnect's wait for the data-process
    // worker: kWorkerStopWaitMs scaled, or the shutdown's bound once it began.
    std::uint32_t WorkerStopWaitMs() const;
    // Takes lock 2 for a connect or disconnect: without limit before the
    // shutdown (whoever holds it ends within bounds of its own), within the
    // shutdown's bound after it began. False when the time ran out.
    bool TakeLinkLock();
    // A connect that gave up before opening the port: frees the settings'
    // factory and leaves no open error behind for the window to name; -1,
    // reported to the unit of work.
    int GiveUpConnect(_DeviceUnit* unit, IThreadAffair* unitOfWork);
    // Frees the recogniser factory of settings a connect does not open.
    static void DropFactory(_DeviceUnit* unit);
    // Stops the broadcast worker and frees it; one that does not end in time
    // is kept, and freed by a later call once its thread has ended. False
    // while its thread still runs.
    bool EndBroadcastWorker(std::uint32_t waitMs);
    // Disconnect's work on the client it holds (under lock 2): the hooks
    // around the close, the workers, and the release of the client.
    void CloseHeldClient(IThreadAffair* unitOfWork);
    // The link reported a hang-up (on the data-process worker's thread):
    // disconnects when the link held now is the one that died, and reports
    // the closed link (event 1, value 0) to every viewer.
    void OnLinkLost();
    // Disconnect's work once lock 2 is held; releases it.
    int DisconnectLocked(_DeviceUnit* unit, IThreadAffair* unitOfWork);

    IDatamodel* model_;
    std::mutex unitLock_;                    // guards current_ and the open failure
    _DeviceUnit current_;
    int openError_ = 0;
    std::u16string openFailedPort_;
    _serialagreementcluster* attributes_ = nullptr;
    std::atomic<int> connected_{0};
    ViewerRegistry viewers_;
    // Send, ClientControl and ClientAwaitQuiet use the client under a shared
    // hold; it is released only under an exclusive one, so no transaction
    // sees it freed.
    std::shared_mutex clientUse_;
    SerialClientService* client_ = nullptr;
    DownupService* dataProcess_ = nullptr;
    std::atomic<CBroadcastAffair<ProccessController>*> broadcaster_{nullptr};
    // A broadcast worker whose thread did not end in time (kept, never freed
    // under it).
    CBroadcastAffair<ProccessController>* abandonedBroadcaster_ = nullptr;
    LockManagerService locks_;
    // Set while a connect has decided to run the data-process worker and the
    // worker may not be marked running yet.
    std::atomic<bool> workerHandoff_{false};
    std::atomic<Teardown> teardown_{Teardown::kRunning};
    // The bound of the teardown's waits, as the shutdown's first step gave it;
    // read by connects and disconnects on other threads.
    std::atomic<std::uint32_t> teardownWaitMs_{kShutdownWaitMs};
};
