#include "serial/link/SerialLink.h"

#include <asm/ioctls.h>
#include <cerrno>
#include <climits>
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
#include "core/serial/PortOpenFault.h"
#include "core/serial/Protocol.h"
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
    switch (PortOpenFaultOf(error)) {
    case PortOpenFault::NoPermission:
        LogLine({"打开串口失败：没有访问权限，当前用户不在串口组（dialout）中: ", LogPath(path)});
        break;
    case PortOpenFault::Busy:
        LogLine({"打开串口失败：串口正被其他程序占用: ", LogPath(path)});
        break;
    case PortOpenFault::NoSuchDevice:
        LogLine({"打开串口失败：没有这个设备: ", LogPath(path)});
        break;
    case PortOpenFault::NotASerialPort:
        LogLine({"打开串口失败：这不是串口设备: ", LogPath(path)});
        break;
    case PortOpenFault::Other:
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
    int report = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    int cancel = report < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cancel < 0) {
        const int error = errno;
        ::close(wake);
        if (report >= 0) ::close(report);
        errno = error;
        return fail("eventfd");
    }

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
        ::close(report);
        ::close(cancel);
        errno = ENOMEM;
        return fail("recogniser");
    }

    {
        std::lock_guard<std::mutex> g(mutex_);
        fd_ = fd;
        wakeFd_ = wake;
        reportFd_ = report;
        cancelFd_ = cancel;
        baud_ = unit->baudRate;
        portPath_ = path;
        handler_ = unit->handler;
        recogniser_ = recogniser;
        straysAtLastEnd_ = 0;
        lastAnswerEnded_ = Clock::time_point{};
        lastArrival_ = Clock::time_point{};
        readLateness_ = std::chrono::microseconds(0);
        received_ = 0;
        arrivals_.clear();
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
    const int report = reportFd_;
    const int cancel = cancelFd_;
    fd_ = wakeFd_ = reportFd_ = cancelFd_ = -1;
    const std::string path = portPath_;
    std::list<protocol*> unreported;
    unreported.swap(unasked_);
    lock.unlock();

    for (protocol* frame : unreported) delete frame;
    ProtocolManagerService::Destroy(recogniser);
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
    if (report >= 0) ::close(report);
    if (cancel >= 0) ::close(cancel);
    LogLine({"串口已关闭: ", LogPath(path)});
    return 0;
}

bool SerialLink::Control(int a, int b)
{
    (void)b;
    std::lock_guard<std::mutex> g(mutex_);
    if (a == kLinkControlCancelWaits) {
        ++cancelTicket_;
        changed_.notify_all();
        // The submit reading the port sleeps in poll(), not on the condition.
        const std::uint64_t one = 1;
        if (cancelFd_ >= 0) (void)!::write(cancelFd_, &one, sizeof one);
    }
    return open_ && !dead_;
}

QuietRecord SerialLink::AwaitQuiet(const QuietWait& wait)
{
    QuietRecord found;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_ || dead_ || !recogniser_) return found;
    ++inFlight_;
    ProtocolManagerService* recogniser = recogniser_;
    const unsigned ticket = cancelTicket_;
    // No wait is worth more than a minute; the callers bound it far below.
    const auto quiet =
        std::clamp(wait.quiet, std::chrono::microseconds(0), std::chrono::microseconds(std::chrono::minutes(1)));
    const unsigned strays = straysAtLastEnd_;
    // Where only answers count, the recogniser tells which lines could be
    // one; the link knows no form of any.
    auto lineCame = [&] {
        if (wait.answersOnly) return recogniser->AnswerLikeLineAfter(strays) || recogniser->HoldsBegunAnswer();
        return recogniser->StrayLines() != strays || recogniser->HoldsBegunLine();
    };
    // A line begun that may yet turn out to be no answer ends no wait for
    // answers: the wait goes on while it comes, and counts it once whole.
    auto endsWait = [&] { return wait.answersOnly ? recogniser->AnswerLikeLineAfter(strays) : lineCame(); };
    // What the port holds already counts, however late the receive thread
    // would come to it.
    if (!readerActive_ && waiters_.empty()) {
        bool answered = false;
        PullLocked(true, answered);
        if (answered) changed_.notify_all();
    }
    // Quiet from the end of the last answer, or from the last bytes that came
    // behind it: whatever was still on its way has come by then. A line whose
    // first bit is on the wire at the end of that time is read only once its
    // first byte is whole and the port has handed it over, so the wait goes
    // on that much longer (measured afresh as reads come). A line that never
    // falls silent ends the wait a second later. Where only answers count,
    // the bytes of other lines leave the wait as it was.
    const auto cap = lastAnswerEnded_ + quiet + SeenAfterLocked() + std::chrono::seconds(1);
    auto quietFrom = [&] {
        return !wait.answersOnly || lineCame() ? std::max(lastAnswerEnded_, lastArrival_) : lastAnswerEnded_;
    };
    while (!dead_ && cancelTicket_ == ticket && recogniser_ == recogniser) {
        if (wait.endAtLine && endsWait()) break;
        const Clock::time_point seen = lastArrival_;
        const Clock::time_point since = quietFrom();
        const Clock::time_point deadline = QuietEndLocked(since, quiet, cap);
        if (Clock::now() >= deadline) break;
        ReadUntilLocked(lock, [&] { return lastArrival_ > std::max(since, seen); }, deadline, ticket);
    }
    LogQuietEndLocked(quietFrom(), quiet, cap);
    found.linesCame = recogniser_ == recogniser && lineCame();
    found.otherLinesCame = wait.answersOnly && recogniser_ == recogniser &&
                           (recogniser->OtherLineAfter(strays) ||
                            (recogniser->HoldsBegunLine() && !recogniser->HoldsBegunAnswer()));
    found.linkAlive = open_ && !dead_;
    LeaveLocked(lock);
    return found;
}

SerialLink::Clock::time_point SerialLink::QuietEndLocked(Clock::time_point from, std::chrono::microseconds quiet,
                                                        Clock::time_point cap) const
{
    return std::min(from + quiet + SeenAfterLocked(), cap);
}

void SerialLink::LogQuietEndLocked(Clock::time_point from, std::chrono::microseconds quiet,
                                   Clock::time_point cap) const
{
    auto us = [](Clock::duration d) {
        return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
    };
    const Clock::time_point end = QuietEndLocked(from, quiet, cap);
    // The parts, and the end counted from the end of the last answer and on
    // the steady clock, so that the wait can be laid beside what the line
    // carried and when.
    LogLine({"线路静默等待：静默 ", us(quiet), " us + 一个字符 ", us(CharacterTime()), " us + 读取迟滞 ",
             us(readLateness_), " us，自最后应答结束后 ", us(from - lastAnswerEnded_), " us 起，至其后 ",
             us(end - lastAnswerEnded_), " us 止（单调时钟 ", us(end.time_since_epoch()), " us）"});
}

void SerialLink::LeaveLocked(std::unique_lock<std::mutex>& lock)
{
    const bool report = !unasked_.empty();
    --inFlight_;
    changed_.notify_all();
    lock.unlock();
    if (report) NotifyReceiver();
}

std::chrono::microseconds SerialLink::SeenAfterLocked() const { return CharacterTime() + readLateness_; }

std::chrono::microseconds SerialLink::CharacterTime() const
{
    const unsigned baud = baud_ ? baud_ : 9600;
    return std::chrono::microseconds(10000000LL / baud);
}

long long SerialLink::FirstCachedPositionLocked() const
{
    return recogniser_ ? received_ - recogniser_->CachedBytes() : received_;
}

SerialLink::Clock::time_point SerialLink::ArrivalOfLocked(long long position) const
{
    for (auto it = arrivals_.rbegin(); it != arrivals_.rend(); ++it) {
        if (it->first <= position) return it->second;
    }
    return arrivals_.empty() ? Clock::now() : arrivals_.front().second;
}

bool SerialLink::WriteAll(const unsigned char* data, int length)
{
    int fd;
    int wake;
    std::chrono::microseconds character;
    {
        std::lock_guard<std::mutex> g(mutex_);
        fd = fd_;
        wake = wakeFd_;
        character = CharacterTime();
    }
    // The bytes' time on the wire, and a second to spare.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1) + character * length;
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

    // Whatever arrived before this request goes out answers something else: a
    // late reply, a frame the radio sent by itself, noise. What the port
    // holds is cut first (whole frames take their usual road), then what is
    // left of a frame is dropped, so that none of it becomes this request's
    // answer. A reply still awaited by another submit keeps its bytes.
    bool answered = false;
    PullLocked(true, answered);
    if (waiters_.empty()) DropUnfinishedLocked("发送请求前丢弃已接收的数据: ");
    const bool report = !unasked_.empty();
    const unsigned refusedBefore = recogniser->RefusedFrames();
    ExchangeRecord record;
    record.characterTime = CharacterTime();
    // Lines since the last submit ended are this request's "before"; the
    // ones from now on until its answer is taken are its "beside".
    const unsigned straysAtSend = recogniser->StrayLines();
    record.linesBefore = straysAtSend != straysAtLastEnd_;

    // A fresh object collects the reply, so the request's own bytes are never
    // touched and the reply is owned by the caller alone.
    recogniser->NoteRequest(request->getData(), request->getLength());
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
    record.timeout = timeout;
    // How late the port hands bytes over is measured afresh for every
    // exchange, from its request on: a burst read earlier (a far end that
    // sent at once, a machine that stalled for a moment) says nothing of how
    // this answer and the lines behind it come, and kept, it would lengthen
    // every later wait of the link by its whole length.
    readLateness_ = std::chrono::microseconds(0);
    lock.unlock();
    if (answered) changed_.notify_all();
    if (report) NotifyReceiver();

    record.handedOver = Clock::now();
    const bool sent = WriteAll(request->getData(), request->getLength());
    // The port takes the bytes at once; they leave at the link's rate.
    record.lastByteOut = std::max(record.handedOver + record.characterTime * request->getLength(), Clock::now());
    const auto deadline = Clock::now() + timeout;

    lock.lock();
    if (sent) ReadUntilLocked(lock, [&waiter] { return waiter.done; }, deadline, ticket);
    if (sent && !waiter.done && !dead_ && !readerActive_ && cancelTicket_ == ticket) {
        // The time is up: bytes the port already holds still count, however
        // late the receive thread would have come to them.
        bool others = false;
        PullLocked(true, others);
        if (others) changed_.notify_all();
    }
    protocol* reply = nullptr;
    if (waiter.done) {
        reply = waiter.pending;
        record.answered = true;
        record.answerBegan = waiter.answerBegan;
        record.answerEnded = waiter.answeredAt;
        lastAnswerEnded_ = waiter.answeredAt;
    } else {
        // An answer that came but was refused (a bad check byte) or cut short
        // is no reply, but the caller may tell it from silence.
        record.answerUnusable = recogniser->RefusedFrames() != refusedBefore;
        // Taken out of the queue, so a late reply is not the next request's.
        {
            SyncLockGuard g(&recogniser->PendingLock());
            recogniser->PendingRequests().remove(waiter.pending);
        }
        delete waiter.pending;
    }
    waiters_.remove(&waiter);
    // A frame cut short when the time ran out (a reply whose length field
    // was garbled waits for bytes that never come) would swallow the answers
    // after it: it goes now.
    if (!waiter.done && waiters_.empty() && recogniser_ == recogniser) {
        std::vector<unsigned char> cut;
        const bool cutAnswer = recogniser->TakeUnfinishedAnswer(*request->GetAttribute(), cut);
        if (!cut.empty()) LogLine({"应答超时，丢弃未完成的接收数据: ", protocol::HexForLog(cut)});
        record.answerUnusable = record.answerUnusable || cutAnswer;
    }
    if (recogniser_ == recogniser) {
        // A line begun right behind the answer counts beside it: the line the
        // answer was taken from may be the one that answered nothing.
        record.linesBeside =
            recogniser->StrayLines() != straysAtSend || (reply && recogniser->HoldsBegunLine());
        straysAtLastEnd_ = recogniser->StrayLines();
    }
    record.linkAlive = open_ && !dead_;
    request->SetExchangeRecord(record);
    if (reply) reply->SetExchangeRecord(record);
    LeaveLocked(lock);
    return reply;
}

void SerialLink::ReadUntilLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                                 Clock::time_point deadline, unsigned ticket)
{
    bool reader = false;
    while (!done() && !dead_ && cancelTicket_ == ticket) {
        if (!readerActive_) {
            readerActive_ = true;
            reader = true;
        }
        if (!reader) {
            // Another caller reads the port and hands over what it cuts.
            if (!changed_.wait_until(lock, deadline, [&] {
                    return done() || dead_ || !readerActive_ || cancelTicket_ != ticket;
                }))
                break;
            continue;
        }
        bool answered = false;
        const int failure = PullLocked(true, answered);
        // Whoever waits for something other than a reply looks again too.
        changed_.notify_all();
        if (!unasked_.empty()) NotifyReceiverLocked();
        if (failure) {
            lock.unlock();
            HangUp(failure < 0 ? 0 : failure);
            lock.lock();
            break;
        }
        if (done()) break;
        // To the nanosecond: a wait rounded to whole milliseconds would read
        // the port again at another moment than the deadline says.
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec span{static_cast<time_t>(std::min<long long>(seconds.count(), INT_MAX)),
                            static_cast<long>((left - seconds).count())};
        pollfd fds[3] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
        lock.unlock();
        const int rc = ::ppoll(fds, 3, &span, nullptr);
        const int error = errno;
        if (rc > 0 && fds[2].revents) {
            std::uint64_t count;
            (void)!::read(fds[2].fd, &count, sizeof count);
        }
        lock.lock();
        if (rc < 0 && error != EINTR) break;
        // A closed line: it will not answer. (Close wakes the other
        // descriptor after marking the link dead, which ends the loop.)
        const short events = rc > 0 ? fds[0].revents : 0;
        if ((events & (POLLHUP | POLLERR | POLLNVAL)) && !(events & POLLIN)) {
            lock.unlock();
            HangUp(events & POLLNVAL ? EBADF : EIO);
            lock.lock();
            break;
        }
    }
    if (reader) {
        readerActive_ = false;
        // Another waiting caller may read now; otherwise the receive thread
        // watches the port again.
        changed_.notify_all();
        NotifyReceiverLocked();
    }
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

void SerialLink::RecogniseLocked(bool& answered)
{
    ProtocolManagerService* recogniser = recogniser_;
    while (recogniser && !recogniser->IsEmptyCache()) {
        const int readBefore = recogniser->ReadIndex();
        const int writeBefore = recogniser->WriteIndex();
        const long long lineStart = FirstCachedPositionLocked();
        protocol* frame = recogniser->RevHatchor(0);
        if (frame) {
            Waiter* owner = nullptr;
            for (Waiter* w : waiters_) {
                if (w->pending == frame) owner = w;
            }
            if (owner) {
                owner->done = true;
                owner->answerBegan = ArrivalOfLocked(lineStart);
                owner->answeredAt = Clock::now();
                answered = true;
            } else {
                recogniser->CountStrayFrame(*frame);
                unasked_.push_back(frame);
            }
        }
        if (readBefore == recogniser->ReadIndex() && writeBefore == recogniser->WriteIndex()) break;
    }
    // Reads whose bytes all went are forgotten.
    const long long first = FirstCachedPositionLocked();
    while (arrivals_.size() > 1 && arrivals_[1].first <= first) arrivals_.pop_front();
}

int SerialLink::PullLocked(bool untilEmpty, bool& answered)
{
    ProtocolManagerService* recogniser = recogniser_;
    if (!recogniser || fd_ < 0) return 0;
    unsigned char buffer[ProtocolManagerService::kCacheSize];
    for (;;) {
        if (recogniser->CacheRoom() == 0) (void)recogniser->TakeUnfinished();   // a read of 0 bytes would look like the end
        const int room = recogniser->CacheRoom();
        const ssize_t n = ::read(fd_, buffer, static_cast<std::size_t>(room));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return 0;
        if (n < 0) return errno;
        if (n == 0) return -1;
        lastArrival_ = Clock::now();
        arrivals_.emplace_back(received_, lastArrival_);
        readLateness_ = std::max(readLateness_, CharacterTime() * (n - 1));
        received_ += recogniser->FillCache(buffer, static_cast<int>(n));
        RecogniseLocked(answered);
        if (recogniser->CacheRoom() == 0) {
            // A full cache that yields no frame can never yield one. Taken as
            // unfinished, so that the rest of a line cut here goes too and
            // never becomes the front of the next one.
            (void)recogniser->TakeUnfinished();
            LogLine({"接收缓存已满且无完整帧，已丢弃: ", LogPath(portPath_)});
        }
        if (!untilEmpty) return 0;
    }
}

std::vector<unsigned char> SerialLink::DropUnfinishedLocked(const char* why)
{
    if (!recogniser_) return {};
    std::vector<unsigned char> dropped = recogniser_->TakeUnfinished();
    if (!dropped.empty()) LogLine({why, protocol::HexForLog(dropped)});
    return dropped;
}

void SerialLink::NotifyReceiver()
{
    std::lock_guard<std::mutex> g(mutex_);
    NotifyReceiverLocked();
}

void SerialLink::NotifyReceiverLocked()
{
    const std::uint64_t one = 1;
    if (reportFd_ >= 0) (void)!::write(reportFd_, &one, sizeof one);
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

void SerialLink::ReceiveLoop(ProtocolManagerService*)
{
    int fd;
    int wake;
    int report;
    {
        std::lock_guard<std::mutex> g(mutex_);
        fd = fd_;
        wake = wakeFd_;
        report = reportFd_;
    }
    std::list<protocol*> unasked;
    for (;;) {
        // While a submit reads the port itself, the port is its alone.
        bool watch;
        {
            std::lock_guard<std::mutex> g(mutex_);
            watch = !readerActive_;
        }
        pollfd fds[3] = {{watch ? fd : -1, POLLIN, 0}, {wake, POLLIN, 0}, {report, POLLIN, 0}};
        int rc = ::poll(fds, 3, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            HangUp(errno);
            return;
        }
        if (fds[1].revents) return;   // Close asked
        if (fds[2].revents) {
            std::uint64_t count;
            (void)!::read(report, &count, sizeof count);
        }
        const short events = fds[0].revents;
        bool answered = false;
        int failure = 0;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (readerActive_) {
                // A submit took the port over meanwhile.
            } else if (events & POLLIN) {
                failure = PullLocked(false, answered);
            } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
                failure = events & POLLNVAL ? EBADF : EIO;
            }
            // Frames are reported here only, in the order they were cut,
            // whichever thread cut them.
            unasked.swap(unasked_);
        }
        // Woken after the lock is released, so the submit does not wake only to
        // block on it. The condition variable is the link's own and outlives this
        // thread (Close waits for it), whatever the woken submit does next.
        if (answered) changed_.notify_all();
        ReportUnasked(unasked);
        if (failure) {
            HangUp(failure < 0 ? 0 : failure);
            return;
        }
    }
}
