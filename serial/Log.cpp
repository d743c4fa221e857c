#include "core/serial/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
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

// Never destroyed (nor is the open file below): a thread that shutdown had to
// leave running may still log while the process exits.
LogState& State()
{
    static auto* state = new LogState();
    return *state;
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
    static auto* held = new OpenLog();
    return *held;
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

namespace {

// A native piece as it is when it is UTF-8; each byte that is not part of a
// well-formed UTF-8 sequence becomes a \xNN escape.
std::string Utf8AsIs(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b < 0x80) len = 1;
        else if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;       // no overlong forms
            else if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            else if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        }
        bool whole = len > 0 && i + len <= n;
        for (std::size_t k = 1; whole && k < len; ++k) {
            const unsigned char c = p[i + k];
            whole = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        }
        if (!whole) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

void Write(const std::string& tag, const std::string& fileText, const std::string& sinkText)
{
    std::string line = TimeStamp() + " [" + OneLine(GbkToUtf8(tag)) + "] " + OneLine(fileText);
    std::lock_guard<std::mutex> g(State().mutex);
    AppendToFile(line);
    // Called under the lock, so that a sink that is being removed is never
    // called afterwards; a sink must not call Log.
    if (State().sink) State().sink(tag, sinkText);
}

} // namespace

void Log(const char* tag, const char* text)
{
    std::string body = text ? text : "";
    // The program's texts are GBK; the file is UTF-8.
    Write(tag ? tag : "", GbkToUtf8(body), body);
}

void Log(const char* tag, std::initializer_list<LogPiece> pieces)
{
    std::string fileText;
    std::string sinkText;
    for (const LogPiece& piece : pieces) {
        const std::string_view text = piece.Text();
        fileText += piece.IsNative() ? Utf8AsIs(text) : GbkToUtf8(std::string(text));
        sinkText.append(text);
    }
    Write(tag ? tag : "", fileText, sinkText);
}
