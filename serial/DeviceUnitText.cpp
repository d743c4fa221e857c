#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/serial/DeviceUnit.h"
#include "core/serial/Link.h"
#include "core/serial/Text.h"

namespace {

// Bytes that could be mistaken for the text's own separators are written as
// %XX, so that different settings never give the same text.
void AppendEscaped(std::string& out, const char* data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c > 0x20 && c < 0x7F && c != '%' && c != ';' && c != '=') {
            out += static_cast<char>(c);
        } else {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", c);
            out += esc;
        }
    }
}

void AppendField(std::string& out, const char* key, const char* text, std::size_t capacity)
{
    out += key;
    out += '=';
    AppendEscaped(out, text, ::strnlen(text, capacity));
    out += ';';
}

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// The link's key text: every field that says which port is opened and how.
// The receiver, attribute and factory pointers are not part of it.
int GetDU(const _DeviceUnit* unit, char* out, int size)
{
    if (!out || size <= 0) return 0;
    out[0] = '\0';
    if (!unit) return 0;
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "kind=%u;baud=%u;line=%u,%u,%u;", unit->kind, unit->baudRate,
                  unit->line1, unit->line2, unit->line3);
    std::string text = numbers;
    std::size_t units = 0;
    while (units < _DeviceUnit::kPortNameUnits && unit->portName[units] != u'\0') ++units;
    std::string port = Utf16ToUtf8(std::u16string(unit->portName, units));
    text += "port=";
    AppendEscaped(text, port.data(), port.size());
    text += ';';
    AppendField(text, "addr1", unit->address1, sizeof unit->address1);
    AppendField(text, "addr2", unit->address2, sizeof unit->address2);
    AppendField(text, "name", unit->nameText, sizeof unit->nameText);

    auto room = static_cast<std::size_t>(size - 1);
    if (text.size() > room) {
        // Too long: keep what fits and end with a digest of the whole text, so
        // that settings differing only in the cut part still differ.
        char digest[24];
        std::snprintf(digest, sizeof digest, "#%016llx", static_cast<unsigned long long>(Fnv1a(text)));
        std::size_t keep = room > std::strlen(digest) ? room - std::strlen(digest) : 0;
        text = text.substr(0, keep) + digest;
        if (text.size() > room) text.resize(room);
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return static_cast<int>(text.size());
}
