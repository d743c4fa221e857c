#pragma once
// A fresh program folder for one test: a mkdtemp folder under $TMPDIR (or
// /tmp) that PELORN_HOME points at while the object lives, removed with
// everything in it afterwards. The previous PELORN_HOME comes back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class TempHome {
public:
    TempHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelorn-test-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) path_ = name.data();
        if (const char* old = std::getenv("PELORN_HOME")) previous_ = old;
        ::setenv("PELORN_HOME", path_.c_str(), 1);
    }
    ~TempHome()
    {
        if (previous_) ::setenv("PELORN_HOME", previous_->c_str(), 1);
        else ::unsetenv("PELORN_HOME");
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes bytes to a file below the folder (folders created as needed).
    void Put(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // The bytes of a file below the folder; empty when it is missing.
    std::string Get(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};
