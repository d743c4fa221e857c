#pragma once
// A re-entrant lock and its scoped guard. Every block that holds a SyncLock is a
// scope holding a SyncLockGuard, so the lock is left on every way out.
#include <mutex>

class SyncLock {
public:
    SyncLock() = default;
    ~SyncLock() = default;
    SyncLock(const SyncLock&) = delete;
    SyncLock& operator=(const SyncLock&) = delete;

    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }
    // Non-zero when the lock was entered.
    int tryEnter() { return mutex_.try_lock() ? 1 : 0; }

    // Lockable interface, so standard guards and condition variables work too.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

class SyncLockGuard {
public:
    explicit SyncLockGuard(SyncLock* lock) : lock_(lock) { if (lock_) lock_->enter(); }
    ~SyncLockGuard() { if (lock_) lock_->leave(); }
    SyncLockGuard(const SyncLockGuard&) = delete;
    SyncLockGuard& operator=(const SyncLockGuard&) = delete;

private:
    SyncLock* lock_;
};
