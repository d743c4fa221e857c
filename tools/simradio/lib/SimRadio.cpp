#include "tools/simradio/lib/SimRadio.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include "tools/simradio/lib/ReceivePace.h"

namespace {
const Bytes kDefaultGarbage{0xFF, 0x00, 0x55, 0x13, 0x7E};
constexpr int kWriteWaitMs = 1000;
constexpr unsigned kSplitGapMs = 2;
// Any fixed seed: what matters is that every run draws the same turnarounds.
constexpr std::mt19937::result_type kTurnaroundSeed = 4711;
} // namespace

SimRadio::SimRadio(std::unique_ptr<IRadioFamily> family)
    : family_(std::move(family)), turnaroundDice_(kTurnaroundSeed)
{
}

SimRadio::~SimRadio() { Stop(); }

bool SimRadio::Start()
{
    if (receiver_.joinable()) return true;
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
    {
        std::lock_guard<std::mutex> g(queueMutex_);
        queue_.clear();   // requests of a run before are not answered in this one
    }
    receiver_ = std::thread([this] { Receive(); });
    answerer_ = std::thread([this] { Answering(); });
    return true;
}

void SimRadio::Stop()
{
    if (receiver_.joinable()) {
        stop_.store(true);
        Wake();
        receiver_.join();
        answerer_.join();
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (wake_ >= 0) ::close(wake_);
    master_ = slave_ = wake_ = -1;
}

void SimRadio::SetTurnaround(unsigned minMs, unsigned maxMs)
{
    std::lock_guard<std::mutex> g(mutex_);
    turnaroundMinUs_ = minMs * 1000;
    turnaroundMaxUs_ = std::max(minMs, maxMs) * 1000;
    turnaroundDice_.seed(kTurnaroundSeed);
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
    {
        std::lock_guard<std::mutex> g(queueMutex_);
        poked_ = true;
    }
    queueCv_.notify_all();
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

bool SimRadio::Send(const Bytes& bytes, bool oneAtATime, Clock::time_point start, bool exactStart,
                    std::size_t answers, Clock::time_point* lastAt)
{
    const unsigned baud = pacingBaud_.load();
    const bool paced = baud > 0 && !oneAtATime;
    if (!paced && !WaitUntil(start, exactStart)) return false;
    // At a pace, as many bytes go out at once as the line carries in a
    // millisecond, each chunk when its last byte would have arrived on a real
    // line (ten bit times a byte, counted from `start`), so that an answer
    // ends at its wire time.
    std::size_t chunk = oneAtATime ? 1 : bytes.size();
    if (paced) chunk = std::max<std::size_t>(1, baud / 10 / 1000);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = std::min(chunk, bytes.size() - done);
        if (paced) {
            const auto due = start + std::chrono::microseconds(static_cast<long long>(done + n) * 10000000LL / baud);
            if (!WaitUntil(due, done + n == bytes.size() || (exactStart && done == 0))) return false;
        }
        int fd = -1;
        ssize_t w = -1;
        {
            // The count goes up with the last byte, under the lock the
            // receiving thread passes before it takes a request: a request sent
            // after the answer was read finds the answer counted.
            std::lock_guard<std::mutex> io(ioMutex_);
            fd = master_;
            if (fd < 0) return false;
            if (lastAt) *lastAt = Clock::now();
            w = ::write(fd, bytes.data() + done, n);
            if (w > 0 && done + static_cast<std::size_t>(w) >= bytes.size() && answers > 0) {
                std::lock_guard<std::mutex> g(mutex_);
                sent_ += answers;
                changed_.notify_all();
            }
        }
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, kWriteWaitMs) <= 0) return false;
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
    {
        std::lock_guard<std::mutex> io(ioMutex_);
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    Wake();
    std::lock_guard<std::mutex> g(mutex_);
    changed_.notify_all();
}

void SimRadio::Answer(const Pending& pending)
{
    // A restarting radio hears nothing until its banner is out.
    if (pending.complete < deafUntil_) return;
    const RadioExchange& exchange = pending.exchange;
    const std::vector<FaultRule> rules = RulesFor(pending.number);
    bool silent = !exchange.valid || exchange.reply.empty();
    bool split = false;
    bool unasked = false;
    bool unaskedCut = false;
    bool echo = false;
    bool repeat = false;
    unsigned overtakenBy = 0;   // requests still to come before the answer goes out
    bool held = false;
    const FaultRule* lineAhead = nullptr;
    bool lineEarly = false;
    unsigned delay = 0;
    Bytes reply = exchange.reply;
    Bytes prefix;
    for (const FaultRule& r : rules) {
        switch (r.kind) {
        case SimFault::HangUp:
            // Once the request is in and what was before it is out.
            if (WaitUntil(pending.complete, false)) {
                hangUpAsked_.store(true);
                Wake();   // the receiving thread holds the line and drops it
            }
            return;
        case SimFault::Restart: Restart(pending, r); return;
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
        case SimFault::Overtaken: overtakenBy = std::max(1u, r.requests); break;
        case SimFault::Held: held = true; break;
        case SimFault::LineAhead: lineAhead = &r; break;
        case SimFault::LineEarly:
            lineAhead = &r;
            lineEarly = true;
            break;
        }
    }
    // What waited for this request goes first: the overtaken answers that
    // were waiting for it (and any behind them), the rest of a frame cut in
    // two after the last answer.
    Bytes lead;
    std::size_t carried = 0;
    for (OvertakenAnswer& o : overtaken_) {
        if (o.requestsLeft > 0) --o.requestsLeft;
    }
    while (!overtaken_.empty() && overtaken_.front().requestsLeft == 0) {
        lead.insert(lead.end(), overtaken_.front().answer.begin(), overtaken_.front().answer.end());
        ++carried;
        overtaken_.pop_front();
    }
    lead.insert(lead.end(), carry_.begin(), carry_.end());
    carry_.clear();
    if (echo) lead.insert(lead.end(), exchange.request.begin(), exchange.request.end());
    Clock::time_point start = pending.complete + pending.turnaround;
    Bytes answer;
    std::size_t answers = 0;
    if (!silent) {
        start += std::chrono::milliseconds(delay);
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
            answer.clear();
        } else if (overtakenBy > 0 || !overtaken_.empty()) {
            // The radio answers in order: behind an answer still waiting,
            // this one waits too.
            overtaken_.push_back({std::move(answer), overtakenBy});
            answer.clear();
        } else {
            answers = 1;
        }
        carry_.insert(carry_.end(), rest.begin(), rest.end());
    }
    // Never before the answer before has gone out.
    start = std::max(start, Clock::now());
    if (lineAhead) {
        const Bytes line = lineAhead->bytes.empty() ? family_->UnaskedFrame() : lineAhead->bytes;
        lead.insert(lead.end(), line.begin(), line.end());
        // An early line does not wait for the turnaround; the answer then
        // keeps its own time.
        const Clock::time_point lineStart = lineEarly ? std::max(pending.complete, Clock::now()) : start;
        if (!Send(lead, split, lineStart, false, carried)) return;
        const Clock::time_point lineEnd = Clock::now();
        const Clock::time_point answerStart =
            lineEarly ? std::max(start, lineEnd) : lineEnd + std::chrono::microseconds(lineAhead->gapUs);
        if (!answer.empty() && !Send(answer, split, answerStart, true, answers)) return;
    } else {
        lead.insert(lead.end(), answer.begin(), answer.end());
        if (!lead.empty() && !Send(lead, split, start, false, carried + answers)) return;
    }
    if (unasked) Send(family_->UnaskedFrame(), false, Clock::now(), false, 1);
}

void SimRadio::Restart(const Pending& pending, const FaultRule& rule)
{
    // What the radio was about to send is gone with its power.
    carry_.clear();
    overtaken_.clear();
    lastAnswer_.clear();
    if (!WaitUntil(pending.complete + std::chrono::milliseconds(rule.delayMs), false)) return;
    // The family restarts as the banner goes out, so whatever came in during
    // the silence has no effect on the state it starts in.
    Bytes banner = family_->Restart();
    if (!rule.bytes.empty()) banner = rule.bytes;
    // A request the program sends once it has read the banner is heard: it
    // was read after the banner's last byte was handed to the line.
    Clock::time_point bannerOut = Clock::now();
    if (!banner.empty() && !Send(banner, false, bannerOut, false, 1, &bannerOut)) return;
    deafUntil_ = bannerOut;
}

void SimRadio::SendHeld()
{
    std::vector<Bytes> held;
    {
        std::lock_guard<std::mutex> g(mutex_);
        held.swap(held_);
    }
    for (const Bytes& answer : held) {
        if (!Send(answer, false, Clock::now(), false, 1)) return;
    }
}

void SimRadio::Answering()
{
    // Sleeps of the pacing end when asked, not up to the default slack later.
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    auto nextChatter = Clock::now();
    while (!stop_.load() && !hangUpAsked_.load()) {
        while (unaskedAsked_.load() > 0) {
            --unaskedAsked_;
            Send(family_->UnaskedFrame(), false, Clock::now(), false, 1);
        }
        if (releaseAsked_.exchange(false)) SendHeld();
        Bytes chatter;
        unsigned chatterMs;
        {
            std::lock_guard<std::mutex> g(mutex_);
            chatter = chatter_;
            chatterMs = chatterMs_;
        }
        if (chatterMs > 0 && Clock::now() >= nextChatter) {
            Send(chatter, false, Clock::now());
            nextChatter = Clock::now() + std::chrono::milliseconds(chatterMs);
        }
        Pending pending;
        {
            std::unique_lock<std::mutex> g(queueMutex_);
            auto ready = [this] { return !queue_.empty() || poked_ || stop_.load() || hangUpAsked_.load(); };
            if (chatterMs > 0) queueCv_.wait_until(g, nextChatter, ready);
            else queueCv_.wait(g, ready);
            poked_ = false;
            if (queue_.empty()) continue;
            pending = std::move(queue_.front());
            queue_.pop_front();
        }
        if (stop_.load() || hangUpAsked_.load()) return;
        Answer(pending);
    }
}

void SimRadio::Receive()
{
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Bytes input;
    ReceivePace pace;
    std::uint8_t buffer[4096];
    while (!stop_.load()) {
        if (hangUpAsked_.load()) {
            DoHangUp();
            return;
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) {
            std::uint64_t ignored;
            (void)!::read(wake_, &ignored, sizeof ignored);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            const auto readAt = Clock::now();
            if (n <= 0) {
                // No program holds the other end right now (EIO): wait for one.
                if (n < 0 && errno != EIO && errno != EAGAIN && errno != EINTR) return;
                if (n < 0 && errno == EIO) Pause(5);
                continue;
            }
            pace.Stamp(static_cast<std::size_t>(n), readAt, pacingBaud_.load());
            input.insert(input.end(), buffer, buffer + n);
            const Bytes before = input;
            std::vector<RadioExchange> exchanges;
            family_->Consume(input, exchanges);
            const std::vector<Clock::time_point> complete =
                pace.Complete(before, before.size() - input.size(), exchanges);
            if (exchanges.empty()) continue;
            // Whatever answer went out whole before these bytes came is counted
            // by the time the hook looks.
            { std::lock_guard<std::mutex> io(ioMutex_); }
            for (std::size_t i = 0; i < exchanges.size(); ++i) {
                Pending pending;
                std::function<void(int)> hook;
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    received_.push_back(exchanges[i]);
                    pending.number = static_cast<int>(received_.size());
                    hook = arrivalHook_;
                    if (turnaroundMaxUs_ > 0) {
                        std::uniform_int_distribution<unsigned> draw(turnaroundMinUs_, turnaroundMaxUs_);
                        pending.turnaround = std::chrono::microseconds(draw(turnaroundDice_));
                    }
                    changed_.notify_all();
                }
                if (hook) hook(pending.number);
                pending.exchange = std::move(exchanges[i]);
                pending.complete = complete[i];
                {
                    std::lock_guard<std::mutex> g(queueMutex_);
                    queue_.push_back(std::move(pending));
                }
                queueCv_.notify_all();
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Keeping our own end of the slave open, a hang-up here means
            // nobody holds it at the moment; wait briefly and look again.
            Pause(5);
        }
    }
}
