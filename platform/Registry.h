#pragma once
// Stand-in for the registry: keys and values under the predefined roots, kept
// in the rini file "registry.rini" in the program folder. Every call loads
// the file and every change rewrites it atomically, under one process-wide
// lock. A missing file is an empty registry; a file that exists but cannot be
// read is never written over: every call then fails (Failed, logged). Key
// paths and value names are UTF-16; levels of a key path are
// separated by '\' (empty levels are ignored); key and value names compare
// without regard to ASCII letter case, as the registry does.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Value types (the registry's numbers).
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

enum class RegistryStatus { Ok, NotFound, Failed };

std::filesystem::path RegistryFilePath();

bool RegistryKeyExists(std::uint32_t root, std::u16string_view subkey);
// The type and bytes of a value; NotFound when the key or the value is missing.
RegistryStatus RegistryQueryValue(std::uint32_t root, std::u16string_view subkey, std::u16string_view name,
                                  std::uint32_t& type, std::string& data);
// Sets a value, creating the key and the keys above it as needed.
RegistryStatus RegistrySetValue(std::uint32_t root, std::u16string_view subkey, std::u16string_view name,
                                std::uint32_t type, std::string_view data);
RegistryStatus RegistryDeleteValue(std::uint32_t root, std::u16string_view subkey, std::u16string_view name);
// Deletes a key with every key and value below it. The root itself (an empty
// key path) is never deleted: Failed.
RegistryStatus RegistryDeleteTree(std::uint32_t root, std::u16string_view subkey);
