#include "core/serial/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/serial/Paths.h"
#include "core/serial/Text.h"

namespace fs = std::filesystem;

namespace {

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

// Appends one line to the log file, rotating it to pelorn.log.1 when it has
// grown past the cap. Failures to write are silent: logging never stops the
// program.
void AppendToFile(const std::string& line)
{
    std::error_code ec;
    fs::path dir = ProgramFolder() / "logs-pelorn";
    fs::create_directories(dir, ec);
    fs::path file = dir / "pelorn.log";
    if (fs::exists(file, ec) && fs::file_size(file, ec) > kLogCapBytes) {
        fs::rename(file, dir / "pelorn.log.1", ec);
    }
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (out) out << line << '\n';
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
    // The file is UTF-8; the program's texts are GBK.
    std::u16string wide = FromGbk(body);
    std::string utf8;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        }
        if (c < 0x80) utf8 += static_cast<char>(c);
        else if (c < 0x800) { utf8 += static_cast<char>(0xC0 | (c >> 6)); utf8 += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::lock_guard<std::mutex> g(State().mutex);
    AppendToFile(TimeStamp() + " [" + tagText + "] " + utf8);
    if (State().sink) State().sink(tagText, body);
}
