#pragma once
// Numbered locks that may be taken on one thread and released on another, and
// waited for with a time-out. Each lock is a queue of tokens: taking the lock
// takes a token, releasing it puts one back. The controller uses id 1 for the
// device commands and id 2 for connect and disconnect.
#include <mutex>

#include "core/sync/SyncList.h"

struct _LockSet {
    explicit _LockSet(int lockId) : id(lockId) {}
    int id;
    SyncList<int> tokens;  // each element is one permission to take the lock
};

class LockManagerService {
public:
    LockManagerService() = default;
    virtual ~LockManagerService();
    LockManagerService(const LockManagerService&) = delete;
    LockManagerService& operator=(const LockManagerService&) = delete;

    // True when the caller now holds lock `id`. The first Lock of an id
    // creates it already held by the caller. A negative time-out waits without
    // limit; a time-out answers false, and the caller must not unlock then.
    bool Lock(int id, int timeoutMs);
    // Puts a token back (waking one waiter); an id never locked is ignored.
    // Always true.
    bool Unlock(int id);

private:
    // The set of `id`, or null. Called under setsLock_.
    _LockSet* Find(int id);

    // Finding and creating a set happen under this lock, so two first users of
    // an id cannot both create it and both hold it.
    std::mutex setsLock_;
    SyncList<_LockSet*> sets_;
};
