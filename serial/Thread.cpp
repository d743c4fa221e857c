#include "core/serial/Thread.h"

#include <chrono>
#include <system_error>

#include "core/serial/SerialTypes.h"

CThread::CThread(const char* name) : name_(name ? name : "") {}

CThread::~CThread()
{
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
}

bool CThread::Start()
{
    std::lock_guard<std::mutex> g(mutex_);
    if (state_ == kRunning) return false;
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) return false;
        thread_.join();
    }
    // Running from here on, so a WaitThread right after Start waits for the body.
    const int before = state_;
    state_ = kRunning;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread could be made: nothing runs, and no waiter may hang on it.
        state_ = before;
        stopped_.notify_all();
        return false;
    }
    return true;
}

void CThread::MarkRunning()
{
    std::lock_guard<std::mutex> g(mutex_);
    state_ = kRunning;
}

void CThread::MarkStopped()
{
    // Whoever sees the end may free this object at once: the notification
    // goes out under the lock, and the lock is let go last.
    std::lock_guard<std::mutex> g(mutex_);
    state_ = kStopped;
    stopped_.notify_all();
}

void CThread::Run()
{
    MarkRunning();
    Body();
    // The last this thread does to the object (see MarkStopped).
    MarkStopped();
}

int CThread::GetThreadState() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return state_;
}

unsigned CThread::WaitThread(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> g(mutex_);
    auto ended = [this] { return state_ != kRunning; };
    if (timeoutMs == 0xFFFFFFFFu) {
        stopped_.wait(g, ended);
        return 0;
    }
    return stopped_.wait_for(g, std::chrono::milliseconds(timeoutMs), ended) ? 0 : kWaitTimeoutCode;
}

void CThread::Detach()
{
    std::lock_guard<std::mutex> g(mutex_);
    if (thread_.joinable()) thread_.detach();
}

bool CThread::IsCurrentThread() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

CThread::operator void*() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return thread_.joinable() ? reinterpret_cast<void*>(const_cast<std::thread&>(thread_).native_handle()) : nullptr;
}

CHandlerThread::CHandlerThread(void* owner, const char* name) : CThread(name), owner_(owner) {}

CHandlerThread::~CHandlerThread() = default;
