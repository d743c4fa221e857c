/*
 * Keeps registry-style keys and values in a single text file. Every call takes a process-wide
 * mutex, loads the whole file into a Hive, works on the map and, for a change, writes the whole
 * map back through ReplaceFileContents. Key paths and value names are matched after folding ASCII
 * letters to lower case and stored hex-encoded as UTF-16LE, so any character fits the line format.
 * A file that cannot be read makes every call fail and is never written over.
 */
#include "platform/Registry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/serial/Log.h"
#include "core/serial/Paths.h"
#include "platform/AtomicFile.h"

namespace {

// The name keeps the spelling of the last write; data is the raw value bytes, whatever type says.
struct Value {
    std::u16string name;
    std::uint32_t type = 0;
    std::string data;
};

// A root of 0 marks a key that RegistrySetValue has only just inserted.
struct Key {
    std::uint32_t root = 0;
    std::u16string path;                   // as first created
    std::map<std::u16string, Value> values;  // by folded name
};

// Keys by "root:folded path".
using Hive = std::map<std::string, Key>;

std::mutex& HiveMutex()
{
    // A function-local static, so the mutex exists before its first use.
    static std::mutex m;
    return m;
}

// Only A to Z fold, so "Software" and "SOFTWARE" name the same key, but non-ASCII letters that
// differ in case stay apart.
std::u16string Fold(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// Empty segments are dropped: "\\A\\\\B\\" becomes "A\\B", and a subkey of only backslashes
// becomes empty.
std::u16string NormalPath(std::u16string_view subkey)
{
    std::u16string out;
    std::size_t pos = 0;
    while (pos <= subkey.size()) {
        std::size_t end = subkey.find(u'\\', pos);
        if (end == std::u16string_view::npos) end = subkey.size();
        if (end > pos) {
            if (!out.empty()) out.push_back(u'\\');
            out.append(subkey.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// Each unit goes low byte first: 'A' (0x0041) becomes "4100" and '\\' becomes "5c00".
std::string HexUnits(std::u16string_view units)
{
    std::string bytes;
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return Hex(bytes);
}

// An odd length or a character that is not hex fails; upper-case digits are accepted although Hex
// writes lower case.
bool Unhex(std::string_view hex, std::string& out)
{
    if (hex.size() % 2) return false;
    out.clear();
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

bool UnhexUnits(std::string_view hex, std::u16string& out)
{
    std::string bytes;
    if (!Unhex(hex, bytes) || bytes.size() % 2) return false;
    out.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8));
    return true;
}

// Root 2 with path "Ab" gives "00000002:61006200"; the fixed width of the root makes ids of one
// root sort together.
std::string KeyId(std::uint32_t root, std::u16string_view normalPath)
{
    char r[16];
    std::snprintf(r, sizeof r, "%08x", root);
    return std::string(r) + ":" + HexUnits(Fold(normalPath));
}

// Trailing CR and LF are cut as well, so the CRLF lines that Save writes parse.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

void LogFailure(const char* what, const std::filesystem::path& path, int error)
{
    if (error) Log("Pelorn", {"registry: ", what, " ", LogPath(path), ": ", LogNative(std::strerror(error))});
    else Log("Pelorn", {"registry: ", what, " ", LogPath(path)});
}

// The file's bytes. A missing file is an empty registry; a file that exists
// but cannot be read (no permission, not a regular file, a read error) answers
// false and is logged, so that nothing is ever written over it.
bool ReadRegistryFile(std::string& bytes)
{
    bytes.clear();
    const std::filesystem::path path = RegistryFilePath();
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0) {
        // A missing file counts as an empty registry; EINVAL is logged as not a regular file, and
        // any other errno with its text.
        if (errno == ENOENT) return true;
        if (errno == EINVAL) LogFailure("not a regular file", path, 0);
        else LogFailure("cannot read", path, errno);
        return false;
    }
    bool ok = true;
    char chunk[8192];
    while (ok) {
        // EINTR retries; 0 is the end of the file.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(fd);
    if (!ok) LogFailure("cannot read", path, error);
    return ok;
}

// File layout, inside the rini tags:
//     [<root, 8 hex digits>:<key path as hex UTF-16LE>]
//         <value name as hex UTF-16LE>=<type>:<data as hex>
// Lines that do not parse are skipped. False when the file cannot be read.
bool Load(Hive& hive)
{
    hive.clear();
    std::string bytes;
    if (!ReadRegistryFile(bytes)) return false;
    std::istringstream in(bytes);
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        std::string_view t = Trim(line);
        // A section needs at least one character between its brackets; any section line first
        // clears current, so values under a broken section are skipped.
        if (t.size() > 2 && t.front() == '[' && t.back() == ']') {
            current = nullptr;
            std::string_view body = t.substr(1, t.size() - 2);
            std::size_t colon = body.find(':');
            // The colon must follow exactly eight root digits.
            if (colon != 8) continue;
            Key key;
            key.root = static_cast<std::uint32_t>(std::strtoul(std::string(body.substr(0, 8)).c_str(), nullptr, 16));
            if (!UnhexUnits(body.substr(9), key.path)) continue;
            // Re-normalising lets a hand-edited path with doubled separators join the same key.
            key.path = NormalPath(key.path);
            // When two sections fold to the same id, emplace keeps the first, and current points
            // at it, so the later section's values merge into it.
            current = &hive.emplace(KeyId(key.root, key.path), std::move(key)).first->second;
            continue;
        }
        // The rini tag lines have no ':' after their '=' and are skipped here like any other line
        // that does not parse.
        std::size_t eq = t.find('=');
        // The colon is searched from the '=' onward, so only the one after the name separates type
        // from data.
        std::size_t colon = t.find(':', eq == std::string_view::npos ? 0 : eq);
        if (!current || eq == std::string_view::npos || colon == std::string_view::npos) continue;
        Value v;
        std::string type(t.substr(eq + 1, colon - eq - 1));
        if (type.empty() || !UnhexUnits(t.substr(0, eq), v.name) || !Unhex(t.substr(colon + 1), v.data)) continue;
        v.type = static_cast<std::uint32_t>(std::strtoul(type.c_str(), nullptr, 10));
        // A later line with the same folded name replaces an earlier one.
        current->values[Fold(v.name)] = std::move(v);
    }
    return true;
}

bool Save(const Hive& hive)
{
    std::string text = "<vask name=rini>\r\n";
    for (const auto& [id, key] : hive) {
        char r[16];
        std::snprintf(r, sizeof r, "%08x", key.root);
        // The key path is written in the case it was first created with, not folded.
        text += "    [" + std::string(r) + ":" + HexUnits(key.path) + "]\r\n";
        for (const auto& [folded, v] : key.values)
            text += "        " + HexUnits(v.name) + "=" + std::to_string(v.type) + ":" + Hex(v.data) + "\r\n";
    }
    text += "</vask>\r\n";
    // Every change rewrites the whole file, flushed to disk by default.
    if (ReplaceFileContents(RegistryFilePath(), text)) return true;
    LogFailure("cannot write", RegistryFilePath(), errno);
    return false;
}

} // namespace

std::filesystem::path RegistryFilePath()
{
    return ObtainModulPathFile(nullptr, "registry.rini");
}

bool RegistryKeyExists(std::uint32_t root, std::u16string_view subkey)
{
    std::u16string path = NormalPath(subkey);
    // An empty path is the root itself, which always exists without reading the file.
    if (path.empty()) return true;
    std::lock_guard<std::mutex> g(HiveMutex());
    Hive hive;
    // An unreadable file answers false, just like a missing key.
    return Load(hive) && hive.count(KeyId(root, path)) != 0;
}

RegistryStatus RegistryQueryValue(std::uint32_t root, std::u16string_view subkey, std::u16string_view name,
                                  std::uint32_t& type, std::string& data)
{
    std::lock_guard<std::mutex> g(HiveMutex());
    Hive hive;
    if (!Load(hive)) return RegistryStatus::Failed;
    auto key = hive.find(KeyId(root, NormalPath(subkey)));
    if (key == hive.end()) return RegistryStatus::NotFound;
    // The name matches in any ASCII case, and type and data are set only on Ok.
    auto value = key->second.values.find(Fold(name));
    if (value == key->second.values.end()) return RegistryStatus::NotFound;
    type = value->second.type;
    data = value->second.data;
    return RegistryStatus::Ok;
}

RegistryStatus RegistrySetValue(std::uint32_t root, std::u16string_view subkey, std::u16string_view name,
                                std::uint32_t type, std::string_view data)
{
    std::u16string path = NormalPath(subkey);
    std::lock_guard<std::mutex> g(HiveMutex());
    Hive hive;
    // A file that cannot be read is never written over.
    if (!Load(hive)) return RegistryStatus::Failed;
    // The key and every key above it.
    std::size_t pos = 0;
    // Every level is created: "A\\B\\C" ensures "A", "A\\B" and "A\\B\\C". An empty path yields
    // one key with an empty path.
    while (true) {
        std::size_t end = path.find(u'\\', pos);
        std::u16string level = path.substr(0, end);
        Key& k = hive[KeyId(root, level)];
        // An existing key keeps its path's first spelling; only newly inserted keys take this
        // call's spelling.
        if (k.root == 0) {
            k.root = root;
            k.path = level;
        }
        if (end == std::u16string::npos) break;
        pos = end + 1;
    }
    Value& v = hive[KeyId(root, path)].values[Fold(name)];
    // The stored name takes this call's spelling, replacing an earlier one that folds the same.
    v.name = std::u16string(name);
    v.type = type;
    v.data = std::string(data);
    return Save(hive) ? RegistryStatus::Ok : RegistryStatus::Failed;
}

RegistryStatus RegistryDeleteValue(std::uint32_t root, std::u16string_view subkey, std::u16string_view name)
{
    std::lock_guard<std::mutex> g(HiveMutex());
    Hive hive;
    if (!Load(hive)) return RegistryStatus::Failed;
    auto key = hive.find(KeyId(root, NormalPath(subkey)));
    // A missing key and a missing value both answer NotFound without writing.
    if (key == hive.end() || key->second.values.erase(Fold(name)) == 0) return RegistryStatus::NotFound;
    return Save(hive) ? RegistryStatus::Ok : RegistryStatus::Failed;
}

RegistryStatus RegistryDeleteTree(std::uint32_t root, std::u16string_view subkey)
{
    std::u16string path = NormalPath(subkey);
    // An empty path is refused, so a whole root is never deleted.
    if (path.empty()) return RegistryStatus::Failed;
    std::lock_guard<std::mutex> g(HiveMutex());
    Hive hive;
    if (!Load(hive)) return RegistryStatus::Failed;
    const std::string id = KeyId(root, path);
    // Keys below share the id followed by the hex of '\' (5c00).
    const std::string below = id + "5c00";
    bool found = false;
    for (auto it = hive.begin(); it != hive.end();) {
        if (it->first == id || it->first.compare(0, below.size(), below) == 0) {
            found = true;
            it = hive.erase(it);
        } else {
            ++it;
        }
    }
    // Nothing is written unless some key was removed.
    if (!found) return RegistryStatus::NotFound;
    return Save(hive) ? RegistryStatus::Ok : RegistryStatus::Failed;
}
