/*
 * Implements the shared helpers. The edition reader sits in one process-wide slot, which the
 * version text consults. A scanf-like number reader backs the strict IPv4 check. The file
 * replacement copies the source into a hidden temporary file beside the target, flushes it,
 * renames it over the target and then flushes the folder.
 */
#include "core/app/AppUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/EditionAccess.h"
#include "core/serial/Log.h"
#include "core/serial/Paths.h"
#include "platform/VersionResource.h"

namespace fs = std::filesystem;

// --- edition accessor ---------------------------------------------------------

namespace {
// One atomic slot shared by every thread: the static initialiser installs the reader, and any
// thread can later load it without a lock.
std::atomic<EditionCodeReader>& Reader()
{
    static std::atomic<EditionCodeReader> reader{nullptr};
    return reader;
}
} // namespace

void SetEditionCodeReader(EditionCodeReader reader) { Reader().store(reader); }

int CurrentEditionCode()
{
    EditionCodeReader reader = Reader().load();
    return reader ? reader() : -1;
}

// --- IPv4 text ------------------------------------------------------------------

namespace {
// Reads one number as scanf's "%d" does (blanks, an optional sign, at least one
// digit); large values are clamped rather than overflowing.
bool ReadDecimal(const char*& p, long& value)
{
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Digits are still consumed once v reaches 100000 but are no longer added, so v stays at
        // most 999999 and cannot overflow; "99999999" reads as 999999 and the 0..255 check then
        // refuses it.
        if (v < 100000) v = v * 10 + (*p - '0');
    }
    value = negative ? -v : v;
    return true;
}
} // namespace

bool IsDottedIPv4(const char* text)
{
    if (!text) return false;
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        // The dot must follow the previous number directly: "1 .2.3.4" fails here, while "1.
        // 2.3.4" passes because ReadDecimal skips the blank after the dot.
        if (i > 0 && *p++ != '.') return false;
        long v = 0;
        if (!ReadDecimal(p, v) || v < 0 || v > 255) return false;
    }
    return *p == '\0';
}

// --- version text ---------------------------------------------------------------

bool GetVersionText(std::u16string& out, int capacity)
{
    (void)capacity;
    out = GetVersionText();
    return true;
}

std::u16string GetVersionText()
{
    if (CurrentEditionCode() == 10) return u"ZAL K7P V1.0";
    ProductVersion v = GetProductVersion();
    char text[64];
    std::snprintf(text, sizeof text, "V%03d.%02d.%02d", v.major, v.minor, v.patch);
    // Every byte snprintf writes here is ASCII, so widening each char to one char16_t gives the
    // same text.
    return std::u16string(text, text + std::strlen(text));
}

// --- file replacement -----------------------------------------------------------

namespace {

bool WriteAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            // A write interrupted by a signal is retried; a short write advances the pointer and
            // loops for the rest.
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Copies every byte of source to fd; false on any read or write error.
bool CopyInto(const fs::path& source, int fd)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    std::vector<char> buffer(64 * 1024);
    while (ok) {
        ssize_t r = ::read(in, buffer.data(), buffer.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        else if (r == 0) break;
        else ok = WriteAll(fd, buffer.data(), static_cast<std::size_t>(r));
    }
    ::close(in);
    return ok;
}

bool Refuse(const char* what, const fs::path& target)
{
    Log("Pelorn", {"ReplaceModuleFile: ", what, " ", LogPath(target), ": ", LogNative(std::strerror(errno))});
    return false;
}

} // namespace

bool ReplaceModuleFile(const char* source, const char* target)
{
    if (!source || !*source || !target || !*target) return false;
    fs::path from = ObtainModulPathFile(nullptr, source);
    fs::path to = ObtainModulPathFile(nullptr, target);
    fs::path dir = to.parent_path();
    // The temporary file sits in the target's own folder, so the rename stays on one file system
    // and replaces the target in a single step; mkostemp fills in the six X's.
    std::string pattern = (dir / ("." + to.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return Refuse("cannot create a temporary file for", to);
    struct stat st {};
    ::fchmod(fd, ::stat(to.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    bool ok = CopyInto(from, fd);
    if (!ok) Refuse("cannot copy into", to);
    if (ok && ::fsync(fd) != 0) ok = Refuse("cannot flush", to);
    // The descriptor is closed on every path; a close error only counts when no earlier step
    // failed, and Refuse always answers false.
    if (::close(fd) != 0 && ok) ok = Refuse("cannot close", to);
    if (ok && ::rename(name.data(), to.c_str()) != 0) ok = Refuse("cannot replace", to);
    // On any failure the temporary file is removed, so the folder keeps no half-written copy.
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

unsigned GetWindowsVersionCode() { return kWindowsVersionCode; }
