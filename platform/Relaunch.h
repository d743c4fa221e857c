#pragma once
// Process relaunch: the command line as the program was started, the path of
// the running executable, and starting a program as a new process.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Keeps the command line (argv[0] included) before anything else sees it.
void SaveCommandLine(int argc, char** argv);
// The saved command line; empty when none was saved.
std::vector<std::string> SavedCommandLine();

// The running executable (the target of /proc/self/exe); empty when unknown.
std::filesystem::path RunningExecutablePath();

// Starts `program` as a new process with the argument vector `argv` (argv[0]
// first) and the current environment and folder; the new process runs on by
// itself. Answers its process id, or -1 when it could not be started (then
// `error`, when given, says why).
pid_t LaunchProcess(const std::filesystem::path& program, const std::vector<std::string>& argv,
                    std::string* error = nullptr);
