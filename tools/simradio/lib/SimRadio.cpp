#include "tools/simradio/lib/SimRadio.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {
const Bytes kDefaultGarbage{0xFF, 0x00, 0x55, 0x13, 0x7E};
constexpr int kWriteWaitMs = 1000;
constexpr unsigned kSplitGapMs = 2;
} // namespace

SimRadio::SimRadio(std::unique_ptr<IRadioFamily> family) : family_(std::move(family)) {}

SimRadio::~SimRadio() { Stop(); }

bool SimRadio::Start()
{
    if (thread_.joinable()) return true;
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&raw, B115200);
    ::cfsetospeed(&raw, B115200);
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return false;
    path_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const int error = errno;
        ::close(master_);
        ::close(slave_);
        master_ = slave_ = -1;
        errno = error;
        return false;
    }
    stop_.store(false);
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void SimRadio::Stop()
{
    if (thread_.joinable()) {
        stop_.store(true);
        Wake();
        thread_.join();
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (wake_ >= 0) ::close(wake_);
    master_ = slave_ = wake_ = -1;
}

void SimRadio::AddFault(const FaultRule& rule)
{
    std::lock_guard<std::mutex> g(mutex_);
    faults_.push_back(rule);
}

void SimRadio::ClearFaults()
{
    std::lock_guard<std::mutex> g(mutex_);
    faults_.clear();
}

void SimRadio::SendUnasked()
{
    ++unaskedAsked_;
    Wake();
}

void SimRadio::SetChatter(Bytes line, unsigned periodMs)
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        chatter_ = std::move(line);
        chatterMs_ = chatter_.empty() ? 0 : periodMs;
    }
    Wake();
}

void SimRadio::HangUp()
{
    hangUpAsked_.store(true);
    Wake();
}

std::vector<RadioExchange> SimRadio::Received() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return received_;
}

bool SimRadio::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, timeout, [&] { return received_.size() >= n; });
}

std::size_t SimRadio::FramesSent() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return sent_;
}

bool SimRadio::WaitForFramesSent(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, timeout, [&] { return sent_ >= n; });
}

bool SimRadio::WaitForHeld(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, timeout, [&] { return heldCount_ >= n; });
}

void SimRadio::ReleaseHeld()
{
    releaseAsked_.store(true);
    Wake();
}

void SimRadio::SetArrivalHook(std::function<void(int number)> hook)
{
    std::lock_guard<std::mutex> g(mutex_);
    arrivalHook_ = std::move(hook);
}

void SimRadio::CountSent()
{
    std::lock_guard<std::mutex> g(mutex_);
    ++sent_;
    changed_.notify_all();
}

std::vector<FaultRule> SimRadio::RulesFor(int number) const
{
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<FaultRule> rules;
    for (const FaultRule& r : faults_) {
        if (number >= r.first && number <= r.last) rules.push_back(r);
    }
    return rules;
}

bool SimRadio::Pause(unsigned ms)
{
    std::unique_lock<std::mutex> g(pauseMutex_);
    return !pauseCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_.load() || hangUpAsked_.load(); });
}

void SimRadio::Wake()
{
    {
        std::lock_guard<std::mutex> g(pauseMutex_);
    }
    pauseCv_.notify_all();
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

bool SimRadio::Send(const Bytes& bytes, bool oneAtATime, std::chrono::steady_clock::time_point start)
{
    if (master_ < 0) return false;
    const unsigned baud = pacingBaud_.load();
    // At a pace, as many bytes go out at once as the line carries in a
    // millisecond, each chunk when its last byte would have arrived on a real
    // line (ten bit times a byte, counted from `start`), so that an answer
    // ends at its wire time.
    std::size_t chunk = oneAtATime ? 1 : bytes.size();
    if (baud > 0 && !oneAtATime) chunk = std::max<std::size_t>(1, baud / 10 / 1000);
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = std::min(chunk, bytes.size() - done);
        if (baud > 0 && !oneAtATime) {
            const auto due = start + std::chrono::microseconds(static_cast<long long>(done + n) * 10000000LL / baud);
            if (!WaitUntil(due, done + n == bytes.size())) return false;
        }
        ssize_t w = ::write(master_, bytes.data() + done, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return false;
            pollfd fd{master_, POLLOUT, 0};
            if (::poll(&fd, 1, kWriteWaitMs) <= 0) return false;
            continue;
        }
        done += static_cast<std::size_t>(w);
        if (done >= bytes.size()) break;
        if (oneAtATime) {
            if (!Pause(std::max<unsigned>(kSplitGapMs, baud ? 10000 / baud : 0))) return false;
        }
    }
    return true;
}

bool SimRadio::WaitUntil(std::chrono::steady_clock::time_point due, bool exact)
{
    using namespace std::chrono;
    // Whole milliseconds in an interruptible pause, then a sleep; an exact
    // moment (the end of an answer) sleeps only until shortly before it and
    // spins the rest, since a sleep alone ends tens of microseconds late,
    // which at a fast rate is a good part of a byte.
    const auto spin = exact ? microseconds(150) : microseconds(0);
    const auto left = due - steady_clock::now();
    if (left > milliseconds(1) + spin) {
        if (!Pause(static_cast<unsigned>(duration_cast<milliseconds>(left - spin).count()))) return false;
    }
    if (due - steady_clock::now() > spin) std::this_thread::sleep_until(due - spin);
    while (exact && steady_clock::now() < due) {
        if (stop_.load() || hangUpAsked_.load()) return false;
    }
    return true;
}

void SimRadio::DoHangUp()
{
    // Marked first, so whoever sees the line drop also sees the flag.
    hangUpAsked_.store(true);   // every later pause ends at once
    hungUp_.store(true);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    std::lock_guard<std::mutex> g(mutex_);
    changed_.notify_all();
}

void SimRadio::Answer(const RadioExchange& exchange, int number, std::chrono::steady_clock::time_point receivedAt)
{
    const std::vector<FaultRule> rules = RulesFor(number);
    bool silent = !exchange.valid || exchange.reply.empty();
    bool split = false;
    bool unasked = false;
    bool unaskedCut = false;
    bool echo = false;
    bool repeat = false;
    bool overtaken = false;
    bool held = false;
    unsigned delay = 0;
    Bytes reply = exchange.reply;
    Bytes prefix;
    for (const FaultRule& r : rules) {
        switch (r.kind) {
        case SimFault::HangUp:
            DoHangUp();
            return;
        case SimFault::Silence: silent = true; break;
        case SimFault::BadCheck: reply = family_->Damage(reply); break;
        case SimFault::Garbage: prefix = r.bytes.empty() ? kDefaultGarbage : r.bytes; break;
        case SimFault::SplitBytes: split = true; break;
        case SimFault::LateReply: delay = std::max(delay, r.delayMs); break;
        case SimFault::Unasked: unasked = true; break;
        case SimFault::BadLength: reply = family_->DamageLength(reply); break;
        case SimFault::UnaskedCut: unaskedCut = true; break;
        case SimFault::Echo: echo = true; break;
        case SimFault::Repeat: repeat = true; break;
        case SimFault::Refuse:
            reply = r.bytes.empty() ? family_->Refusal(reply) : r.bytes;
            silent = silent && reply.empty();
            break;
        case SimFault::LongItem: reply = family_->DamageItem(reply); break;
        case SimFault::LoseByte:
            if (!reply.empty()) reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(reply.size() / 2));
            break;
        case SimFault::Overtaken: overtaken = true; break;
        case SimFault::Held: held = true; break;
        }
    }
    // What waited for this request goes first: an overtaken answer, the rest
    // of a frame cut in two after the last answer.
    Bytes out;
    out.swap(carry_);
    std::size_t answers = carriedAnswers_;
    carriedAnswers_ = 0;
    if (echo) out.insert(out.end(), exchange.request.begin(), exchange.request.end());
    if (!silent) {
        if (delay) {
            if (!Pause(delay)) return;
            receivedAt = std::chrono::steady_clock::now();
        }
        Bytes answer;
        if (repeat) answer = lastAnswer_;
        answer.insert(answer.end(), prefix.begin(), prefix.end());
        answer.insert(answer.end(), reply.begin(), reply.end());
        lastAnswer_ = reply;
        Bytes rest;
        if (unaskedCut) {
            const Bytes own = family_->UnaskedFrame();
            const auto half = own.begin() + static_cast<std::ptrdiff_t>(own.size() / 2);
            answer.insert(answer.end(), own.begin(), half);
            rest.assign(half, own.end());
        }
        if (held) {
            std::lock_guard<std::mutex> g(mutex_);
            held_.push_back(std::move(answer));
            ++heldCount_;
            changed_.notify_all();
        } else if (overtaken) {
            carry_ = std::move(answer);
            ++carriedAnswers_;
        } else {
            out.insert(out.end(), answer.begin(), answer.end());
            ++answers;
        }
        carry_.insert(carry_.end(), rest.begin(), rest.end());
    }
    if (!out.empty() && Send(out, split, receivedAt)) {
        for (std::size_t i = 0; i < answers; ++i) CountSent();
    }
    if (unasked && Send(family_->UnaskedFrame(), false)) CountSent();
}

void SimRadio::SendHeld()
{
    std::vector<Bytes> held;
    {
        std::lock_guard<std::mutex> g(mutex_);
        held.swap(held_);
    }
    for (const Bytes& answer : held) {
        if (Send(answer, false)) CountSent();
    }
}

void SimRadio::Loop()
{
    // Sleeps of the pacing end when asked, not up to the default slack later.
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Bytes input;
    std::uint8_t buffer[4096];
    int number = 0;
    auto nextChatter = std::chrono::steady_clock::now();
    while (!stop_.load()) {
        if (hangUpAsked_.load()) {
            DoHangUp();
            return;
        }
        while (unaskedAsked_.load() > 0) {
            --unaskedAsked_;
            if (Send(family_->UnaskedFrame(), false)) CountSent();
        }
        if (releaseAsked_.exchange(false)) SendHeld();
        Bytes chatter;
        unsigned chatterMs;
        {
            std::lock_guard<std::mutex> g(mutex_);
            chatter = chatter_;
            chatterMs = chatterMs_;
        }
        int waitMs = -1;
        if (chatterMs > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextChatter) {
                if (!Send(chatter, false) && (master_ < 0 || stop_.load())) return;
                nextChatter = std::chrono::steady_clock::now() + std::chrono::milliseconds(chatterMs);
            }
            waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                          nextChatter - std::chrono::steady_clock::now())
                                          .count());
            waitMs = std::max(waitMs, 0);
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, waitMs) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) {
            std::uint64_t ignored;
            (void)!::read(wake_, &ignored, sizeof ignored);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            // The answers to what this read completes are timed from here.
            auto receivedAt = std::chrono::steady_clock::now();
            if (n <= 0) {
                // No program holds the other end right now (EIO): wait for one.
                if (n < 0 && errno != EIO && errno != EAGAIN && errno != EINTR) return;
                if (n < 0 && errno == EIO) Pause(5);
                continue;
            }
            input.insert(input.end(), buffer, buffer + n);
            std::vector<RadioExchange> exchanges;
            family_->Consume(input, exchanges);
            for (RadioExchange& exchange : exchanges) {
                std::function<void(int)> hook;
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    received_.push_back(exchange);
                    number = static_cast<int>(received_.size());
                    hook = arrivalHook_;
                    changed_.notify_all();
                }
                if (hook) hook(number);
                Answer(exchange, number, receivedAt);
                receivedAt = std::chrono::steady_clock::now();
                if (master_ < 0 || stop_.load()) return;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Keeping our own end of the slave open, a hang-up here means
            // nobody holds it at the moment; wait briefly and look again.
            Pause(5);
        }
    }
}
