#pragma once
// The store object that the store factory gives for a path whose extension has
// no registered creator (parameter files, *.cfg): a file of 8-bit text lines.
//
// Reading: Write(nullptr, nullptr, nullptr, "r") opens the file; then each
// Read("\n", length, line, lineSize, nullptr, nullptr) delivers the next line.
// `length` is a writable buffer of 32 bytes holding the capacity as decimal
// text ("1023") on entry and the reported length on return; `line` receives the
// line followed by one '\n' and a zero byte. The reported length counts that
// '\n'. A line ends at LF or CR LF; a last line without a line end is a line
// too; a line longer than the capacity is cut and the rest of it skipped. Only
// a regular file is read, opened without waiting (a FIFO or a device is
// refused), and a line that runs on past kMaxLineBytes without a line end
// fails the reading. Read answers false when no line is left or the reading
// failed; IsValid and Finish tell the two apart.
//
// Writing: Write("\n", length, text, nullptr) appends `length` bytes of text
// (its decimal length; a zero byte ends it earlier) and a '\n'. Lines go to a
// temporary file in the target's folder; Finish() (called at the latest by the
// destructor, that is by the last StopRemoteLogSystemService) flushes it to
// disk and renames it over the target, so the target holds exactly the lines
// written, or, after any failure, stays as it was. A target that exists and
// is not a regular file is never replaced. Failures are logged and
// answered: by Write, by Finish and by IsValid.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/serial/IIOProxyService.h"

class LineFile : public IIOProxyService {
public:
    static constexpr std::size_t kDefaultCapacity = 1023;
    // The most bytes one line may run to, line end not counted.
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;

    explicit LineFile(std::filesystem::path path);
    ~LineFile() override;

    bool IsValid() override { return !failed_; }
    bool Read(const char* section, const char* key, char* out, std::size_t outSize, const char* defaultText,
              const char* sectionPath) override;
    bool Write(const char* section, const char* keys, const char* value, const char* sectionPath) override;

    // Opens the file for reading from its start; false when it cannot be read.
    bool OpenForReading();
    // The next line without its line end, at most `capacity` bytes (the rest
    // of a longer line is skipped); false at the end of the file or when the
    // reading failed.
    bool ReadLine(std::string& line, std::size_t capacity = kDefaultCapacity);
    // Appends n bytes and a '\n' to the lines being written.
    bool WriteLine(const char* data, std::size_t n);
    // Closes the file; puts written lines in place of the target. True when
    // nothing failed. Further calls answer the same.
    bool Finish();

    const std::filesystem::path& Path() const { return path_; }
    // The reading failed because a line ran on past kMaxLineBytes.
    bool LineTooLong() const { return lineTooLong_; }
    // The system's error number of the first failure; 0 without a failure or
    // when the failure was none of the system's (a target that is no regular
    // file, a line without end).
    int Error() const { return error_; }

private:
    bool Fail(const char* what);
    bool Fail(const char* what, int error);

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    bool failed_ = false;
    bool lineTooLong_ = false;
    int error_ = 0;
};
