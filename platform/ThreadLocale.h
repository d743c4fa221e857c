#pragma once
// Thread language of the user interface. Linux has no per-thread UI language
// that the program's windows would follow (Qt texts come from the language
// files), so the language service's choice is recorded per thread and can be
// read back.
#include <cstdint>

// Records `langId` (a Windows language id such as 0x0409) as the calling
// thread's UI language; answers the id.
std::uint32_t SetThreadUILanguage(std::uint32_t langId);
std::uint32_t GetThreadUILanguage();
// Records `localeId` as the calling thread's locale; true.
bool SetThreadLocale(std::uint32_t localeId);
std::uint32_t GetThreadLocale();
