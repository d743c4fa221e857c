#include "device/link/SerialClientService.h"

#include <cerrno>
#include <cstring>

#include "core/serial/Log.h"
#include "device/link/FrameLogMask.h"

namespace {
constexpr int kKeySize = 512;
constexpr int kLogTextSize = 1024;

std::string KeyOf(const _DeviceUnit* unit)
{
    char buffer[kKeySize];
    std::memset(buffer, 0, sizeof buffer);
    GetDU(unit, buffer, kKeySize);
    buffer[kKeySize - 1] = '\0';
    return std::string(buffer);
}

void LogFrame(const protocol* frame)
{
    char text[kLogTextSize];
    text[0] = '\0';
    frame->ToString(text, kLogTextSize);
    Log("Pelorn", text);
}

// Every log line of a frame masks the server password: installed before main.
const bool kMaskInstalled = (InstallFrameLogMask(), true);
} // namespace

SyncMap<std::string, SerialClientService*>& SerialClientService::Registry()
{
    static SyncMap<std::string, SerialClientService*> registry;
    return registry;
}

SyncLock& SerialClientService::RegistryLock()
{
    static SyncLock lock;
    return lock;
}

SerialClientService::SerialClientService(_DeviceUnit* unit)
{
    (void)kMaskInstalled;
    InstallFrameLogMask();
    remote_ = GetRemoteServicefromFactory(unit->kind);
    IRemoteLinkService* link = AsRemoteLinkService(remote_);
    if (!link) return;

    CallBackConnector* handler = unit->handler;
    AddListener(handler);
    // The library sees the client's own callback as the link's handler; the
    // caller's handler is a listener of it.
    unit->handler = &callback_;
    open_ = link->Open(unit);
    if (open_ == 0) openError_ = errno;
    unit->handler = handler;
    if (open_ == 0) link->Close();
    references_ = 1;
}

SerialClientService::~SerialClientService()
{
    if (remote_) CloseRemoteServicefromFactory(remote_);
    remote_ = nullptr;
    listeners_.clear();
    open_ = 0;
}

SerialClientService* SerialClientService::Acquire(_DeviceUnit* unit)
{
    if (!unit) return nullptr;
    const std::string key = KeyOf(unit);
    SyncLockGuard registry(&RegistryLock());
    SerialClientService* existing = nullptr;
    if (Registry().lookup(key, existing) && existing) {
        ++existing->references_;
        return existing;
    }
    auto* client = new SerialClientService(unit);
    if (client->open_ != 0) {
        Registry().insert(key, client);
        return client;
    }
    const int error = client->openError_ ? client->openError_ : EIO;
    client->Release();
    errno = error;
    return nullptr;
}

SerialClientService* SerialClientService::Release()
{
    SyncLockGuard registry(&RegistryLock());
    if (--references_ < 1) {
        {
            SyncLockGuard request(&requestLock_);
            Registry().eraseValue(this);
        }
        delete this;
    }
    return nullptr;
}

int SerialClientService::Close()
{
    IRemoteLinkService* link = AsRemoteLinkService(remote_);
    // The link's own close is thread-safe and ends a submit that is waiting
    // for its reply, so it runs before the request lock: a disconnect or a
    // shutdown never waits out the time-out of the transaction in flight.
    if (link) link->Close();
    SyncLockGuard request(&requestLock_);
    if (link) open_ = link->Close();
    return open_;
}

void SerialClientService::AddListener(CallBackConnector* listener)
{
    if (!listener) return;
    SyncLockGuard g(&listenerLock_);
    listeners_.pushBack(listener);
}

void SerialClientService::RemoveListener(CallBackConnector* listener)
{
    if (!listener) return;
    SyncLockGuard g(&listenerLock_);
    listeners_.remove(listener);
}

protocol* SerialClientService::Submit(protocol* request)
{
    if (open_ == 0) return nullptr;
    SyncLockGuard transaction(&requestLock_);
    IRemoteLinkService* link = AsRemoteLinkService(remote_);
    if (!link || !request) return nullptr;

    // The mask learns the password a network write carries before any of
    // its bytes can come back (an echo), and the one a reply carries before
    // a damaged repeat of it can reach the log.
    NoteFrameSecret(request->getData(), static_cast<std::size_t>(request->getLength()));
    LogFrame(request);
    protocol* reply = link->Submit(request);
    if (reply) {
        NoteFrameSecret(reply->getData(), static_cast<std::size_t>(reply->getLength()));
        LogFrame(reply);
    }
    else Log("Pelorn", "Response:null");
    return reply;
}

bool SerialClientService::ForwardControl(int a, int b)
{
    if (open_ == 0) return false;
    IRemoteLinkService* link = AsRemoteLinkService(remote_);
    return link ? link->Control(a, b) : false;
}

QuietRecord SerialClientService::AwaitQuiet(const QuietWait& wait)
{
    if (open_ == 0) return {};
    // One exchange at a time on a link: the wait belongs to the last one.
    SyncLockGuard transaction(&requestLock_);
    IRemoteLinkService* link = AsRemoteLinkService(remote_);
    return link ? link->AwaitQuiet(wait) : QuietRecord{};
}

void SerialClientService::DeleteProtocol(protocol** frame)
{
    if (!frame) return;
    delete *frame;
    *frame = nullptr;
}

void SerialClientService::NotifyListeners(protocol* frame, int kind)
{
    if (!frame) return;
    SyncLockGuard g(&listenerLock_);
    if (kind != 0 && kind != 1) {
        delete frame;
        return;
    }
    auto last = listeners_.end();
    if (listeners_.begin() == last) {
        delete frame;
        return;
    }
    --last;
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        protocol* given = it == last ? frame : new protocol(*frame);
        if (kind == 0) (*it)->OnReceive(given);
        else (*it)->OnReceiveOther(given);
    }
}
