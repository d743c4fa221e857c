#pragma once
// Program folder and file lookups. The program folder is the executable's
// folder, or the folder named by PELORN_HOME when that is set. Paths are native
// UTF-8 and never pass through GBK; a '\' in a given path becomes '/'.
#include <filesystem>
#include <string>

// The program folder.
std::filesystem::path ProgramFolder();
// Resolves `name` against the program folder (null base) or against the folder
// of the file `base`. An absolute name stays as it is. Writes the result,
// zero-terminated, into out (out may be null); answers the resolved path.
std::filesystem::path ObtainModulPathFile(const char* base, const char* name, char* out = nullptr, int outSize = 0);
// '\' to '/'.
std::string NormalisePathText(const std::string& path);
// 0 when the file exists (mode 0), -1 otherwise.
int AccessMyPath(const char* path, int mode);
// The serial devices present, each name ending in ':' and followed by a zero;
// the list ends with an empty name. Non-zero when filled.
int GetSerialPorts(char* out, int size);
