#pragma once
// Diagnostics: one time-stamped line per call in logs-pelorn/pelorn.log under
// the program folder (UTF-8, size-capped with one rotated file,
// pelorn.log.1). Line ends inside a text are written as escapes.
#include <functional>
#include <string>

// tag is always "Pelorn"; text is 8-bit (GBK) text.
void Log(const char* tag, const char* text);

// A sink that also receives every line (tag, GBK text); tests capture the log
// with it. Pass an empty function to remove it. The sink runs under the log's
// lock: it must not call Log.
using LogSink = std::function<void(const std::string& tag, const std::string& text)>;
void SetLogSink(LogSink sink);
