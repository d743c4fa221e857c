#pragma once
// A list guarded by its own lock that is also a blocking queue. A list of
// pointers never owns what it points to.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "core/sync/Exceptions.h"

// Time-out value that waits without limit.
constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFFu;

template <typename T>
class SyncList {
public:
    using iterator = typename std::list<T>::iterator;

    SyncList() = default;
    virtual ~SyncList() = default;
    SyncList(const SyncList&) = delete;
    SyncList& operator=(const SyncList&) = delete;

    void pushBack(T value)
    {
        {
            std::lock_guard<std::recursive_mutex> g(mutex_);
            list_.push_back(std::move(value));
        }
        event_.notify_all();
    }

    void pushFront(T value)
    {
        {
            std::lock_guard<std::recursive_mutex> g(mutex_);
            list_.push_front(std::move(value));
        }
        event_.notify_all();
    }

    // Inserts before the zero-based index; a negative or too large index
    // appends. Does not wake waiting consumers.
    bool insert(int index, T value)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) {
            list_.push_back(std::move(value));
        } else {
            auto it = list_.begin();
            std::advance(it, index);
            list_.insert(it, std::move(value));
        }
        return true;
    }

    // Erases every element equal to value.
    void remove(const T& value)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        list_.remove(value);
    }

    template <typename Pred>
    void removeIf(Pred pred)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        list_.remove_if(pred);
    }

    iterator find(const T& value)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        return std::find(list_.begin(), list_.end(), value);
    }

    bool contains(const T& value)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        return std::find(list_.begin(), list_.end(), value) != list_.end();
    }

    void clear()
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        list_.clear();
    }

    // Takes every element out at once, under the lock.
    std::list<T> takeAll()
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        std::list<T> out;
        out.swap(list_);
        return out;
    }

    // A copy of the elements, taken under the lock.
    std::list<T> snapshot()
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        return list_;
    }

    template <typename F>
    void forEach(F f)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        for (auto& v : list_) f(v);
    }

    bool empty()
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        return list_.empty();
    }

    unsigned size()
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        return static_cast<unsigned>(list_.size());
    }

    // Copies the front element without taking it; false when the list is empty.
    bool tryPeekFront(T& out)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        if (list_.empty()) return false;
        out = list_.front();
        return true;
    }

    // Takes the front element without waiting; false when the list is empty.
    bool tryPopFront(T& out)
    {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        if (list_.empty()) return false;
        out = std::move(list_.front());
        list_.pop_front();
        return true;
    }

    // Takes the front element, waiting up to timeoutMs for one (kWaitInfinite:
    // no limit). Throws nullPointeroutException when the time runs out; the
    // list is then unchanged. Elements already queued are taken at once. Every
    // push wakes all waiters; a waiter that finds the list emptied by another
    // waits on, and the time-out bounds the whole call (it does not start
    // again after each wake-up). Must not be called while this thread holds
    // the list's lock.
    T popFront(std::uint32_t timeoutMs)
    {
        std::unique_lock<std::recursive_mutex> g(mutex_);
        auto ready = [this] { return !list_.empty(); };
        if (timeoutMs == kWaitInfinite) {
            event_.wait(g, ready);
        } else if (!event_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready)) {
            throw nullPointeroutException();
        }
        T value = std::move(list_.front());
        list_.pop_front();
        return value;
    }

    T popFrontWait() { return popFront(kWaitInfinite); }

    // Unguarded walk: callers hold their own lock or accept an unguarded walk.
    iterator begin() { return list_.begin(); }
    iterator end() { return list_.end(); }

    std::recursive_mutex& mutex() { return mutex_; }

private:
    std::list<T> list_;
    std::recursive_mutex mutex_;
    std::condition_variable_any event_;
};
