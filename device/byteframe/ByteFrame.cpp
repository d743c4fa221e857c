/*
 * Builds the byte protocol's request frames from script values. Each builder lays out STX, a
 * letter and a body, then Close appends the check byte and ETX. The fixed-shape writes set a
 * 16-bit length field that counts the item-count byte and the items. The variable-length writes
 * first gather their items in Items, and Build prefixes the head once the size is known. Values
 * are read by position through ValueAt; ParseNumber turns them into numbers, and the blank helpers
 * tidy texts.
 */
#include "device/byteframe/ByteFrame.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

namespace byteproto {

namespace {

constexpr std::size_t kMaxField = 0xFFFF;

// A missing value yields a reference to one shared empty string, so builders read short sections
// without their own bounds checks; the reference stays valid for the program's life.
const std::string& ValueAt(const Values& values, std::size_t i)
{
    static const std::string empty;
    return i < values.size() ? values[i] : empty;
}

// Keeps the low 8 bits of the two's-complement value: 300 gives 44, -1 gives 255.
std::uint8_t LowByte(long long n) { return static_cast<std::uint8_t>(static_cast<unsigned long long>(n) & 0xFFu); }

void PutU16(Frame& f, std::size_t v)
{
    f.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    f.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void PutU32(Frame& f, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

// Appends the check byte over everything after STX and the ETX.
Frame Close(Frame f)
{
    // The sum starts after STX, at the letter, and ends before the check, so letter, body and
    // check together sum to 0 modulo 256.
    f.push_back(CheckByte(f.data() + 1, f.size() - 1));
    f.push_back(kEtx);
    return f;
}

void PutByteItem(Frame& f, char tag, std::uint8_t value)
{
    f.push_back(static_cast<std::uint8_t>(tag));
    PutU16(f, 1);
    f.push_back(value);
}

// The items of a variable-length write, collected before the head is known.
struct Items {
    Frame bytes;
    int count = 0;
    bool ok = true;

    void Text(char tag, std::string_view value)
    {
        // A value longer than its 16-bit length can hold marks the whole set bad, and Build then
        // returns an empty frame instead of a cut one.
        if (value.size() > kMaxField) {
            ok = false;
            return;
        }
        bytes.push_back(static_cast<std::uint8_t>(tag));
        PutU16(bytes, value.size());
        bytes.insert(bytes.end(), value.begin(), value.end());
        ++count;
    }
    // Blanks trimmed from both ends, cut to `limit` bytes; one blank when empty.
    void Trimmed(char tag, std::string_view value, std::size_t limit)
    {
        // Trimming comes before the cut, so "  ABC  " with limit 2 gives "AB". An all-blank value
        // still sends a one-byte item.
        std::string t = TrimBlanks(value);
        if (t.empty()) t = " ";
        if (t.size() > limit) t.resize(limit);
        Text(tag, t);
    }
    // Every blank removed; one blank when empty.
    void Squeezed(char tag, std::string_view value)
    {
        std::string t = RemoveBlanks(value);
        if (t.empty()) t = " ";
        Text(tag, t);
    }
    // One byte, or an empty value for an empty text.
    void Number(char tag, const std::string& value)
    {
        bytes.push_back(static_cast<std::uint8_t>(tag));
        // An empty text sends the tag with a zero length and no value byte; any other text sends
        // the low byte of its number.
        if (value.empty()) {
            PutU16(bytes, 0);
        } else {
            PutU16(bytes, 1);
            bytes.push_back(LowByte(ParseNumber(value)));
        }
        ++count;
    }

    // 02 'W', the frame length minus 2, the item count, the items, check, 03.
    Frame Build() const
    {
        // More than 255 items cannot fit the one count byte, and an item set marked bad yields no
        // frame.
        if (!ok || count > 0xFF) return {};
        // The frame is STX, letter, two length bytes, count byte, items, check and ETX, so 7 bytes
        // plus the items. The field holds that total minus 2, so 12 item bytes give 17.
        const std::size_t lengthField = 5 + bytes.size();
        if (lengthField > kMaxField) return {};
        Frame f{kStx, 'W'};
        PutU16(f, lengthField);
        f.push_back(static_cast<std::uint8_t>(count));
        f.insert(f.end(), bytes.begin(), bytes.end());
        return Close(std::move(f));
    }
};

} // namespace

std::uint8_t CheckByte(const std::uint8_t* bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    // Unsigned wrap makes -sum the two's complement: a sum of 0x1FE gives 0x02, and 0x1FE + 0x02 =
    // 0x200, which is 0 modulo 256.
    return static_cast<std::uint8_t>(-sum & 0xFFu);
}

std::string TrimBlanks(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::string RemoveBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out.push_back(c);
    return out;
}

long long ParseNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    // Only one sign is taken. " -12x" reads as -12, and "--5" reads as 0 because no digit follows
    // the first sign.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int d = text[i] - '0';
        // Stops before n * 10 + d would pass LLONG_MAX and pins n there. A negative overflow thus
        // returns -LLONG_MAX, not LLONG_MIN.
        if (n > (LLONG_MAX - d) / 10) {
            n = LLONG_MAX;
            break;
        }
        n = n * 10 + d;
    }
    return negative ? -n : n;
}

Frame Wrap(std::uint8_t letter, const std::uint8_t* body, std::size_t count)
{
    Frame f{kStx, letter};
    f.insert(f.end(), body, body + count);
    return Close(std::move(f));
}

Frame Handshake1()
{
    const std::uint8_t body[] = {'a', 0x00, 0x01};
    return Wrap('M', body, sizeof body);
}

Frame Handshake2()
{
    const std::uint8_t body[] = {'a', 0x00, 0x02};
    return Wrap('M', body, sizeof body);
}

bool IsAccessCode(std::string_view code)
{
    return code.size() == kConfigAccessCode.size() &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Frame Handshake3(std::string_view accessCode)
{
    // A code that is not exactly 8 ASCII digits is replaced by the built-in one, so the item
    // length 0x0008 always matches the bytes that follow.
    if (!IsAccessCode(accessCode)) accessCode = kConfigAccessCode;
    Frame body{'b', 0x00, 0x08};
    body.insert(body.end(), accessCode.begin(), accessCode.end());
    return Wrap('P', body.data(), body.size());
}

Frame ReadRequest(std::string_view tags)
{
    // The body is one count byte, then the tag letters: "gv" gives the body 02 'g' 'v'.
    Frame body{static_cast<std::uint8_t>(tags.size())};
    body.insert(body.end(), tags.begin(), tags.end());
    return Wrap('R', body.data(), body.size());
}

Frame SaveRequest()
{
    const std::uint8_t body[] = {0x00, 0x02, 0x01, 'z'};
    return Wrap('W', body, sizeof body);
}

Frame WritePersonalityFrame(const Values& v)
{
    const int items = kWithFec ? 6 : 5;
    Frame f{kStx, 'W'};
    // Each item is a tag, two length bytes and one value byte, so the field counts the count byte
    // plus 4 per item: 25 with FEC, 21 without.
    PutU16(f, 1 + 4 * items);
    f.push_back(static_cast<std::uint8_t>(items));
    PutByteItem(f, 'h', LowByte(ParseNumber(ValueAt(v, 0))));
    PutByteItem(f, 'e', LowByte(ParseNumber(ValueAt(v, 1))));
    PutByteItem(f, 'f', LowByte(ParseNumber(ValueAt(v, 2))));
    PutByteItem(f, 'd', LowByte(ParseNumber(ValueAt(v, 3))));
    PutByteItem(f, 'i', LowByte(ParseNumber(ValueAt(v, 4))));
    if (kWithFec) PutByteItem(f, 'J', LowByte(ParseNumber(ValueAt(v, 5))));
    return Close(std::move(f));
}

Frame WriteChannelListFrame(const Values& v)
{
    const long long n = ParseNumber(ValueAt(v, 0));
    // 9n must fit the item's length and 9n + 4 the frame's length field.
    if (n < 0 || 9 * n + 4 > static_cast<long long>(kMaxField)) return {};
    // For n = 7281 the field is 65533 and passes; 7282 gives 65542, and the frame comes back
    // empty.
    const std::size_t count = static_cast<std::size_t>(n);
    Frame f{kStx, 'W'};
    f.reserve(9 * count + 10);
    PutU16(f, 9 * count + 4);
    f.push_back(0x01);
    f.push_back('q');
    PutU16(f, 9 * count);
    // Channel i takes values 1+3i, 2+3i and 3+3i: two 32-bit numbers, high byte first, then one
    // byte, so 9 bytes per channel.
    for (std::size_t i = 0; i < count; ++i) {
        PutU32(f, static_cast<std::uint32_t>(ParseNumber(ValueAt(v, 1 + 3 * i))));
        PutU32(f, static_cast<std::uint32_t>(ParseNumber(ValueAt(v, 2 + 3 * i))));
        f.push_back(LowByte(ParseNumber(ValueAt(v, 3 + 3 * i))));
    }
    return Close(std::move(f));
}

Frame WriteCurrentChannelFrame(const Values& v)
{
    const long long mask = ParseNumber(ValueAt(v, 1));
    // Length 0x000A counts the count byte, the 4-byte 'g' item and the 5-byte 'u' item.
    Frame f{kStx, 'W', 0x00, 0x0A, 0x02};
    PutByteItem(f, 'g', LowByte(ParseNumber(ValueAt(v, 0))));
    f.push_back('u');
    PutU16(f, 2);
    // The mask goes high byte first: 0x1234 sends 0x12, then 0x34. Only its low 16 bits reach the
    // frame.
    f.push_back(LowByte(mask >> 8));
    f.push_back(LowByte(mask));
    return Close(std::move(f));
}

Frame WritePowerFrame(const Values& v)
{
    // 0x0F is the count byte plus two items, each made of a tag, two length bytes and 4 value
    // bytes.
    Frame f{kStx, 'W', 0x00, 0x0F, 0x02};
    const char tags[] = {'v', 'w'};
    for (int i = 0; i < 2; ++i) {
        const std::string& text = ValueAt(v, static_cast<std::size_t>(i));
        f.push_back(static_cast<std::uint8_t>(tags[i]));
        PutU16(f, 4);
        // Each text is sent as exactly 4 raw bytes: a longer text is cut and a shorter one is
        // padded with zero bytes, so "AB" sends 'A' 'B' 00 00.
        for (std::size_t k = 0; k < 4; ++k)
            f.push_back(k < text.size() ? static_cast<std::uint8_t>(text[k]) : std::uint8_t{0});
    }
    return Close(std::move(f));
}

Frame WriteCalibrationFrame(const Values& v)
{
    Frame f{kStx, 'W', 0x00, 0x05, 0x01};
    PutByteItem(f, 'x', LowByte(ParseNumber(ValueAt(v, 0))));
    return Close(std::move(f));
}

bool BaseInfoDue(const std::uint8_t* editable)
{
    // Flag 1 is not among those checked, and a null flag array means nothing is due.
    return editable && (editable[0] || editable[2] || editable[3] || editable[4] || editable[5]);
}

Frame WriteBaseInfoFrame(const Values& v, const std::uint8_t* editable)
{
    if (!BaseInfoDue(editable)) return {};
    struct Field {
        char tag;
        int flag;
        std::size_t limit;
    };
    // Each entry pairs a tag with the index of the flag that enables it and a byte limit. The
    // value comes from the entry's position, so 'm' reads value 1 under flag 2.
    static constexpr Field fields[] = {{'k', 0, 12}, {'m', 2, 10}, {'l', 3, 4}, {'o', 4, 4}, {'n', 5, 4}};
    Items items;
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (editable[fields[i].flag]) items.Trimmed(fields[i].tag, ValueAt(v, i), fields[i].limit);
    return items.Build();
}

Frame WriteCallSignFrame(const Values& v)
{
    Items items;
    // The call sign is cut to 16 bytes after trimming. 'I' carries one byte, or an empty value for
    // an empty text.
    items.Trimmed('H', ValueAt(v, 0), 16);
    items.Number('I', ValueAt(v, 1));
    return items.Build();
}

Frame WriteNetworkFrame(const Values& v, const std::uint8_t* network)
{
    struct Field {
        char tag;
        int flag;
    };
    // In the order of the section's values after the server type.
    static constexpr Field fields[] = {{'A', 2}, {'B', 1}, {'C', 0}, {'D', 3}, {'E', 4}, {'F', 5}, {'G', 6}};
    Items items;
    // 'y' is always sent, from value 0. The other tags follow only when their flag is set, so a
    // null flag array sends 'y' alone.
    items.Number('y', ValueAt(v, 0));
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (network && network[fields[i].flag]) items.Squeezed(fields[i].tag, ValueAt(v, i + 1));
    return items.Build();
}

} // namespace byteproto
