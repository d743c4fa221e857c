#include "core/serial/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/serial/Paths.h"
#include "core/serial/Text.h"

namespace fs = std::filesystem;

namespace {

// The file is rotated to pelorn.log.1 (replacing an older one) once it holds
// more than this.
constexpr std::uintmax_t kLogCapBytes = 4u * 1024u * 1024u;

struct LogState {
    std::mutex mutex;
    LogSink sink;
};

LogState& State()
{
    static LogState state;
    return state;
}

std::string TimeStamp()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

// One entry is one line: line ends and other control bytes inside the text are
// written as escapes.
std::string OneLine(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        } else out += static_cast<char>(c);
    }
    return out;
}

// The log file stays open between lines; it is opened again when the file
// under its name is no longer the one held (rotated, removed, or another
// program folder).
struct OpenLog {
    int fd = -1;
    fs::path path;
    dev_t device = 0;
    ino_t inode = 0;
};

OpenLog& Held()
{
    static OpenLog held;
    return held;
}

void Release(OpenLog& held)
{
    if (held.fd >= 0) ::close(held.fd);
    held.fd = -1;
}

// Appends one line to the log file, rotating the file first when it has grown
// past the cap. Failures to write are silent: logging never stops the program.
void AppendToFile(const std::string& line)
{
    OpenLog& held = Held();
    const fs::path dir = ProgramFolder() / "logs-pelorn";
    const fs::path file = dir / "pelorn.log";
    struct stat named {};
    const bool exists = ::stat(file.c_str(), &named) == 0;
    if (exists && static_cast<std::uintmax_t>(named.st_size) > kLogCapBytes) {
        std::error_code ec;
        fs::rename(file, dir / "pelorn.log.1", ec);
        Release(held);
    } else if (held.fd >= 0 && (!exists || held.path != file || named.st_dev != held.device ||
                                named.st_ino != held.inode)) {
        Release(held);
    }
    if (held.fd < 0) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) return;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            ::close(fd);
            return;
        }
        held.fd = fd;
        held.path = file;
        held.device = opened.st_dev;
        held.inode = opened.st_ino;
    }
    std::string text = line + '\n';
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(held.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Release(held);
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

void SetLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> g(State().mutex);
    State().sink = std::move(sink);
}

void Log(const char* tag, const char* text)
{
    std::string tagText = tag ? tag : "";
    std::string body = text ? text : "";
    // The program's texts are GBK; the file is UTF-8.
    std::string line = TimeStamp() + " [" + OneLine(GbkToUtf8(tagText)) + "] " + OneLine(GbkToUtf8(body));
    std::lock_guard<std::mutex> g(State().mutex);
    AppendToFile(line);
    // Called under the lock, so that a sink that is being removed is never
    // called afterwards; a sink must not call Log.
    if (State().sink) State().sink(tagText, body);
}
