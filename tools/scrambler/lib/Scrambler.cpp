/*
 * Builds a resource package from text. DerivePackageKey hashes the text into a key,
 * ScramblePackage puts that key in front of the text XORed with it and XORs the whole with the key
 * stream, and Utf8ToUtf16LeWithBom converts UTF-8 input first. ScrambleFile chains these steps,
 * refusing an unreadable or empty key stream or input, and replaces the output file with the
 * package.
 */
#include "tools/scrambler/lib/Scrambler.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "platform/AtomicFile.h"

namespace {

// Fails only when the file cannot be opened or the read hits a hard error; an empty file still
// succeeds with empty bytes.
bool ReadWhole(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Appends one UTF-16 code unit low byte first; callers pass values below 0x10000, so the shift
// yields the high byte.
void AppendUnit(std::string& out, std::uint32_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

} // namespace

PackageKey DerivePackageKey(std::string_view plain)
{
    // FNV-1a of the text seeds a splitmix64 sequence.
    std::uint64_t state = 0xcbf29ce484222325ull;
    for (unsigned char c : plain) state = (state ^ c) * 0x100000001b3ull;
    PackageKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        key[i] = static_cast<unsigned char>(z ^ (z >> 31));
    }
    return key;
}

std::string ScramblePackage(std::string_view plain, std::string_view keyStream, const PackageKey& key)
{
    // The key fills the first bytes, followed by plain.size() XORed bytes: a 100-byte text gives a
    // 163-byte package with the 63-byte key.
    std::string package(key.begin(), key.end());
    package.reserve(key.size() + plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        package.push_back(static_cast<char>(static_cast<unsigned char>(plain[i]) ^ key[i % key.size()]));
    if (!keyStream.empty()) {
        // This pass covers the key bytes in front as well as the text.
        for (std::size_t i = 0; i < package.size(); ++i) package[i] ^= keyStream[i % keyStream.size()];
    }
    return package;
}

bool Utf8ToUtf16LeWithBom(std::string_view utf8, std::string& out)
{
    // The output always starts with the mark FF FE; empty input returns true with just those two
    // bytes.
    out.assign("\xFF\xFE", 2);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    while (i < utf8.size()) {
        unsigned char b = at(i);
        std::uint32_t cp;
        std::size_t len;
        if (b < 0x80) { cp = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
        else return false;
        // A sequence cut short by the end of the input is refused instead of read past the end.
        if (i + len > utf8.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (at(i + k) & 0x3F);
        }
        // Refuses overlong forms, values past U+10FFFF and surrogate code points: C0 80 decodes to
        // 0, below the 0x80 minimum for two bytes.
        static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        // Example: U+1F600 minus 0x10000 is 0xF600, giving the units D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUnit(out, 0xD800 + (cp >> 10));
            AppendUnit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            AppendUnit(out, cp);
        }
        i += len;
    }
    return true;
}

bool ScrambleFile(const std::filesystem::path& keyStreamFile, const std::filesystem::path& input,
                  const std::filesystem::path& output, bool fromUtf8, std::string& error)
{
    std::string stream, text;
    if (!ReadWhole(keyStreamFile, stream)) {
        error = "cannot read the key-stream file " + keyStreamFile.string();
        return false;
    }
    if (stream.empty()) {
        error = "the key-stream file " + keyStreamFile.string() + " is empty";
        return false;
    }
    if (!ReadWhole(input, text)) {
        error = "cannot read " + input.string();
        return false;
    }
    if (text.empty()) {
        error = input.string() + " is empty: a package needs some text";
        return false;
    }
    if (fromUtf8) {
        std::string wide;
        if (!Utf8ToUtf16LeWithBom(text, wide)) {
            error = input.string() + " is not UTF-8 text";
            return false;
        }
        text.swap(wide);
    }
    if (!ReplaceFileContents(output, ScramblePackage(text, stream, DerivePackageKey(text)))) {
        error = "cannot write " + output.string();
        return false;
    }
    return true;
}
