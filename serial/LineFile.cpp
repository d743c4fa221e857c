#include "core/serial/LineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/serial/Log.h"
#include "core/serial/Paths.h"

namespace fs = std::filesystem;

LineFile::LineFile(fs::path path) : path_(std::move(path)) {}

LineFile::~LineFile() { Finish(); }

bool LineFile::Fail(const char* what)
{
    return Fail(what, errno);
}

bool LineFile::Fail(const char* what, int error)
{
    if (!failed_) error_ = error;
    failed_ = true;
    if (error) Log("Pelorn", {"LineFile: ", what, " ", LogPath(path_), ": ", LogNative(std::strerror(error))});
    else Log("Pelorn", {"LineFile: ", what, " ", LogPath(path_)});
    return false;
}

bool LineFile::OpenForReading()
{
    if (failed_) return false;
    if (in_) {
        std::rewind(in_);
        return true;
    }
    // Opened without waiting, so that a FIFO without writer or a device
    // cannot hold the caller; only a regular file is read. The descriptor
    // stays non-blocking: a regular file ignores that, and anything that
    // would still wait fails its read instead.
    const int fd = OpenRegularFileForReading(path_);
    if (fd < 0) return errno == EINVAL ? Fail("not a regular file", 0) : Fail("cannot open for reading");
    in_ = ::fdopen(fd, "rb");
    if (!in_) {
        const int error = errno;
        ::close(fd);
        return Fail("cannot open for reading", error);
    }
    return true;
}

bool LineFile::ReadLine(std::string& line, std::size_t capacity)
{
    line.clear();
    if (!in_ || failed_) return false;
    int c = std::getc(in_);
    std::size_t length = 0;
    for (; c != EOF && c != '\n'; c = std::getc(in_)) {
        // The CR of a CR LF belongs to the line end, which the limit does not
        // count.
        if (c == '\r') {
            const int next = std::getc(in_);
            if (next == '\n') {
                c = next;
                break;
            }
            if (next != EOF) std::ungetc(next, in_);
        }
        if (line.size() < capacity) line.push_back(static_cast<char>(c));
        // The rest of an over-long line is skipped, but only so far: a file
        // that runs on without line ends is no line file.
        if (++length > kMaxLineBytes) {
            lineTooLong_ = true;
            return Fail("a line runs on without a line end in", 0);
        }
    }
    if (c == EOF && std::ferror(in_)) return Fail("cannot read");
    if (c == EOF && length == 0) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool LineFile::WriteLine(const char* data, std::size_t n)
{
    if (failed_) return false;
    if (!out_) {
        // A temporary file beside the target, so that the rename stays on one
        // file system.
        fs::path dir = path_.parent_path();
        if (dir.empty()) dir = ".";
        std::string pattern = (dir / ("." + path_.filename().string() + ".XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return Fail("cannot create a temporary file for");
        temporary_ = name.data();
        // Keep the mode of the file being replaced; a new file gets 0644.
        struct stat st {};
        mode_t mode = ::stat(path_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
        ::fchmod(fd, mode);
        out_ = ::fdopen(fd, "wb");
        if (!out_) {
            ::close(fd);
            ::unlink(temporary_.c_str());
            return Fail("cannot write");
        }
    }
    if ((n && std::fwrite(data, 1, n, out_) != n) || std::fputc('\n', out_) == EOF) return Fail("cannot write");
    return true;
}

bool LineFile::Finish()
{
    if (in_) {
        std::fclose(in_);
        in_ = nullptr;
    }
    if (!out_) return !failed_;
    std::FILE* out = out_;
    out_ = nullptr;
    bool ok = !failed_;
    if (ok && std::fflush(out) != 0) ok = Fail("cannot flush");
    if (ok && ::fsync(::fileno(out)) != 0) ok = Fail("cannot flush to disk");
    if (std::fclose(out) != 0 && ok) ok = Fail("cannot close");
    // Only a regular file (or a new one) is replaced: a device, a FIFO or a
    // folder under the chosen name stays as it is.
    struct stat target {};
    if (ok && ::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) ok = Fail("not a regular file", 0);
    if (ok && ::rename(temporary_.c_str(), path_.c_str()) != 0) ok = Fail("cannot replace");
    if (!ok) ::unlink(temporary_.c_str());
    temporary_.clear();
    return ok;
}

bool LineFile::Read(const char* section, const char* key, char* out, std::size_t outSize, const char* defaultText,
                    const char* sectionPath)
{
    (void)section;
    (void)defaultText;
    (void)sectionPath;
    if (out && outSize) out[0] = '\0';
    if (!out || outSize < 2) return false;
    if (!in_ && !out_ && !failed_) OpenForReading();
    std::size_t capacity = kDefaultCapacity;
    if (key) {
        long asked = std::strtol(key, nullptr, 10);
        if (asked > 0) capacity = static_cast<std::size_t>(asked);
    }
    // Room for the line, its '\n' and the zero byte.
    if (capacity > outSize - 1) capacity = outSize - 1;
    std::string line;
    if (!ReadLine(line, capacity - 1)) return false;
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = '\n';
    out[line.size() + 1] = '\0';
    if (key) {
        // The caller's length buffer (32 bytes) receives the reported length.
        std::snprintf(const_cast<char*>(key), 32, "%zu", line.size() + 1);
    }
    return true;
}

bool LineFile::Write(const char* section, const char* keys, const char* value, const char* sectionPath)
{
    if (!section && !keys && !value) {
        if (sectionPath && std::strcmp(sectionPath, "r") == 0) return OpenForReading();
        return false;
    }
    if (!value) return false;
    std::size_t n = std::strlen(value);
    if (keys) {
        char* end = nullptr;
        long given = std::strtol(keys, &end, 10);
        if (end != keys && given >= 0) n = ::strnlen(value, static_cast<std::size_t>(given));
    }
    return WriteLine(value, n);
}
