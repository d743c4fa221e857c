#include "store/SettingWeb.h"

#include <cerrno>
#include <cstring>

#include "core/serial/Paths.h"
#include "platform/AtomicFile.h"

namespace {

bool ModeWrites(const char* mode)
{
    return mode && (std::strchr(mode, '+') || std::strchr(mode, 'w') || std::strchr(mode, 'a'));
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
    if (!path || !*path) return false;
    path_ = std::filesystem::path(std::string(path));  // path may point into path_ itself
    path = path_.c_str();
    writable_ = ModeWrites(mode);
    // The store only ever reads through its open file; changes replace the
    // file as a whole. So the file is opened for reading in every mode.
    file_ = std::fopen(path, "rb");
    if (!file_ && errno == ENOENT && writable_) {
        // "ab" creates a missing file without emptying one that another
        // process may have created meanwhile.
        if (FILE* created = std::fopen(path, "ab")) {
            std::fclose(created);
            file_ = std::fopen(path, "rb");
        }
    }
    return file_ != nullptr;
}

void SettingWeb::SetFile(FILE* file)
{
    std::lock_guard<std::mutex> g(fileMutex_);
    if (file_ && file_ != file) std::fclose(file_);
    file_ = file;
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
    if (!file_) return false;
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
    if (!file_ || !writable_) return false;
    if (!ReplaceFileContents(path_, bytes)) return false;
    // The open file is the old one, now unlinked: read the new one from here on.
    FILE* reopened = std::fopen(path_.c_str(), "rb");
    if (!reopened) return false;
    std::fclose(file_);
    file_ = reopened;
    return true;
}
