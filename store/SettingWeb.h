#pragma once
// The file-backed stores: SettingWebImpl adds nothing to the store interface;
// SettingWeb keeps one file open and rewrites it safely.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/serial/IIOProxyService.h"

class SettingWebImpl : public IIOProxyService {};

// A store backed by one file, resolved against the program folder.
//
// The open mode decides what the store may do with its file:
// - a mode that writes ("r+b", "w+b", ...) makes a read-write store: a file
//   that does not exist is created empty (its folder must exist), and Write
//   and Truncate replace the file;
// - a read-only mode ("rb", "r") never creates the file, and every change
//   answers false.
// Changes never write into the open file: the new contents go to a temporary
// file in the same folder that is renamed over the old one, after which the
// store reads the new file. So a crash or a full disk leaves the old file.
// A change succeeds when the rename did; should the new file then not open,
// the store opens it again at its next use instead of reading the old,
// replaced one (and a use that cannot open it fails).
class SettingWeb : public SettingWebImpl {
public:
    SettingWeb(const char* path, const char* mode);
    ~SettingWeb() override;
    SettingWeb(const SettingWeb&) = delete;
    SettingWeb& operator=(const SettingWeb&) = delete;

    // Empties the file when all three arguments are 0 (read-write stores only).
    bool Truncate(long a, long b, long c) override;

    // Opens `path` (already resolved) in `mode` as described above and makes it
    // the store's file; answers whether a file is open.
    virtual bool Open(const char* path, const char* mode);
    // Makes `file` the store's file, closing the one it had.
    virtual void SetFile(FILE* file);

    const std::filesystem::path& Path() const { return path_; }
    bool IsWritable() const { return writable_; }

protected:
    // The whole file as it is now; false without a file or on a read error.
    bool LoadContents(std::string& bytes);
    // Replaces the file's contents and reopens the store on the new file;
    // false (the old file unchanged) for a read-only store or a failed write.
    bool StoreContents(std::string_view bytes);
    // Opens the store's file for reading (fopen "rb"); the one place where the
    // store opens its file, so that a test can make an open fail.
    virtual FILE* OpenForReading(const std::filesystem::path& path);

private:
    std::filesystem::path path_;
    // Opens the file again after a replacement whose reopen failed; false
    // without a file.
    bool HaveFile();

    FILE* file_ = nullptr;
    bool writable_ = false;
    // The file was replaced but not reopened: open it at the next use.
    bool reopen_ = false;
    std::mutex fileMutex_;
};
