/*
 * Builds a name pattern under $TMPDIR, or /tmp when that is unset or empty, and lets mkdtemp
 * create the folder. path_ stays empty on failure, and the destructor removes the whole tree,
 * ignoring errors.
 */
#include "platform/TempFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

PrivateTempFolder::PrivateTempFolder(const char* prefix)
{
    const char* base = std::getenv("TMPDIR");
    fs::path dir = (base && *base) ? fs::path(base) : fs::path("/tmp");
    std::string pattern = (dir / (std::string(prefix ? prefix : "pelorn") + "-XXXXXX")).string();
    // mkdtemp fills in the trailing XXXXXX in place, so it needs a writable, zero-ended copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(buffer.data())) path_ = fs::path(buffer.data());
}

PrivateTempFolder::~PrivateTempFolder()
{
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path PrivateTempFolder::File(const char* name) const
{
    if (path_.empty()) return {};
    return path_ / (name ? name : "");
}
