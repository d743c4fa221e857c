#pragma once
// An ordered map guarded by one SyncLock. A map of pointers never owns them.
#include <map>
#include <vector>

#include "core/sync/SyncLock.h"

template <typename K, typename V>
class SyncMap {
public:
    using map_type = std::map<K, V>;
    using iterator = typename map_type::iterator;

    SyncMap() = default;
    virtual ~SyncMap() { clear(); }
    SyncMap(const SyncMap&) = delete;
    SyncMap& operator=(const SyncMap&) = delete;

    // An existing key keeps its value.
    void insert(const K& key, const V& value)
    {
        SyncLockGuard g(&lock_);
        map_.insert(std::make_pair(key, value));
    }

    // Sets the value whether or not the key is present.
    void set(const K& key, const V& value)
    {
        SyncLockGuard g(&lock_);
        map_[key] = value;
    }

    iterator findIterator(const K& key)
    {
        SyncLockGuard g(&lock_);
        return map_.find(key);
    }

    // Address of the mapped value, or null for an absent key.
    V* find(const K& key)
    {
        SyncLockGuard g(&lock_);
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }

    // A copy of the mapped value; false for an absent key.
    bool lookup(const K& key, V& out)
    {
        SyncLockGuard g(&lock_);
        auto it = map_.find(key);
        if (it == map_.end()) return false;
        out = it->second;
        return true;
    }

    bool contains(const K& key)
    {
        SyncLockGuard g(&lock_);
        return map_.count(key) != 0;
    }

    void erase(const K& key)
    {
        SyncLockGuard g(&lock_);
        map_.erase(key);
    }

    // Erases every entry whose value equals value.
    void eraseValue(const V& value)
    {
        SyncLockGuard g(&lock_);
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second == value) it = map_.erase(it);
            else ++it;
        }
    }

    void clear()
    {
        SyncLockGuard g(&lock_);
        map_.clear();
    }

    bool empty()
    {
        SyncLockGuard g(&lock_);
        return map_.empty();
    }

    std::size_t size()
    {
        SyncLockGuard g(&lock_);
        return map_.size();
    }

    // A copy of the entries in key order, taken under the lock.
    std::vector<std::pair<K, V>> snapshot()
    {
        SyncLockGuard g(&lock_);
        return std::vector<std::pair<K, V>>(map_.begin(), map_.end());
    }

    // Unguarded iteration.
    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }

    SyncLock& lock() { return lock_; }

private:
    map_type map_;
    SyncLock lock_;
};
