/*
 * Both values live in thread_local variables that start at 0, so each thread reads back only what
 * it set itself.
 */
#include "platform/ThreadLocale.h"

namespace {
thread_local std::uint32_t t_uiLanguage = 0;
thread_local std::uint32_t t_locale = 0;
}  // namespace

std::uint32_t SetThreadUILanguage(std::uint32_t langId)
{
    t_uiLanguage = langId;
    return langId;
}

std::uint32_t GetThreadUILanguage() { return t_uiLanguage; }

bool SetThreadLocale(std::uint32_t localeId)
{
    t_locale = localeId;
    return true;
}

std::uint32_t GetThreadLocale() { return t_locale; }
