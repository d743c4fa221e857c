#pragma once
// Diagnostics: one time-stamped line per call in logs-pelorn/pelorn.log under
// the program folder (UTF-8, size-capped with one rotated file,
// pelorn.log.1). Line ends inside a text are written as escapes.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// tag is always "Pelorn"; text is 8-bit (GBK) text, converted to UTF-8 for the
// file.
void Log(const char* tag, const char* text);

// A piece of a log line. The program's own texts are GBK and are converted for
// the file; a native piece (a path, a system error text: what the system gives
// is UTF-8 already) is written as it is. Bytes of a native piece that are no
// UTF-8 are written as \xNN escapes, so that the file stays UTF-8. A piece only
// refers to its text: build pieces inside the Log call that uses them.
class LogPiece {
public:
    LogPiece(const char* gbk) : text_(gbk ? gbk : ""), native_(false) {}  // NOLINT: implicit on purpose
    LogPiece(const std::string& gbk) : text_(gbk), native_(false) {}      // NOLINT: implicit on purpose
    static LogPiece Native(std::string_view utf8) { return LogPiece(utf8, true); }

    std::string_view Text() const { return text_; }
    bool IsNative() const { return native_; }

private:
    LogPiece(std::string_view text, bool native) : text_(text), native_(native) {}
    std::string_view text_;
    bool native_;
};

// A path as a native piece of a log line.
inline LogPiece LogPath(const std::filesystem::path& path) { return LogPiece::Native(path.native()); }
// Other UTF-8 text (a system error text) as a native piece.
inline LogPiece LogNative(std::string_view utf8) { return LogPiece::Native(utf8); }

// One line from pieces, as in
//     Log("Pelorn", {"LineFile: cannot open ", LogPath(path), ": ", LogNative(std::strerror(e))});
void Log(const char* tag, std::initializer_list<LogPiece> pieces);

// A sink that also receives every line (tag, text); tests capture the log
// with it. The text is the one given, or the pieces joined as given (program
// texts GBK, native pieces unconverted). Pass an empty function to remove it.
// The sink runs under the log's lock: it must not call Log.
using LogSink = std::function<void(const std::string& tag, const std::string& text)>;
void SetLogSink(LogSink sink);
