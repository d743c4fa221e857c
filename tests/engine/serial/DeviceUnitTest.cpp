/*
 * Tests the serial settings record _DeviceUnit, its pattern holder _serialagreementcluster, and
 * GetDU, which writes a unit's link settings as key text. A parameter table drives SetHead and
 * SetTail through each length rule and checks the stored length, the copied bytes, the following
 * zero and that neighbouring fields stay untouched. Further tests cover Reset, the unit defaults
 * and port name cutting. The key text must differ for every setting change, stay the same across
 * calls, ignore the handler and attributes pointers, and still tell units apart when cut to a
 * small buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/serial/DeviceUnit.h"
#include "core/serial/Link.h"

namespace {

// One row per length rule: length is what the setter gets, storedLength what the length field must
// read afterwards, copied how many leading bytes must match, and zeroAfter whether the byte right
// after them must be zero.
struct PatternCase {
    const char* name;
    std::string source;  // may hold zero bytes
    int length;
    int storedLength;
    int copied;  // bytes that must equal the source's first bytes
    bool zeroAfter;
};

class PatternSetters : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternSetters, CopyWithinThePatternAndStoreTheLength)
{
    const PatternCase& c = GetParam();
    // Every case runs through both setters, so head and tail are held to the same rules.
    for (bool tail : {false, true}) {
        _serialagreementcluster a;
        std::memset(a.head, 'h', sizeof a.head);  // stale bytes from an earlier use
        std::memset(a.tail, 't', sizeof a.tail);
        // A sentinel beyond both patterns that the setter must leave at 77.
        a.timeoutMs = 77;
        if (tail) a.SetTail(c.source.data(), c.length);
        else a.SetHead(c.source.data(), c.length);
        const std::uint8_t* pattern = tail ? a.tail : a.head;
        EXPECT_EQ(tail ? a.tailLength : a.headLength, c.storedLength) << (tail ? "tail" : "head");
        EXPECT_EQ(std::memcmp(pattern, c.source.data(), static_cast<std::size_t>(c.copied)), 0);
        // Counted copies (a positive length) write no terminator, so only the text copies expect a
        // zero after the copied bytes.
        if (c.zeroAfter) {
            EXPECT_EQ(pattern[c.copied], 0) << (tail ? "tail" : "head");
        }
        // Nothing outside the pattern is touched.
        EXPECT_EQ(tail ? a.head[0] : a.tail[0], tail ? 'h' : 't');
        EXPECT_EQ(a.timeoutMs, 77u);
    }
}

// 124 bytes fit below the 127-byte text limit; 200 bytes exceed both that and the 128-byte counted
// limit.
const std::string k124(124, 'L');
const std::string k200(200, 'x');

// Length 0, or any negative other than -1, copies zero-terminated text and stores 0; -1 copies the
// text and stores its byte count (200 bytes give 127); a positive length copies that many bytes,
// zeros included, capped at 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternSetters,
    ::testing::Values(
        PatternCase{"LineEnd", "\r\n", 2, 2, 2, false},
        PatternCase{"Text124", k124, 0, 0, 124, true},
        PatternCase{"BytesWithZeros", std::string("\x02\x00\x00\x52\x99", 5), 4, 4, 4, false},
        PatternCase{"LongTextStopsAt127", k200, 0, 0, 127, true},
        PatternCase{"MinusOneStoresTheCount", "\n", -1, 1, 1, true},
        PatternCase{"MinusOneLongText", k200, -1, 127, 127, true},
        PatternCase{"OtherNegativeIsText", "abc", -5, 0, 3, true},
        PatternCase{"EmptyText", "", 0, 0, 0, true},
        PatternCase{"Exactly128", k200, 128, 128, 128, false},
        PatternCase{"Above128CopiesAndStores128", k200, 300, 128, 128, false}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

TEST(SerialAgreementCluster, ResetClearsTheNumbersAndKeepsThePatterns)
{
    _serialagreementcluster a;
    a.SetHead("\x02" "R", 2);
    a.SetTail("\x03", 1);
    a.marker = 0;
    a.timeoutMs = 3000;
    a.reserved1 = a.reserved2 = 5;
    a.retryIntervalMs = 200;
    a.retryCount = 2;
    a.last = 9;
    // Reset(2) sets marker to 1 and flag to the argument and zeroes the numeric fields, while the
    // pattern bytes and their lengths survive.
    a.Reset(2);
    EXPECT_EQ(a.marker, 1);
    EXPECT_EQ(a.flag, 2);
    for (std::uint32_t v : {a.timeoutMs, a.reserved1, a.reserved2, a.retryIntervalMs, a.retryCount, a.last}) {
        EXPECT_EQ(v, 0u);
    }
    EXPECT_EQ(a.headLength, 2);
    EXPECT_EQ(a.head[1], 'R');
    EXPECT_EQ(a.tailLength, 1);
    EXPECT_EQ(a.tail[0], 0x03);
}

TEST(DeviceUnitDefaults, AreTheControllersStartingSettings)
{
    _DeviceUnit u;
    EXPECT_EQ(u.kind, 0u);
    EXPECT_EQ(u.baudRate, 115200u);
    EXPECT_EQ(u.line2, 8);
    EXPECT_EQ(u.handler, nullptr);
    EXPECT_EQ(u.attributes, nullptr);
    EXPECT_EQ(u.factory, nullptr);
    // 400 units exceed the port name array; SetPortName keeps kPortNameUnits - 1 of them plus a
    // terminating zero, and a null pointer gives an empty name.
    std::u16string longName(400, u'a');
    u.SetPortName(longName.c_str());
    EXPECT_EQ(std::u16string(u.portName).size(), static_cast<std::size_t>(_DeviceUnit::kPortNameUnits - 1));
    u.SetPortName(nullptr);
    EXPECT_EQ(u.portName[0], u'\0');
}

// The buffer is prefilled with 'z' so a missing terminator shows up as a count mismatch; the count
// must equal the string length and leave room for the zero.
std::string KeyOf(const _DeviceUnit& u, int size = 512)
{
    std::vector<char> out(static_cast<std::size_t>(size), 'z');
    int n = GetDU(&u, out.data(), size);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out.data())));
    EXPECT_LT(n, size);
    return out.data();
}

// Builds a unit with kind 1, the given baud rate and port; every other field keeps its default.
_DeviceUnit Serial(const char16_t* port, unsigned baud)
{
    _DeviceUnit u;
    u.kind = 1;
    u.baudRate = baud;
    u.SetPortName(port);
    return u;
}

TEST(LinkKeyText, EqualForEqualSettingsOnly)
{
    const _DeviceUnit base = Serial(u"/dev/ttyUSB0", 115200);
    const std::string key = KeyOf(base);

    // The receiver, attributes and factory do not make another link.
    _DeviceUnit sameLink = base;
    _serialagreementcluster attributes;
    sameLink.attributes = &attributes;
    // The cast only gives the handler field a non-null value that differs from the base; the key
    // must not change.
    sameLink.handler = reinterpret_cast<CallBackConnector*>(&attributes);
    EXPECT_EQ(KeyOf(sameLink), key);

    struct Change {
        const char* name;
        std::function<void(_DeviceUnit&)> apply;
    } changes[] = {
        {"kind", [](_DeviceUnit& u) { u.kind = 32; }},
        {"baud", [](_DeviceUnit& u) { u.baudRate = 9600; }},
        {"line1", [](_DeviceUnit& u) { u.line1 = 1; }},
        {"line2", [](_DeviceUnit& u) { u.line2 = 7; }},
        {"line3", [](_DeviceUnit& u) { u.line3 = 2; }},
        {"port", [](_DeviceUnit& u) { u.SetPortName(u"/dev/ttyUSB1"); }},
        {"portNonAscii", [](_DeviceUnit& u) { u.SetPortName(u"/dev/串口"); }},
        {"address1", [](_DeviceUnit& u) { std::strcpy(u.address1, "192.168.0.1"); }},
        {"address2", [](_DeviceUnit& u) { std::strcpy(u.address2, "192.168.0.1"); }},
        {"name", [](_DeviceUnit& u) { std::strcpy(u.nameText, "COM3"); }},
        // Separators inside a text cannot forge another field.
        {"nameWithSeparators", [](_DeviceUnit& u) { std::strcpy(u.nameText, ";addr1=1;"); }},
        {"portWithSeparators", [](_DeviceUnit& u) { u.SetPortName(u"/dev/ttyUSB0;addr1=x"); }},
    };
    // Each changed unit's key is compared with the base key and with every earlier change's key,
    // so all the keys must differ pairwise.
    std::vector<std::string> seen{key};
    for (const Change& c : changes) {
        _DeviceUnit u = base;
        c.apply(u);
        std::string k = KeyOf(u);
        for (const std::string& other : seen) EXPECT_NE(k, other) << c.name;
        seen.push_back(k);
        EXPECT_EQ(KeyOf(u), k) << c.name << ": not stable";
    }
    // The port name appears in the key as readable text.
    EXPECT_NE(key.find("/dev/ttyUSB0"), std::string::npos);
}

TEST(LinkKeyText, ASmallBufferStillTellsSettingsApart)
{
    // The two port names differ only in a few characters in the middle of a long name, so a cut
    // key must still separate them.
    _DeviceUnit a = Serial(u"/dev/serial/by-id/usb-Radio_Cable_0001-if00-port0", 115200);
    _DeviceUnit b = Serial(u"/dev/serial/by-id/usb-Radio_Cable_0002-if00-port0", 115200);
    const std::string ka = KeyOf(a, 48), kb = KeyOf(b, 48);
    // A 48-byte buffer holds 47 characters and the zero, so the key fills it completely.
    EXPECT_EQ(ka.size(), 47u);
    EXPECT_NE(ka, kb);
    EXPECT_EQ(KeyOf(a, 48), ka);
    char out[4] = "abc";
    // A null unit writes an empty string and returns 0; a null buffer also returns 0.
    EXPECT_EQ(GetDU(nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(GetDU(&a, nullptr, 512), 0);
}

} // namespace
