#pragma once
// Makes resource packages: the inverse of XorEncryption::Unscramble.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

using PackageKey = std::array<unsigned char, 63>;

// A package key derived from the text, so that the same text and key stream
// always give the same package (shipped packages do not change on rebuilds).
PackageKey DerivePackageKey(std::string_view plain);

// The package for `plain`: the package key, then the text XORed with it
// cyclically; the whole XORed with `keyStream` cyclically (left as it is for
// an empty key stream).
std::string ScramblePackage(std::string_view plain, std::string_view keyStream, const PackageKey& key);

// UTF-8 text to UTF-16LE bytes behind a byte-order mark; false for text that
// is not UTF-8.
bool Utf8ToUtf16LeWithBom(std::string_view utf8, std::string& out);

// Reads the key stream and the text, and writes the package to `output`.
// `fromUtf8` converts the text to UTF-16LE first (packages are read as
// UTF-16LE). On failure answers false with a reason in `error`.
bool ScrambleFile(const std::filesystem::path& keyStreamFile, const std::filesystem::path& input,
                  const std::filesystem::path& output, bool fromUtf8, std::string& error);
