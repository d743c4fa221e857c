#include "core/serial/Text.h"

#include <iconv.h>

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
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return result;
    std::vector<char> out(inBytes * 2 + 16);
    char* src = const_cast<char*>(in);
    std::size_t left = inBytes;
    while (left > 0) {
        char* dst = out.data();
        std::size_t room = out.size();
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        std::size_t produced = out.size() - room;
        result.append(reinterpret_cast<const Out*>(out.data()), produced / sizeof(Out));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: substitute and skip one source unit.
        result.push_back(static_cast<Out>('?'));
        std::size_t skip = std::min(inUnit, left);
        src += skip;
        left -= skip;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    return result;
}

template <typename Out>
int Deliver(const std::basic_string<Out>& text, Out* output, int size)
{
    if (!output || size <= 0) return static_cast<int>(text.size());
    int n = static_cast<int>(text.size());
    if (n > size - 1) n = size - 1;
    std::memcpy(output, text.data(), static_cast<std::size_t>(n) * sizeof(Out));
    output[n] = 0;
    return n;
}

} // namespace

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
    if (!source) return Deliver(std::string(), output, size);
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
        if (!IsASNIVisibleChar(c) && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

int ptoplen(const void* from, const void* to)
{
    if (!from || !to) return 0;
    auto a = static_cast<const unsigned char*>(from);
    auto b = static_cast<const unsigned char*>(to);
    return b < a ? 0 : static_cast<int>(b - a);
}

const unsigned char* strstr818(const unsigned char* data, int n, const unsigned char* pattern, int m)
{
    if (!data || !pattern || m <= 0 || n < m) return nullptr;
    for (int i = 0; i + m <= n; ++i) {
        if (std::memcmp(data + i, pattern, static_cast<std::size_t>(m)) == 0) return data + i;
    }
    return nullptr;
}
