#pragma once
// The command scripts of the two model pages, built from the device record:
// items separated by 0x04 0x04, the values inside a section item by
// 0x17 0x17, numbers as plain decimal text. No window code, so that the exact
// bytes can be checked without a display.
#include <optional>
#include <string>
#include <vector>

#include "device/record/DeviceData.h"

namespace modelscripts {

// Codes of the units of work and the sections of the scripts.
inline constexpr int kReadFinished = 4;
inline constexpr int kWriteFinished = 9;
inline constexpr int kEnterConfigMode = 30;
inline constexpr int kQuitConfigMode = 31;

// The byte-frame models.
// The section codes a read asks for: 5, 6, 7, 8, 22, then 27 for a radio
// with network settings and 32 for one with a call sign.
std::vector<int> ReadSections(const ModelCapabilities& caps);
// "OnReadAll" and the section codes of ReadSections.
std::string ReadAll(const ModelCapabilities& caps);
// "OnWriteAll" and the sections in their fixed order. Nothing when a text
// holds a byte that would split the script (0x00, 0x04 or 0x17): such a text
// would shift every value after it into another field.
std::optional<std::string> WriteAll(const DeviceParameters& p, const ModelCapabilities& caps);
// Empties what a read refills (the sub-firmware, the protocol mask and the
// channel list stay).
void ClearForRead(DeviceParameters& p);

// The 4720K terminal.
std::string TerminalEnterConfigMode();
std::string TerminalQuitConfigMode();
// The sections of the terminal's read: 5, 6, 8.
std::vector<int> TerminalReadSections();
std::string TerminalReadAll();
std::optional<std::string> TerminalWriteAll(const DeviceParameters& p);

}  // namespace modelscripts
