#pragma once
// Program folder and file lookups. The program folder is the executable's
// folder, or the folder named by PELORN_HOME when that is set. Paths are native
// UTF-8 and never pass through GBK. The program's own names are relative and
// written with '\' between folders ("configs-pelorn\settings.rini"): in a
// relative name '\' becomes '/'. An absolute path (one the user chose, one
// already resolved) is taken as it is, '\' included.
#include <filesystem>
#include <string>
#include <vector>

// The program folder.
std::filesystem::path ProgramFolder();
// Resolves `name` against the program folder (null base) or against the folder
// of the file `base`. An absolute name stays as it is. Writes the result,
// zero-terminated, into out (out may be null); a result that does not fit in
// outSize bytes leaves out empty rather than cut. Answers the resolved path.
std::filesystem::path ObtainModulPathFile(const char* base, const char* name, char* out = nullptr, int outSize = 0);
// '\' to '/'.
std::string NormalisePathText(const std::string& path);
// A name as the file system takes it: a relative name with '\' turned to
// '/', an absolute path unchanged.
std::string NativeName(const char* name);
// 0 when the file exists (mode 0), -1 otherwise.
int AccessMyPath(const char* path, int mode);
// Opens a file for reading without ever waiting on it (a FIFO without writer,
// a device): the descriptor (non-blocking, close-on-exec), or -1 with errno
// set. Only a regular file is opened; anything else answers -1 with errno
// EINVAL.
int OpenRegularFileForReading(const std::filesystem::path& path);

// The serial devices present: /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* with a
// port behind them (a sysfs device whose uart type is known), then the links
// of /dev/serial/by-id; each kind in natural order. Names holding ':' are left
// out, since ':' ends each name of the list.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& devRoot = "/dev",
                                         const std::filesystem::path& sysRoot = "/sys");
// The same list as one text, each name followed by ':' ("/dev/ttyUSB0:/dev/ttyS0:"),
// zero-terminated. Only whole names that fit are written. Non-zero when at
// least one name was written. The UTF-16 form serves the windows.
int GetSerialPorts(char* out, int size);
int GetSerialPorts(char16_t* out, int size);
