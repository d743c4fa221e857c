#include "core/serial/Paths.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

fs::path ProgramFolder()
{
    if (const char* home = std::getenv("PELORN_HOME"); home && *home) return fs::path(home);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

std::string NormalisePathText(const std::string& path)
{
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

fs::path ObtainModulPathFile(const char* base, const char* name, char* out, int outSize)
{
    fs::path given(NormalisePathText(name ? name : ""));
    fs::path result;
    if (given.is_absolute()) {
        result = given;
    } else if (base && *base) {
        fs::path b(NormalisePathText(base));
        if (b.is_relative()) b = ProgramFolder() / b;
        result = b.parent_path() / given;
    } else {
        result = ProgramFolder() / given;
    }
    result = result.lexically_normal();
    if (out && outSize > 0) {
        std::string s = result.string();
        std::size_t n = std::min(s.size(), static_cast<std::size_t>(outSize - 1));
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
    }
    return result;
}

int AccessMyPath(const char* path, int mode)
{
    if (!path) return -1;
    return ::access(NormalisePathText(path).c_str(), mode == 0 ? F_OK : mode) == 0 ? 0 : -1;
}
