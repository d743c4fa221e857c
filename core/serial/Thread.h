#pragma once
// The serial library's thread classes on std::thread.
//
// Start() runs Run() on a new thread; CHandlerThread::Run() calls Runx(). Run()
// may also be called directly on another thread (the controller hands the
// data-process worker to a unit of work's thread this way): the running state
// and WaitThread() then still work, because they follow Run() itself, not the
// std::thread. There is no safe termination on POSIX: threads stop
// cooperatively, and a thread that must be abandoned is detached.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CThread {
public:
    enum State { kNotStarted = 0, kRunning = 1, kStopped = 2 };

    explicit CThread(const char* name);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Runs Run() on a new thread; false when a thread of this object still
    // runs or no thread can be made.
    bool Start();
    // The thread body; marks the state running, calls Body(), then stopped.
    virtual void Run();
    // 0 not started, 1 running, 2 after it ended. Read under the thread's
    // lock, which the ending thread lets go as the last thing it does to this
    // object: once this answers 2 (or WaitThread answers 0), the thread has
    // left every member, and the object may be freed or run again even when
    // its thread was detached.
    int GetThreadState() const;
    // Waits until Run() has ended: 0 when it has, kWaitTimeoutCode (258) on
    // time-out. 0xFFFFFFFF waits without limit.
    virtual unsigned WaitThread(unsigned timeoutMs);
    // Lets the std::thread go: used by an object that deletes itself on its own
    // thread, and where a thread that does not stop must be abandoned.
    void Detach();
    // True when called on the thread that Start() created.
    bool IsCurrentThread() const;

    const char* GetName() const { return name_.c_str(); }
    // The std::thread's native handle, or null.
    explicit operator void*() const;

protected:
    virtual void Body() {}

private:
    void MarkRunning();
    void MarkStopped();

    std::string name_;
    std::thread thread_;
    mutable std::mutex mutex_;
    int state_ = kNotStarted;  // under mutex_
    std::condition_variable stopped_;
};

class CHandlerThread : public CThread {
public:
    CHandlerThread(void* owner, const char* name);
    ~CHandlerThread() override;

    // Called by Run() on the running thread.
    virtual void Runx() = 0;
    void* GetOwner() const { return owner_; }

protected:
    void Body() override { Runx(); }

private:
    void* owner_;
};
