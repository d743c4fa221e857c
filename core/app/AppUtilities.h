#pragma once
// Small shared utilities: the IPv4 text check, the program's version text,
// the replacement of an installed file and the operating-system version code.
#include <string>

// True when text is four decimal numbers 0..255 joined by '.', with nothing
// after the fourth (not even a blank). Each number may be preceded by blanks
// and a sign, as a scanf "%d" reads it.
bool IsDottedIPv4(const char* text);

// The version text shown by the main window, the About box and the upgrade
// dialog: "ZAL K7P V1.0" for edition 10, otherwise "V%03d.%02d.%02d" from the
// program's product version (1.2.12 gives "V001.02.12"). Always answers true;
// capacity (in UTF-16 units, as the callers' buffers) is not needed by the
// string form and not read.
bool GetVersionText(std::u16string& out, int capacity = 128);
std::u16string GetVersionText();

// Replaces target by a copy of source; both are resolved against the program
// folder (UTF-8 paths; '\' becomes '/'). The copy is written to a temporary
// file in the target's folder, flushed to disk and renamed over the target,
// so the target is either the old file or the whole new one. Any failure
// answers false, removes the temporary file and leaves the target as it was.
bool ReplaceModuleFile(const char* source, const char* target);

// The operating-system version code that the language service and the model
// pages compare with 0x502 (0x502 and below meant the oldest systems, whose
// controls lack some styles). Linux has every feature they test for, so the
// code is fixed at the value of the newest workstation row: 0x1001.
constexpr unsigned kWindowsVersionCode = 0x1001;
unsigned GetWindowsVersionCode();
