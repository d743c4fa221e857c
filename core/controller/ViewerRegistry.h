#pragma once
// The registry of event receivers and the delivery of events to them.
//
// Several threads may deliver at once. A delivery raises the depth (under the
// registered guard), walks the registered map without holding any lock, and
// lowers the depth again; registrations and removals made while any delivery
// runs wait in two pending maps and are merged when the depth returns to zero,
// additions before removals. The map's structure therefore changes only at
// depth zero, under the registered guard, and never under a walking thread.
//
// Masks are bit masks: a receiver gets an event when (type & mask) != 0.
//
// Once Unregister has returned, no thread calls that receiver again: a removal
// during a delivery silences the entry at once and then waits until no other
// thread is inside the receiver's OnBroadcast. The calling thread itself may be
// inside it (a receiver that removes itself), which is not waited for.
//
// Lock order: the registered guard, then a pending guard, then an entry's own
// lock. No lock is held while a receiver runs.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/controller/CallBackViewer.h"
#include "core/sync/SyncLock.h"

class ViewerRegistry {
public:
    ViewerRegistry() = default;
    ~ViewerRegistry() = default;
    ViewerRegistry(const ViewerRegistry&) = delete;
    ViewerRegistry& operator=(const ViewerRegistry&) = delete;

    // A receiver already registered keeps its first mask. Null is ignored.
    void Register(CallBackViewer* viewer, unsigned mask);
    // The mask selects nothing; callers pass the mask they registered with.
    void Unregister(CallBackViewer* viewer, unsigned mask);
    // Delivers (type, value) on the calling thread to every receiver whose
    // mask shares a bit with type. A receiver that throws does not stop the
    // others.
    void Send(BroadcastType type, BroadcastValue value);
    // Forgets every receiver; while deliveries run, the receivers are silenced
    // at once and erased when the depth returns to zero.
    void Clear();

    // Deliveries now walking the map (any thread).
    int Depth() const { return depth_.load(); }

private:
    struct Entry {
        explicit Entry(unsigned m) : mask(m) {}
        // Records the calling thread as inside the receiver when the mask
        // matches; false (and nothing recorded) otherwise.
        bool Enter(BroadcastType type);
        void Leave();
        // No delivery starts calling the receiver after this.
        void Silence();
        // Waits until no thread but the caller is inside the receiver.
        void WaitForOtherCallers();

        std::mutex mutex;
        std::condition_variable left;
        unsigned mask;
        std::vector<std::thread::id> callers;
    };

    void Merge();

    SyncLock registeredGuard_;
    std::map<CallBackViewer*, std::shared_ptr<Entry>> registered_;
    SyncLock pendingAddGuard_;
    std::map<CallBackViewer*, unsigned> pendingAdd_;
    SyncLock pendingRemoveGuard_;
    std::map<CallBackViewer*, unsigned> pendingRemove_;
    std::atomic<int> depth_{0};
};
