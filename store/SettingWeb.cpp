#include "store/SettingWeb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/serial/Paths.h"
#include "platform/AtomicFile.h"

namespace {

bool ModeWrites(const char* mode)
{
    return mode && (std::strchr(mode, '+') || std::strchr(mode, 'w') || std::strchr(mode, 'a'));
}

// True when the regular file at path holds exactly these bytes.
bool FileHolds(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) != bytes.size() || ec)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string held(bytes.size(), '\0');
    const bool same = std::fread(held.data(), 1, held.size(), file) == held.size() && std::fgetc(file) == EOF &&
                      held == bytes;
    std::fclose(file);
    return same;
}

} // namespace

SettingWeb::SettingWeb(const char* path, const char* mode)
{
    path_ = ObtainModulPathFile(nullptr, path ? path : "");
    if (path && *path) Open(path_.c_str(), mode);
}

SettingWeb::~SettingWeb()
{
    SetFile(nullptr);
}

bool SettingWeb::Open(const char* path, const char* mode)
{
    std::lock_guard<std::mutex> g(fileMutex_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    reopen_ = false;
    if (!path || !*path) return false;
    path_ = std::filesystem::path(std::string(path));  // path may point into path_ itself
    path = path_.c_str();
    writable_ = ModeWrites(mode);
    // The store only ever reads through its open file; changes replace the
    // file as a whole. So the file is opened for reading in every mode.
    file_ = OpenForReading(path_);
    if (!file_ && errno == ENOENT && writable_) {
        // "ab" creates a missing file without emptying one that another
        // process may have created meanwhile.
        if (FILE* created = std::fopen(path, "ab")) {
            std::fclose(created);
            file_ = OpenForReading(path_);
        }
    }
    return file_ != nullptr;
}

void SettingWeb::SetFile(FILE* file)
{
    std::lock_guard<std::mutex> g(fileMutex_);
    if (file_ && file_ != file) std::fclose(file_);
    file_ = file;
    reopen_ = false;
}

FILE* SettingWeb::OpenForReading(const std::filesystem::path& path)
{
    return std::fopen(path.c_str(), "rb");
}

bool SettingWeb::HaveFile()
{
    if (file_) return true;
    if (!reopen_) return false;
    file_ = OpenForReading(path_);
    if (!file_) return false;
    reopen_ = false;
    return true;
}

bool SettingWeb::Truncate(long a, long b, long c)
{
    if (a != 0 || b != 0 || c != 0) return false;
    return StoreContents(std::string_view());
}

bool SettingWeb::LoadContents(std::string& bytes)
{
    bytes.clear();
    std::lock_guard<std::mutex> g(fileMutex_);
    if (!HaveFile()) return false;
    if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
    char chunk[8192];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) bytes.append(chunk, n);
    bool ok = !std::ferror(file_);
    std::clearerr(file_);
    return ok;
}

bool SettingWeb::StoreContents(std::string_view bytes)
{
    std::lock_guard<std::mutex> g(fileMutex_);
    if ((!file_ && !reopen_) || !writable_) return false;
    // A change that leaves the file as it is (the language the settings name
    // already, chosen again at every start) costs no rewrite and no wait for
    // the disk.
    if (!FileHolds(path_, bytes) && !ReplaceFileContents(path_, bytes)) return false;
    // The open file is the old one, now unlinked: it is never read again. The
    // new one is read from here on; when it cannot be opened now, it is opened
    // at the next use. The change itself is done either way.
    if (file_) std::fclose(file_);
    file_ = OpenForReading(path_);
    reopen_ = file_ == nullptr;
    return true;
}
