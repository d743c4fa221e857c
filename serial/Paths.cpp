/*
 * Resolves file names against the program's folder, turns '\' into '/' in relative names, and
 * offers checked access and opening of regular files. It also lists serial port device nodes and
 * packs them into ':'-separated buffers of 8-bit or UTF-16 text. ProgramFolder is the base that
 * ObtainModulPathFile uses for relative names. ListSerialPorts scans the device folder once per
 * port kind, asks sysfs whether a ttyS node has hardware behind it, and sorts each group in
 * natural order. WritePortList turns that list into the caller's buffer.
 */
#include "core/serial/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/serial/Text.h"

namespace fs = std::filesystem;

fs::path ProgramFolder()
{
    // A non-empty environment value takes the place of the executable's folder.
    if (const char* home = std::getenv("PELORN_HOME"); home && *home) return fs::path(home);
    std::error_code ec;
    // On Linux this link names the running executable; if it cannot be read, the current directory
    // is used instead.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

std::string NormalisePathText(const std::string& path)
{
    std::string s = path;
    // For example "cfg\ports.ini" becomes "cfg/ports.ini".
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string NativeName(const char* name)
{
    std::string s = name ? name : "";
    // An absolute path is taken as it is: '\' is an ordinary byte of a file
    // name there, and a path the user chose must name the file chosen.
    if (!s.empty() && s.front() == '/') return s;
    return NormalisePathText(s);
}

fs::path ObtainModulPathFile(const char* base, const char* name, char* out, int outSize)
{
    fs::path given(NativeName(name));
    fs::path result;
    if (given.is_absolute()) {
        result = given;
    } else if (base && *base) {
        fs::path b(NativeName(base));
        // A relative base is taken from the program folder, and the name sits beside the base
        // file: base "conf/main.ini" with name "a.ini" gives <program>/conf/a.ini.
        if (b.is_relative()) b = ProgramFolder() / b;
        result = b.parent_path() / given;
    } else {
        result = ProgramFolder() / given;
    }
    // Folds "." and ".." in the text only, without looking at the disk.
    result = result.lexically_normal();
    if (out && outSize > 0) {
        // A cut path would name another file: leave out empty instead.
        std::string s = result.string();
        // outSize counts the terminator: with outSize 10, a path of 9 characters fits, but one of
        // 10 gives "".
        if (s.size() > static_cast<std::size_t>(outSize - 1)) s.clear();
        std::memcpy(out, s.data(), s.size());
        out[s.size()] = '\0';
    }
    return result;
}

int AccessMyPath(const char* path, int mode)
{
    if (!path) return -1;
    // Mode 0 asks only whether the path exists; other values go to access() unchanged.
    return ::access(NativeName(path).c_str(), mode == 0 ? F_OK : mode) == 0 ? 0 : -1;
}

int OpenRegularFileForReading(const fs::path& path)
{
    // O_NONBLOCK keeps the open of a FIFO or device from blocking, and fstat checks the very file
    // this descriptor names.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    if (error == 0) return fd;
    ::close(fd);
    // Set again because close may change errno.
    errno = error;
    return -1;
}

namespace {

// Natural order: ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b)
{
    // Digit runs are compared by value: "ttyS2" against "ttyS10" compares "2" with "10", and the
    // shorter number is less.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            // Leading zeros are removed, so "007" and "7" are equal.
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one side runs out, the side with fewer characters left is less, so "ttyS" comes before
    // "ttyS1".
    return a.size() - i < b.size() - j;
}

// A ttyS node has a port behind it when sysfs gives it a device and the
// serial core knows its uart type (type 0 is a placeholder without hardware).
bool HasPortBehind(const fs::path& sysRoot, const std::string& name)
{
    std::error_code ec;
    fs::path node = sysRoot / "class" / "tty" / name;
    if (!fs::exists(node / "device", ec)) return false;
    std::ifstream type(node / "type");
    int value = -1;
    // A type that cannot be read still counts as a port.
    if (type >> value) return value != 0;
    return true;
}

} // namespace

std::vector<std::string> ListSerialPorts(const fs::path& devRoot, const fs::path& sysRoot)
{
    struct Kind {
        const char* prefix;
        bool needsPort;
    };
    // The result lists all ttyUSB names, then ttyACM, then ttyS, then the by-id links.
    const Kind kinds[] = {{"ttyUSB", false}, {"ttyACM", false}, {"ttyS", true}};
    std::vector<std::string> result;
    std::error_code ec;
    for (const Kind& kind : kinds) {
        std::vector<std::string> names;
        // With an error code, a missing device folder yields no entries rather than an exception;
        // ec is cleared after each kind so the next scan still runs.
        for (fs::directory_iterator it(devRoot, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.rfind(kind.prefix, 0) != 0) continue;
            std::string rest = name.substr(std::strlen(kind.prefix));
            // Only digits may follow the prefix: "ttyS0" is kept, "ttyS" is not.
            if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) continue;
            if (kind.needsPort && !HasPortBehind(sysRoot, name)) continue;
            names.push_back(name);
        }
        ec.clear();
        std::sort(names.begin(), names.end(), NaturalLess);
        for (const auto& n : names) result.push_back((devRoot / n).string());
    }
    std::vector<std::string> links;
    // The links are listed by their own paths, not resolved.
    for (fs::directory_iterator it(devRoot / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec)) {
        links.push_back(it->path().string());
    }
    std::sort(links.begin(), links.end(), NaturalLess);
    result.insert(result.end(), links.begin(), links.end());
    // ':' separates names in the packed list, so a name containing one is dropped.
    result.erase(std::remove_if(result.begin(), result.end(),
                                [](const std::string& n) { return n.find(':') != std::string::npos; }),
                 result.end());
    return result;
}

namespace {
template <typename Char, typename Convert>
int WritePortList(Char* out, int size, Convert convert)
{
    if (!out || size <= 0) return 0;
    std::size_t used = 0;
    int written = 0;
    for (const std::string& name : ListSerialPorts()) {
        auto text = convert(name);
        text.push_back(static_cast<Char>(':'));
        // Size is in units of Char, and one unit is kept for the terminator. A name that does not
        // fit is skipped, but a shorter later name may still fit.
        if (used + text.size() + 1 > static_cast<std::size_t>(size)) continue;
        std::copy(text.begin(), text.end(), out + used);
        used += text.size();
        ++written;
    }
    // Terminated even when no name fit, since size is at least 1.
    out[used] = 0;
    return written > 0 ? 1 : 0;
}
} // namespace

int GetSerialPorts(char* out, int size)
{
    return WritePortList(out, size, [](const std::string& s) { return s; });
}

int GetSerialPorts(char16_t* out, int size)
{
    return WritePortList(out, size, [](const std::string& s) { return Utf8ToUtf16(s); });
}
