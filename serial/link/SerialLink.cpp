#include "serial/link/SerialLink.h"

#include <asm/ioctls.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "core/serial/Log.h"
#include "core/serial/SerialTypes.h"

namespace {

// The port name is UTF-16; paths are native UTF-8. A trailing ':' (as the
// port list writes names) and Windows separators are dropped.
std::string PortPath(const char16_t* name)
{
    std::string out;
    for (std::size_t i = 0; name[i] != u'\0'; ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c < 0xDC00 && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
        }
        if (c == U'\\') c = U'/';
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (!out.empty() && out.back() == ':') out.pop_back();
    return out;
}

// Port paths and system error texts are UTF-8 and go into the log as they are.
void LogLine(std::initializer_list<LogPiece> pieces) { Log("Pelorn", pieces); }

// The operator's reading of an open failure; errno keeps its meaning.
void LogOpenFailure(const std::string& path, int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        LogLine({"打开串口失败：没有访问权限，当前用户不在串口组（dialout）中: ", LogPath(path)});
        break;
    case EBUSY:
        LogLine({"打开串口失败：串口正被其他程序占用: ", LogPath(path)});
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        LogLine({"打开串口失败：没有这个设备: ", LogPath(path)});
        break;
    default:
        LogLine({"打开串口失败: ", LogPath(path), ": ", LogNative(std::strerror(error))});
        break;
    }
}

ProtocolManagerService* CreateLibraryRecogniser(void*, void* memory, const ProtocolManagerService* prototype)
{
    if (!memory || !prototype) return nullptr;
    return new (memory) ProtocolManagerService(*prototype);
}

} // namespace

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() { Close(); }

unsigned SerialLink::SpeedOf(unsigned baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

int SerialLink::Open(_DeviceUnit* unit)
{
    if (!unit) {
        errno = EINVAL;
        return 0;
    }
    Close();
    std::lock_guard<std::mutex> closing(closeMutex_);

    const std::string path = PortPath(unit->portName);
    const speed_t speed = SpeedOf(unit->baudRate);
    if (speed == 0) {
        LogLine({"打开串口失败：不支持的波特率 ", std::to_string(unit->baudRate), ": ", LogPath(path)});
        errno = EINVAL;
        return 0;
    }

    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        LogOpenFailure(path, error);
        errno = error;
        return 0;
    }
    auto fail = [&](const char* what) {
        const int error = errno;
        LogLine({"打开串口失败: ", LogPath(path), ": ", what, ": ", LogNative(std::strerror(error))});
        ::close(fd);
        errno = error;
        return 0;
    };

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        LogLine({"打开串口失败：不是串口设备: ", LogPath(path)});
        ::close(fd);
        errno = error;
        return 0;
    }
    // Nobody else may open the port while we hold it.
    if (::ioctl(fd, TIOCEXCL) != 0) return fail("TIOCEXCL");
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail("tcsetattr");

    // Modem lines and low latency: a pseudo-terminal or a plain UART may refuse
    // them, which is no error.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIS, &lines);
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)::ioctl(fd, TIOCSSERIAL, &serial);
    }
    ::tcflush(fd, TCIOFLUSH);

    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return fail("eventfd");

    ProtocolManagerService prototype(this, unit->attributes);
    ProtocolManagerService* recogniser = nullptr;
    if (unit->factory) {
        recogniser = unit->factory->Create(&prototype);
    } else {
        PlacementnewConstructor<ProtocolManagerService, ProtocolManagerService> library(CreateLibraryRecogniser);
        recogniser = library.Create(&prototype);
    }
    if (!recogniser) {
        ::close(wake);
        errno = ENOMEM;
        return fail("recogniser");
    }

    {
        std::lock_guard<std::mutex> g(mutex_);
        fd_ = fd;
        wakeFd_ = wake;
        baud_ = unit->baudRate;
        portPath_ = path;
        handler_ = unit->handler;
        recogniser_ = recogniser;
        dead_ = false;
        open_ = true;
    }
    recogniser->Start();
    LogLine({"串口已打开: ", LogPath(path), " ", std::to_string(unit->baudRate)});
    return 1;
}

int SerialLink::Close()
{
    std::lock_guard<std::mutex> closing(closeMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_) return 0;
    dead_ = true;
    changed_.notify_all();
    ProtocolManagerService* recogniser = recogniser_;
    lock.unlock();

    // Wake the receive thread and wait until it has left its loop.
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    if (recogniser && recogniser->IsCurrentThread()) {
        // Closed from inside a frame handler: the thread cannot wait for
        // itself. It leaves its loop on the wake-up; the port and the thread
        // are released by the next Open, Close or the destructor.
        return 0;
    }
    if (recogniser) recogniser->WaitThread(0xFFFFFFFFu);

    lock.lock();
    changed_.wait(lock, [this] { return inFlight_ == 0; });
    open_ = false;
    recogniser_ = nullptr;
    handler_ = nullptr;
    const int fd = fd_;
    const int wake = wakeFd_;
    fd_ = wakeFd_ = -1;
    const std::string path = portPath_;
    lock.unlock();

    ProtocolManagerService::Destroy(recogniser);
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
    LogLine({"串口已关闭: ", LogPath(path)});
    return 0;
}

bool SerialLink::Control(int a, int)
{
    std::lock_guard<std::mutex> g(mutex_);
    if (a == kLinkControlCancelWaits) {
        ++cancelTicket_;
        changed_.notify_all();
    }
    return open_ && !dead_;
}

bool SerialLink::WriteAll(const unsigned char* data, int length)
{
    int fd;
    int wake;
    unsigned baud;
    {
        std::lock_guard<std::mutex> g(mutex_);
        fd = fd_;
        wake = wakeFd_;
        baud = baud_ ? baud_ : 9600;
    }
    // Ten bits a byte at the link's rate, and a second to spare.
    const auto budget = std::chrono::milliseconds(1000 + static_cast<long long>(length) * 10000 / baud);
    const auto deadline = std::chrono::steady_clock::now() + budget;
    int done = 0;
    while (done < length) {
        ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(length - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            HangUp(errno);
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            LogLine({"串口发送超时: ", LogPath(portPath_)});
            return false;
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
        int rc = ::poll(fds, 2, static_cast<int>(left.count()));
        if (rc < 0 && errno != EINTR) return false;
        if (fds[1].revents) return false;   // closing
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            HangUp(EIO);
            return false;
        }
    }
    return true;
}

protocol* SerialLink::Submit(protocol* request)
{
    if (!request) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_ || dead_ || !recogniser_) return nullptr;
    ++inFlight_;
    ProtocolManagerService* recogniser = recogniser_;
    const unsigned ticket = cancelTicket_;

    // A fresh object collects the reply, so the request's own bytes are never
    // touched and the reply is owned by the caller alone.
    Waiter waiter;
    waiter.pending = new protocol(0);
    waiter.pending->SetAttribute(request->GetAttribute());
    waiter.pending->setFrameState(protocol::kIdle);
    waiters_.push_back(&waiter);
    {
        SyncLockGuard g(&recogniser->PendingLock());
        recogniser->PendingRequests().pushBack(waiter.pending);
    }
    // The request carries its time-out already scaled by the device layer
    // that built it (ScaledMs); scaling it again here would square the factor.
    const auto timeout = std::chrono::milliseconds(request->GetAttribute()->timeoutMs);
    lock.unlock();

    const bool sent = WriteAll(request->getData(), request->getLength());
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    lock.lock();
    if (sent) changed_.wait_until(lock, deadline, [&] { return waiter.done || dead_ || cancelTicket_ != ticket; });
    protocol* reply = nullptr;
    if (waiter.done) {
        reply = waiter.pending;
    } else {
        // Taken out of the queue, so a late reply is not the next request's.
        SyncLockGuard g(&recogniser->PendingLock());
        recogniser->PendingRequests().remove(waiter.pending);
        delete waiter.pending;
    }
    waiters_.remove(&waiter);
    --inFlight_;
    changed_.notify_all();
    return reply;
}

void SerialLink::HangUp(int error)
{
    CallBackConnector* handler = nullptr;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (dead_) return;
        // Logged before the waiting submits learn of it, so their callers find
        // the cause in the log.
        LogLine({"串口连接已断开: ", LogPath(portPath_), ": ", LogNative(error ? std::strerror(error) : "hang-up")});
        dead_ = true;
        handler = handler_;
        changed_.notify_all();
    }
    // The handler learns of it too, so that whoever holds the link can close
    // it. The handler stays set until Close has waited for this thread (the
    // receive thread, or a submit counted in flight).
    if (handler) {
        auto* notice = new protocol(0);
        notice->SetSignalCode(kLinkLostSignal);
        handler->OnReceive(notice);
    }
}

void SerialLink::Recognise(std::list<protocol*>& unasked)
{
    std::unique_lock<std::mutex> g(mutex_);
    ProtocolManagerService* recogniser = recogniser_;
    bool answered = false;
    while (recogniser && !recogniser->IsEmptyCache()) {
        const int readBefore = recogniser->ReadIndex();
        const int writeBefore = recogniser->WriteIndex();
        protocol* frame = recogniser->RevHatchor(0);
        if (frame) {
            Waiter* owner = nullptr;
            for (Waiter* w : waiters_) {
                if (w->pending == frame) owner = w;
            }
            if (owner) {
                owner->done = true;
                answered = true;
            } else {
                unasked.push_back(frame);
            }
        }
        if (readBefore == recogniser->ReadIndex() && writeBefore == recogniser->WriteIndex()) break;
    }
    // Woken after the lock is released, so the submit does not wake only to
    // block on it. The condition variable is the link's own and outlives this
    // thread (Close waits for it), whatever the woken submit does next.
    g.unlock();
    if (answered) changed_.notify_all();
}

void SerialLink::ReportUnasked(std::list<protocol*>& unasked)
{
    for (protocol* frame : unasked) {
        frame->SetSignalCode(kUnaskedFrameSignal);
        if (handler_) handler_->OnReceive(frame);
        else delete frame;
    }
    unasked.clear();
}

void SerialLink::ReceiveLoop(ProtocolManagerService* recogniser)
{
    int fd;
    int wake;
    {
        std::lock_guard<std::mutex> g(mutex_);
        fd = fd_;
        wake = wakeFd_;
    }
    unsigned char buffer[ProtocolManagerService::kCacheSize];
    std::list<protocol*> unasked;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            HangUp(errno);
            return;
        }
        if (fds[1].revents) return;   // Close asked
        const short events = fds[0].revents;
        if (events & POLLIN) {
            const int room = recogniser->CacheRoom();
            ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(room));
            if (n > 0) {
                recogniser->FillCache(buffer, static_cast<int>(n));
                Recognise(unasked);
                ReportUnasked(unasked);
                if (recogniser->CacheRoom() == 0) {
                    // A full cache that yields no frame can never yield one.
                    recogniser->DiscardCache();
                    LogLine({"接收缓存已满且无完整帧，已丢弃: ", LogPath(portPath_)});
                }
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            HangUp(n == 0 ? 0 : errno);
            return;
        }
        if (events & (POLLHUP | POLLERR | POLLNVAL)) {
            HangUp(events & POLLNVAL ? EBADF : EIO);
            return;
        }
    }
}

