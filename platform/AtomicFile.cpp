/*
 * Replaces a file's contents by writing a temporary sibling and renaming it over the target. The
 * sibling is created exclusively and given the old file's permission bits, then filled. With
 * Flushed it is synced before the rename and the folder after it. Any failure before the rename
 * removes the sibling and leaves the target untouched.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Opens a fresh temporary file beside `target`; -1 when none can be made.
int CreateSibling(const fs::path& target, fs::path& created)
{
    static const char hex[] = "0123456789abcdef";
    std::random_device rd;
    // Only a name that already exists (EEXIST) leads to another try, up to 64 tries; any other
    // error ends at once.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string suffix = ".";
        unsigned v = rd();
        // Eight hex digits of the random value, low nibble first, so config.ini gets a name like
        // .config.ini.3fa07c12.tmp in the same folder.
        for (int i = 0; i < 8; ++i, v >>= 4) suffix += hex[v & 0xF];
        fs::path candidate = target.parent_path() / ("." + target.filename().string() + suffix + ".tmp");
        // O_EXCL never reuses a file that another writer made under the same name.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A short write moves on by the count written, and EINTR retries the same bytes.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const fs::path& target, std::string_view bytes, FileDurability durability)
{
    if (target.empty()) return false;
    std::error_code ec;
    fs::path real = target;
    if (fs::is_symlink(target, ec)) {
        // canonical resolves every link in the chain, so the rename replaces the final file and
        // the link itself stays.
        real = fs::canonical(target, ec);
        if (ec) return false;
    }
    if (real.filename().empty()) return false;

    fs::path temp;
    int fd = CreateSibling(real, temp);
    if (fd < 0) return false;

    struct stat old {};
    bool ok = true;
    // A missing target keeps the 0666 creation mode reduced by the umask; a stat that succeeds but
    // an fchmod that fails aborts.
    if (::stat(real.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) ok = false;
    const bool flush = durability == FileDurability::Flushed;
    ok = ok && WriteAll(fd, bytes) && (!flush || ::fsync(fd) == 0);
    // close is checked because a write error can first show up there.
    if (::close(fd) != 0) ok = false;
    // The rename happens only when every earlier step succeeded, so the target is either the old
    // file or the complete new one.
    ok = ok && ::rename(temp.c_str(), real.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (!flush) return true;
    // Make the rename itself durable; a folder that cannot be synced is no error.
    int dir = ::open(real.parent_path().empty() ? "." : real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
