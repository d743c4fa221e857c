#pragma once
// A private temporary folder: created with mkdtemp under $TMPDIR (or /tmp),
// mode 0700, and removed with everything in it when the object goes.
#include <filesystem>
#include <string>

class PrivateTempFolder {
public:
    // prefix: the start of the folder's name, such as "pelorn-package".
    explicit PrivateTempFolder(const char* prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // False when the folder could not be created.
    bool IsValid() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }
    // A file name inside the folder (empty when the folder is not valid).
    std::filesystem::path File(const char* name) const;

private:
    std::filesystem::path path_;
};
