#pragma once
// The store interface: every file of the program's own (settings, language
// files, manifest, packages, parameter files) is read and written through it.
// The serial library's store factory builds the object for a path.
#include <cstddef>

#include "core/sync/SyncList.h"
#include "core/sync/SyncLock.h"

class IFileListener {
public:
    virtual ~IFileListener() = default;
    virtual void OnFileNotify(long value) = 0;
};

class IIOProxyService {
public:
    virtual ~IIOProxyService() = default;

    virtual void SetListener(IFileListener* listener, bool add)
    {
        SyncLockGuard g(&storeLock_);
        if (add) listeners_.pushBack(listener);
        else listeners_.remove(listener);
    }
    // Calls the first listener only.
    virtual void Notify(long value)
    {
        SyncLockGuard g(&storeLock_);
        IFileListener* first = nullptr;
        if (listeners_.tryPeekFront(first) && first) first->OnFileNotify(value);
    }
    virtual void Reserved1(long) {}
    virtual bool IsValid() = 0;
    virtual bool Truncate(long, long, long) { return false; }
    virtual bool Reserved2(long, long) { return false; }
    virtual bool Reserved3(long, long, long) { return false; }
    // Reads a value (or, without key, the section's plain lines) into out,
    // which holds outSize bytes; the text is always zero-terminated and cut to
    // fit. sectionPath joins levels with '$'.
    virtual bool Read(const char* section, const char* key, char* out, std::size_t outSize,
                      const char* defaultText, const char* sectionPath)
    {
        (void)section; (void)key; (void)defaultText; (void)sectionPath;
        if (out && outSize) out[0] = '\0';
        return false;
    }
    // The same on UTF-16LE files; outSize counts UTF-16 units.
    virtual bool ReadW(const char16_t* section, const char16_t* key, char16_t* out, std::size_t outSize,
                       const char16_t* defaultText, const char16_t* sectionPath)
    {
        (void)section; (void)key; (void)defaultText; (void)sectionPath;
        if (out && outSize) out[0] = u'\0';
        return false;
    }
    // keys may hold several keys separated by '\n'; a null value writes a
    // plain line.
    virtual bool Write(const char* section, const char* keys, const char* value, const char* sectionPath)
    {
        (void)section; (void)keys; (void)value; (void)sectionPath;
        return false;
    }

protected:
    SyncList<IFileListener*> listeners_;
    SyncLock storeLock_;
};
