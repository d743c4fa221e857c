#include "store/XorEncryption.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "core/serial/Paths.h"
#include "platform/AtomicFile.h"

XorEncryption::XorEncryption(const char* tag, const char* keyFile)
{
    if (tag) std::strncpy(key_, tag, sizeof key_ - 1);
    if (!keyFile) return;
    path_ = ObtainModulPathFile(nullptr, keyFile).string();
    keyFile_ = std::fopen(path_.c_str(), "rb");
}

XorEncryption::~XorEncryption()
{
    if (keyFile_) std::fclose(keyFile_);
}

bool XorEncryption::Unscramble(const char* source, const char* destination)
{
    if (!keyFile_ || !source || !destination) return false;

    std::string stream;
    std::rewind(keyFile_);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, keyFile_)) > 0) stream.append(chunk, got);
    if (std::ferror(keyFile_)) return false;

    path_ = ObtainModulPathFile(nullptr, source).string();
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // The key alone, without any text after it, is no package.
    if (data.size() <= kPackageKeyLength) return false;

    // First pass: the key stream, repeated over the whole package. An empty
    // key-stream file leaves the bytes as they are.
    if (!stream.empty()) {
        for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= stream[i % stream.size()];
    }
    // Second pass: the package's own key, repeated over the text after it.
    std::memcpy(key_, data.data(), kPackageKeyLength);
    for (std::size_t i = kPackageKeyLength; i < data.size(); ++i)
        data[i] ^= key_[(i - kPackageKeyLength) % kPackageKeyLength];

    path_ = ObtainModulPathFile(nullptr, destination).string();
    // The plain package is read back at once and removed with its private
    // folder: waiting for the disk would only slow the program's start.
    return ReplaceFileContents(path_, std::string_view(data).substr(kPackageKeyLength), FileDurability::Scratch);
}
