/*
 * Converts text between GBK, UTF-8 and UTF-16LE through iconv, writing '?' for anything that
 * cannot be converted. Wide2MulBytes and Mul2WideByte copy a converted result into a caller's
 * buffer without splitting a character. When no buffer is given, they report the full length
 * instead. The remaining helpers test bytes for printable text, measure pointer distances and
 * search for a byte pattern.
 */
#include "core/serial/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// One conversion through iconv; what cannot be converted becomes '?' (or the
// unit '?' on the UTF-16 side) and the conversion goes on.
template <typename Out>
std::basic_string<Out> Convert(const char* from, const char* to, const char* in, std::size_t inBytes,
                               std::size_t inUnit)
{
    std::basic_string<Out> result;
    // iconv_open takes the target encoding first.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return result;
    // Room for twice the input; if it still fills up, E2BIG below drains it and the loop goes on.
    std::vector<char> out(inBytes * 2 + 16);
    char* src = const_cast<char*>(in);
    std::size_t left = inBytes;
    while (left > 0) {
        char* dst = out.data();
        std::size_t room = out.size();
        // iconv advances src/left and dst/room; produced is only what this round wrote.
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        std::size_t produced = out.size() - room;
        result.append(reinterpret_cast<const Out*>(out.data()), produced / sizeof(Out));
        // Not -1 means the whole input was converted.
        if (r != static_cast<std::size_t>(-1)) break;
        // The output buffer was full; what it held is already appended, so convert on into an
        // empty buffer.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: substitute and skip one source character (a
        // UTF-16 surrogate pair is one character).
        result.push_back(static_cast<Out>('?'));
        std::size_t skip = std::min(inUnit, left);
        if (inUnit == 2 && left >= 4) {
            auto u0 = static_cast<unsigned>(static_cast<unsigned char>(src[0]) | static_cast<unsigned char>(src[1]) << 8);
            auto u1 = static_cast<unsigned>(static_cast<unsigned char>(src[2]) | static_cast<unsigned char>(src[3]) << 8);
            // The units are read little-endian: the bytes 3D D8 00 DE give 0xD83D then 0xDE00, a
            // surrogate pair, so 4 bytes are skipped.
            if (u0 >= 0xD800 && u0 < 0xDC00 && u1 >= 0xDC00 && u1 < 0xE000) skip = 4;
        }
        src += skip;
        left -= skip;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    return result;
}

// How many leading units of text fit into room units without cutting a
// character in two (a GBK double byte, a UTF-16 surrogate pair).
std::size_t WholeCharacters(const std::string& gbk, std::size_t room)
{
    std::size_t i = 0;
    while (i < gbk.size()) {
        // A byte of 0x81 or above with a byte after it counts as a pair. With room 2, "A" followed
        // by a pair keeps only "A", since the pair would end at 3.
        std::size_t len = static_cast<unsigned char>(gbk[i]) >= 0x81 && i + 1 < gbk.size() ? 2 : 1;
        if (i + len > room) break;
        i += len;
    }
    return i;
}

std::size_t WholeCharacters(const std::u16string& wide, std::size_t room)
{
    std::size_t i = 0;
    while (i < wide.size()) {
        // A high surrogate with a unit after it counts as two units.
        std::size_t len = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() ? 2 : 1;
        if (i + len > room) break;
        i += len;
    }
    return i;
}

template <typename Out>
int Deliver(const std::basic_string<Out>& text, Out* output, int size)
{
    // With no buffer, the return value is the full converted length in units, without a
    // terminator.
    if (!output || size <= 0) return static_cast<int>(text.size());
    // One unit is kept for the terminator; the return value counts the units copied.
    int n = static_cast<int>(WholeCharacters(text, static_cast<std::size_t>(size - 1)));
    std::memcpy(output, text.data(), static_cast<std::size_t>(n) * sizeof(Out));
    output[n] = 0;
    return n;
}

} // namespace

std::string GbkToUtf8(const std::string& text)
{
    return Convert<char>("GBK", "UTF-8", text.data(), text.size(), 1);
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    // The byte count is twice the unit count, and inUnit 2 lets a bad surrogate pair be skipped as
    // one character.
    return Convert<char>("UTF-16LE", "UTF-8", reinterpret_cast<const char*>(text.data()), text.size() * 2, 2);
}

std::u16string Utf8ToUtf16(const std::string& text)
{
    return Convert<char16_t>("UTF-8", "UTF-16LE", text.data(), text.size(), 1);
}

std::string ToGbk(const std::u16string& text)
{
    return Convert<char>("UTF-16LE", "GBK", reinterpret_cast<const char*>(text.data()), text.size() * 2, 2);
}

std::u16string FromGbk(const std::string& text)
{
    return Convert<char16_t>("GBK", "UTF-16LE", text.data(), text.size(), 1);
}

int Wide2MulBytes(const char16_t* source, int count, char* output, int size)
{
    // A null source gives 0, with a terminator written when there is room.
    if (!source) return Deliver(std::string(), output, size);
    // A negative count means the source is zero-terminated.
    std::u16string in = count < 0 ? std::u16string(source) : std::u16string(source, static_cast<std::size_t>(count));
    return Deliver(ToGbk(in), output, size);
}

int Mul2WideByte(const char* source, int count, char16_t* output, int size)
{
    if (!source) return Deliver(std::u16string(), output, size);
    std::string in = count < 0 ? std::string(source) : std::string(source, static_cast<std::size_t>(count));
    return Deliver(FromGbk(in), output, size);
}

bool IsASNIVisibleChar(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool IsASNIVisibleChars(const unsigned char* data, int n)
{
    if (!data) return false;
    for (int i = 0; i < n; ++i) {
        unsigned char c = data[i];
        // Tab, CR and LF are allowed too; n of 0 or less gives true.
        if (!IsASNIVisibleChar(c) && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

int ptoplen(const void* from, const void* to)
{
    if (!from || !to) return 0;
    auto a = static_cast<const unsigned char*>(from);
    auto b = static_cast<const unsigned char*>(to);
    // The byte distance from from to to; 0 when either is null or to lies before from.
    return b < a ? 0 : static_cast<int>(b - a);
}

const unsigned char* strstr818(const unsigned char* data, int n, const unsigned char* pattern, int m)
{
    if (!data || !pattern || m <= 0 || n < m) return nullptr;
    // A plain scan that returns the first match as a pointer into data.
    for (int i = 0; i + m <= n; ++i) {
        if (std::memcmp(data + i, pattern, static_cast<std::size_t>(m)) == 0) return data + i;
    }
    return nullptr;
}
