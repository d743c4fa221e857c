#pragma once
// The line grammar of resource packages and the file names built from them.
#include <string>

#include "device/record/DeviceData.h"

// Key stream file of the unscrambler, relative to the program folder.
inline constexpr char kPackageKeyStreamFile[] = "assets-pelorn/audio/music.mp3";
// Folder of the installed packages, relative to the program folder.
inline constexpr char kInstalledPackageFolder[] = "MainFrame-pelorn/raw/Wendax/";
inline constexpr char kPermissionModifyDevice[] = "vask.permission.MODIFY_DEVICE";

// The settings key (section "Wendax" under "Resourse-Version") that records
// the installed package version of a language.
std::string PackageVersionKey(const std::string& language);

// True when `part` may become part of a file name: 1 to 127 characters of
// letters, digits, '.', '-' and '_', and neither "." nor "..".
bool IsSafeFileNamePart(const std::string& part);

// Unsigned hexadecimal value (optional sign and 0x prefix; the number ends at
// the first character that is no hexadecimal digit). An empty or all-blank
// text is 0. False when the text does not begin with a hexadecimal digit.
bool ParseHexValue(const std::u16string& text, unsigned* value);

// One line of a definition section, name:value or name:value:value, into an
// item with the packed value. False for a value that is not hexadecimal (the
// line is then skipped).
bool ParseDefinitionLine(const std::u16string& line, OptionItem* item);

// One line of an allowed section, name or name:text.
void ParseAllowedLine(const std::u16string& line, std::u16string* name, std::u16string* text);

// Splits a whole-section text (each line followed by '\n') into its lines.
std::vector<std::u16string> SectionLines(const std::u16string& text);
