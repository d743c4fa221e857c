/*
 * Keeps a copy of the program's arguments in one mutex-guarded store that is built on first use.
 * Reads the running executable from /proc/self/exe and starts programs with posix_spawn in the
 * current environment. SavedCommandLine answers an empty list until SaveCommandLine has run.
 */
#include "platform/Relaunch.h"

#include <spawn.h>

#include <cstring>
#include <mutex>
#include <system_error>

extern char** environ;

namespace {

struct SavedLine {
    std::mutex mutex;
    std::vector<std::string> args;
};

SavedLine& Saved()
{
    static SavedLine saved;
    return saved;
}

} // namespace

void SaveCommandLine(int argc, char** argv)
{
    std::vector<std::string> args;
    // A null argv gives an empty list, and a null entry becomes an empty string so that positions
    // still match argv.
    for (int i = 0; argv && i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    std::lock_guard<std::mutex> g(Saved().mutex);
    Saved().args = std::move(args);
}

std::vector<std::string> SavedCommandLine()
{
    std::lock_guard<std::mutex> g(Saved().mutex);
    return Saved().args;
}

std::filesystem::path RunningExecutablePath()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed readlink answers an empty path, not an error.
    return ec ? std::filesystem::path() : exe;
}

pid_t LaunchProcess(const std::filesystem::path& program, const std::vector<std::string>& argv, std::string* error)
{
    if (program.empty() || argv.empty()) {
        if (error) *error = "no program or no arguments";
        return -1;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawn needs a null-ended char* array, and these pointers live only as long as argv.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawn reports a failed exec as its own answer.
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        if (error) *error = std::strerror(rc);
        return -1;
    }
    return pid;
}
