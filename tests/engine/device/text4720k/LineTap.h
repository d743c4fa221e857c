#pragma once
// A tap on the line between the program and the simulated terminal: a
// pseudo-terminal of its own whose other end the program opens, and a thread
// that carries every byte across at once, each way, noting when each piece
// the terminal sent was handed to the program's port. A test whose verdict
// depends on where a line landed against the program's wait reads it here.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace textterminal {

class LineTap {
public:
    using Clock = std::chrono::steady_clock;

    // Where a byte the terminal sent landed in the program's port: the
    // moments just before and just after the piece holding it was handed
    // over.
    struct Landing {
        Clock::time_point before;
        Clock::time_point after;
    };

    LineTap() = default;
    LineTap(const LineTap&) = delete;
    LineTap& operator=(const LineTap&) = delete;
    ~LineTap() { Stop(); }

    // Opens the terminal's port at `farPath` and a pseudo-terminal of its
    // own, and starts carrying; false when either does not open.
    bool Start(const std::string& farPath)
    {
        termios raw{};
        ::cfmakeraw(&raw);
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) return false;
        path_ = name;
        far_ = ::open(farPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (far_ < 0 || wake_ < 0 || ::tcsetattr(far_, TCSANOW, &raw) != 0) return false;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            thread_.join();
        }
        for (int* fd : {&far_, &master_, &slave_, &wake_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    // The port the program opens.
    const std::string& Path() const { return path_; }

    // How many bytes of the terminal's reached the program's port so far.
    std::size_t Carried() const
    {
        std::lock_guard<std::mutex> g(mutex_);
        return carried_.size();
    }

    // The position of the first `text` the terminal sent at or after byte
    // `from`, once it has reached the program's port whole; nothing when it
    // has not within `within`.
    std::optional<std::size_t> WaitFor(const std::string& text, std::size_t from, std::chrono::milliseconds within)
    {
        std::unique_lock<std::mutex> g(mutex_);
        std::size_t at = std::string::npos;
        changed_.wait_for(g, within, [&] {
            at = from <= carried_.size() ? carried_.find(text, from) : std::string::npos;
            return at != std::string::npos;
        });
        if (at == std::string::npos) return std::nullopt;
        return at;
    }

    // Where the terminal's byte at `position` landed; nothing when it has not
    // come yet.
    std::optional<Landing> LandingOf(std::size_t position) const
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (position >= carried_.size()) return std::nullopt;
        std::optional<Landing> landing;
        for (const Piece& piece : pieces_) {
            if (piece.position > position) break;
            landing = piece.landing;
        }
        return landing;
    }

private:
    struct Piece {
        std::size_t position;   // of its first byte in carried_
        Landing landing;
    };

    // Hands the bytes over without waiting for room: a port nobody reads
    // loses what does not fit, as a real one does.
    static void Hand(int fd, const char* data, ssize_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, static_cast<std::size_t>(n));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            data += w;
            n -= w;
        }
    }

    void Run()
    {
        char buffer[4096];
        bool farOpen = true;
        for (;;) {
            pollfd fds[3] = {{farOpen ? far_ : -1, POLLIN, 0}, {master_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[2].revents) return;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(far_, buffer, sizeof buffer);
                if (n > 0) {
                    const Clock::time_point before = Clock::now();
                    Hand(master_, buffer, n);
                    const Clock::time_point after = Clock::now();
                    std::lock_guard<std::mutex> g(mutex_);
                    pieces_.push_back({carried_.size(), {before, after}});
                    carried_.append(buffer, static_cast<std::size_t>(n));
                    changed_.notify_all();
                }
            } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                farOpen = false;   // the terminal is gone: nothing more comes
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) Hand(far_, buffer, n);
            }
        }
    }

    int far_ = -1;      // the terminal's port
    int master_ = -1;   // our end of the program's port
    int slave_ = -1;    // kept open, so the program may close and open its end
    int wake_ = -1;
    std::string path_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string carried_;   // everything the terminal sent, in order
    std::vector<Piece> pieces_;
};

} // namespace textterminal
