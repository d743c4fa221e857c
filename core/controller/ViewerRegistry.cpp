/*
 * Keeps the receiver map stable while deliveries walk it without a lock. Send raises the depth,
 * calls each matching receiver, and the delivery that brings the depth back to zero runs Merge,
 * which applies pending additions and then pending removals. Register and Unregister change the
 * map directly only at depth zero and otherwise queue their change. Each Entry records which
 * threads are inside its receiver, so Unregister can silence it and then wait for those threads to
 * leave.
 */
#include "core/controller/ViewerRegistry.h"

#include <algorithm>

#include "core/serial/Log.h"

namespace {
// Attempts to find a stable depth before a registration is given up.
constexpr int kAttempts = 50;
} // namespace

// The mask test and the recording share the entry's lock, so a Silence cannot fall between them:
// once Silence returns, every thread that passed Enter is already in callers.
bool ViewerRegistry::Entry::Enter(BroadcastType type)
{
    std::lock_guard<std::mutex> g(mutex);
    if ((mask & type) == 0) return false;
    callers.push_back(std::this_thread::get_id());
    return true;
}

// Erases one occurrence only: a thread that enters the same receiver again from inside it is
// recorded twice and leaves twice.
void ViewerRegistry::Entry::Leave()
{
    std::lock_guard<std::mutex> g(mutex);
    auto it = std::find(callers.begin(), callers.end(), std::this_thread::get_id());
    if (it != callers.end()) callers.erase(it);
    left.notify_all();
}

void ViewerRegistry::Entry::Silence()
{
    std::lock_guard<std::mutex> g(mutex);
    mask = 0;
}

// Ids equal to the caller's own are ignored, so a receiver that unregisters itself from inside
// OnBroadcast does not wait for itself.
void ViewerRegistry::Entry::WaitForOtherCallers()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(mutex);
    left.wait(g, [&] {
        return std::all_of(callers.begin(), callers.end(), [&](const std::thread::id& id) { return id == self; });
    });
}

void ViewerRegistry::Register(CallBackViewer* viewer, unsigned mask)
{
    if (!viewer) return;
    // An attempt is spent only when the depth was nonzero at the first test and zero at the
    // second; after 50 such attempts the registration is logged as failed and dropped.
    for (int attempts = kAttempts; attempts > 0;) {
        --attempts;
        SyncLockGuard g(&registeredGuard_);
        if (registered_.count(viewer) != 0) return;
        if (depth_.load() != 0) {
            SyncLockGuard p(&pendingAddGuard_);
            // The depth may only have fallen since: a delivery raises it under
            // the registered guard, which is held here.
            if (depth_.load() != 0) {
                pendingAdd_.emplace(viewer, mask);  // an entry already there keeps its mask
                return;
            }
            continue;
        }
        registered_.emplace(viewer, std::make_shared<Entry>(mask));
        return;
    }
    Log("Pelorn", "ProccessController::RegisterBroadcast::failure(MAX <= 0)");
}

void ViewerRegistry::Unregister(CallBackViewer* viewer, unsigned mask)
{
    if (!viewer) return;
    std::shared_ptr<Entry> silenced;
    bool done = false;
    for (int attempts = kAttempts; attempts > 0 && !done;) {
        --attempts;
        SyncLockGuard g(&registeredGuard_);
        auto it = registered_.find(viewer);
        if (it == registered_.end()) {
            // Registered during a delivery and not merged yet: the merge drops
            // an entry whose mask is 0.
            SyncLockGuard p(&pendingAddGuard_);
            // Sets the pending mask to 0, which Merge skips instead of registering.
            if (auto pending = pendingAdd_.find(viewer); pending != pendingAdd_.end()) pending->second = 0;
            return;
        }
        if (depth_.load() != 0) {
            SyncLockGuard p(&pendingRemoveGuard_);
            if (depth_.load() != 0) {
                // Silenced before it is queued, so no delivery starting from here calls the
                // receiver.
                it->second->Silence();
                pendingRemove_.emplace(viewer, mask);
                silenced = it->second;
                done = true;
            }
            continue;
        }
        // Depth 0 under the registered guard: nothing walks the map.
        registered_.erase(it);
        done = true;
    }
    if (!done) {
        Log("Pelorn", "ProccessController::UnRegisterBroadcast::failure(MAX <= 0)");
        return;
    }
    // Waits after every guard is released, because a receiver still running may itself call
    // Register or Unregister and take the registered guard.
    if (silenced) silenced->WaitForOtherCallers();
}

void ViewerRegistry::Send(BroadcastType type, BroadcastValue value)
{
    {
        // Raised under the guard, so no registration or merge is between its
        // own depth test and its change of the map.
        SyncLockGuard g(&registeredGuard_);
        depth_.fetch_add(1);
    }
    try {
        for (auto it = registered_.begin(); it != registered_.end(); ++it) {
            Entry& entry = *it->second;
            if (!entry.Enter(type)) continue;
            try {
                it->first->OnBroadcast(type, value);
            } catch (...) {
                Log("Pelorn", "ProccessController::SendBroadcast(it->first->viewer)");
            }
            entry.Leave();
        }
    } catch (...) {
        Log("Pelorn", "ProccessController::SendBroadcast(map/set iterator not incrementable)");
    }
    // fetch_sub returns the old depth: with two deliveries, 2 to 1 returns early and only 1 to 0
    // merges.
    if (depth_.fetch_sub(1) - 1 != 0) return;
    Merge();
}

void ViewerRegistry::Merge()
{
    SyncLockGuard g(&registeredGuard_);
    {
        SyncLockGuard p(&pendingAddGuard_);
        // Rechecked because a delivery may have started since the fetch_sub; the pending entries
        // then wait for its merge.
        if (depth_.load() == 0) {
            for (const auto& [viewer, mask] : pendingAdd_) {
                if (mask != 0) registered_.emplace(viewer, std::make_shared<Entry>(mask));
            }
            pendingAdd_.clear();
        }
    }
    {
        SyncLockGuard p(&pendingRemoveGuard_);
        if (depth_.load() == 0) {
            // Removals run after additions, so a viewer found in both maps ends up removed.
            for (const auto& entry : pendingRemove_) registered_.erase(entry.first);
            pendingRemove_.clear();
        }
    }
}

void ViewerRegistry::Clear()
{
    SyncLockGuard g(&registeredGuard_);
    {
        SyncLockGuard p(&pendingAddGuard_);
        pendingAdd_.clear();
    }
    if (depth_.load() == 0) {
        registered_.clear();
        SyncLockGuard p(&pendingRemoveGuard_);
        pendingRemove_.clear();
        return;
    }
    SyncLockGuard p(&pendingRemoveGuard_);
    // Clear does not wait for threads inside receivers; entries are only silenced and erased at
    // the next merge.
    for (auto& [viewer, entry] : registered_) {
        entry->Silence();
        pendingRemove_.emplace(viewer, 0u);
    }
}
