#pragma once
// Unscrambles resource packages. A package is the plain text behind a 63-byte
// package key, XORed with that key byte by byte (cyclically), and the whole
// (key included) then XORed with a key stream read cyclically from a file
// shipped beside the program.
#include <cstddef>
#include <cstdio>
#include <string>

class XorEncryption {
public:
    static constexpr std::size_t kPackageKeyLength = 63;

    // `tag` is kept (up to 127 bytes) but takes no part in unscrambling.
    // `keyFile` is resolved against the program folder and opened read-only.
    XorEncryption(const char* tag, const char* keyFile);
    virtual ~XorEncryption();
    XorEncryption(const XorEncryption&) = delete;
    XorEncryption& operator=(const XorEncryption&) = delete;

    // Writes the plain text of the package `source` to `destination` (both
    // resolved against the program folder; the destination is replaced as a
    // whole). False, writing nothing, without a key-stream file, when the
    // source cannot be read or holds no text after its key (63 bytes or
    // fewer), or when the destination cannot be written.
    bool Unscramble(const char* source, const char* destination);

private:
    FILE* keyFile_ = nullptr;
    char key_[128] = {};
    std::string path_;  // the last path resolved against the program folder
};
