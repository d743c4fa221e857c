#include "core/controller/LockManagerService.h"

LockManagerService::~LockManagerService()
{
    for (_LockSet* set : sets_.takeAll()) delete set;
}

_LockSet* LockManagerService::Find(int id)
{
    for (_LockSet* set : sets_.snapshot()) {
        if (set->id == id) return set;
    }
    return nullptr;
}

bool LockManagerService::Lock(int id, int timeoutMs)
{
    _LockSet* set = nullptr;
    {
        std::lock_guard<std::mutex> g(setsLock_);
        set = Find(id);
        if (!set) {
            // The first caller of an id holds it at once.
            sets_.pushBack(new _LockSet(id));
            return true;
        }
    }
    // Sets are never removed while the manager lives, so the set stays valid
    // outside the lock.
    try {
        int token = timeoutMs < 0 ? set->tokens.popFrontWait()
                                  : set->tokens.popFront(static_cast<std::uint32_t>(timeoutMs));
        return token != 0;
    } catch (const nullPointeroutException&) {
        return false;
    }
}

bool LockManagerService::Unlock(int id)
{
    _LockSet* set = nullptr;
    {
        std::lock_guard<std::mutex> g(setsLock_);
        set = Find(id);
    }
    if (set) set->tokens.pushBack(1);
    return true;
}
