/*
 * Unit tests for the byteproto frame builders and parsers. Each request and write frame is
 * compared byte for byte through its Hex dump, and each built frame is checked to sum to zero
 * between STX and ETX. Read replies are assembled by ReadReply, sometimes corrupted and then
 * resealed, and decoded into a DeviceData record. Reseal must run after any edit to a finished
 * frame, or the reply is rejected for its sum before the edit itself is tested. Replies are
 * expected to be decoded all or nothing: one bad item leaves the record untouched.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "device/byteframe/ByteFrame.h"
#include "device/record/DeviceData.h"

using byteproto::Frame;
using byteproto::Values;

namespace {

// Casts each int to a byte, so characters such as 'M' and numbers such as 0x51 can be mixed in one
// list; a value above 255 keeps only its low byte.
Frame Bytes(std::initializer_list<int> list)
{
    Frame f;
    for (int b : list) f.push_back(static_cast<std::uint8_t>(b));
    return f;
}

// Everything between STX and ETX sums to 0 modulo 256.
bool SumsToZero(const Frame& f)
{
    unsigned sum = 0;
    // Skips index 0 (STX) and the last index (ETX). For 02 'A' 'a' 5E 03 the sum is 0x41+0x61+0x5E
    // = 0x100, whose low byte is 0.
    for (std::size_t i = 1; i + 1 < f.size(); ++i) sum += f[i];
    // Needs at least four bytes, so STX, one byte and ETX never pass.
    return f.size() > 3 && f.front() == 0x02 && f.back() == 0x03 && (sum & 0xFF) == 0;
}

// A read reply 02 'R' 01 'z' L items check 03 from (tag, value) items.
// The check byte made right again after a test changed the frame (the check
// byte sums bytes 1 to size-3 and so never counts itself).
void Reseal(Frame& f) { f[f.size() - 2] = byteproto::CheckByte(f.data() + 1, f.size() - 3); }

// Unlike write frames, the reply's length field holds only the item bytes, not the header. The
// check byte is computed before it is pushed, over 'R' to the last item byte, so it equals what
// Reseal would write.
Frame ReadReply(const std::vector<std::pair<char, std::string>>& items)
{
    Frame body;
    for (const auto& [tag, value] : items) {
        body.push_back(static_cast<std::uint8_t>(tag));
        // Each item is its tag, a big-endian two-byte value length, then the value; a value over
        // 65535 bytes would lose its high length bits here.
        body.push_back(static_cast<std::uint8_t>(value.size() >> 8));
        body.push_back(static_cast<std::uint8_t>(value.size()));
        body.insert(body.end(), value.begin(), value.end());
    }
    Frame f;
    // Six header bytes plus the check byte and ETX.
    f.reserve(body.size() + 8);
    for (int b : {0x02, int{'R'}, 0x01, int{'z'}}) f.push_back(static_cast<std::uint8_t>(b));
    f.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    f.push_back(static_cast<std::uint8_t>(body.size()));
    for (std::uint8_t b : body) f.push_back(b);
    f.push_back(byteproto::CheckByte(f.data() + 1, f.size() - 1));
    f.push_back(0x03);
    return f;
}

// Encodes one channel record as the reply carries it: transmit and receive frequency as four
// big-endian bytes each, then one bandwidth byte, nine bytes in all; 433125000 becomes 19 D0 F6
// 88.
std::string Channel(std::uint32_t tx, std::uint32_t rx, std::uint8_t bw)
{
    std::string s;
    for (std::uint32_t v : {tx, rx})
        for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
    s.push_back(static_cast<char>(bw));
    return s;
}

// Renders bytes as "02 4D ..." so a failed EXPECT_EQ prints both frames in readable hex; buf holds
// two digits, a space and the terminator.
std::string Hex(const Frame& f)
{
    std::string s;
    char buf[4];
    for (std::uint8_t b : f) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- requests

TEST(ByteFrameRequests, FixedFramesAreByteExact)
{
    struct Case {
        const char* name;
        Frame built;
        Frame expected;
    };
    // Each read request is 02 'R', the tag count, the tags, the check byte and 03. For the channel
    // list, 'R'+1+'r' = 0x52+0x01+0x72 = 0xC5, and 0x100-0xC5 = 0x3B. The personality request
    // carries the extra 'I' tag only when kHasFecSetting is set.
    const Case cases[] = {
        {"handshake 1", byteproto::Handshake1(), Bytes({0x02, 'M', 'a', 0x00, 0x01, 0x51, 0x03})},
        {"handshake 2", byteproto::Handshake2(), Bytes({0x02, 'M', 'a', 0x00, 0x02, 0x50, 0x03})},
        {"base info", byteproto::ReadRequest(byteproto::kBaseInfoTags),
         Bytes({0x02, 'R', 0x08, 'i', 'k', 'l', 'm', 'n', 'o', 'p', 's', 0x39, 0x03})},
        {"channel list", byteproto::ReadRequest(byteproto::kChannelListTags), Bytes({0x02, 'R', 0x01, 'r', 0x3B, 0x03})},
        {"current channel", byteproto::ReadRequest(byteproto::kCurrentChannelTags),
         Bytes({0x02, 'R', 0x02, 'g', 'v', 0xCF, 0x03})},
        {"power", byteproto::ReadRequest(byteproto::kPowerTags), Bytes({0x02, 'R', 0x02, 'w', 'x', 0xBD, 0x03})},
        {"network", byteproto::ReadRequest(byteproto::kNetworkTags),
         Bytes({0x02, 'R', 0x08, 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 0x1E, 0x03})},
        {"call sign", byteproto::ReadRequest(byteproto::kCallSignTags), Bytes({0x02, 'R', 0x02, 'G', 'H', 0x1D, 0x03})},
        {"save", byteproto::SaveRequest(), Bytes({0x02, 'W', 0x00, 0x02, 0x01, 'z', 0x2C, 0x03})},
        {"personality", byteproto::ReadRequest(byteproto::kPersonalityTags),
         kHasFecSetting ? Bytes({0x02, 'R', 0x06, 'd', 'e', 'f', 'h', 'i', 'I', 0x5F, 0x03})
                        : Bytes({0x02, 'R', 0x05, 'd', 'e', 'f', 'h', 'i', 0xA9, 0x03})},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.built), Hex(c.expected)) << c.name;
}

TEST(ByteFrameRequests, ThirdHandshakeCarriesTheEightDigitAccessCode)
{
    // Fifteen bytes: 02 'P' 'b', a length of 8, eight ASCII digits, the check byte and 03. Only
    // the digits' range is checked, not their values.
    const Frame f = byteproto::Handshake3();
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(Hex(Frame(f.begin(), f.begin() + 5)), Hex(Bytes({0x02, 'P', 'b', 0x00, 0x08})));
    for (std::size_t i = 5; i < 13; ++i) EXPECT_TRUE(f[i] >= '0' && f[i] <= '9') << i;
    EXPECT_TRUE(SumsToZero(f));
}

TEST(ByteFrameRequests, WriteAcknowledgementCarriesItsOwnCheckByte)
{
    // The expected write acknowledgement 02 'A' 'a' 5E 03 is itself a valid frame.
    const Frame ack = Bytes({0x02, 'A', 'a', 0x5E, 0x03});
    EXPECT_TRUE(SumsToZero(ack));
    // 'A'+'a' = 0x41+0x61 = 0xA2, and 0x100-0xA2 = 0x5E.
    EXPECT_EQ(byteproto::CheckByte(ack.data() + 1, 2), 0x5E);
}

// ------------------------------------------------------------ fixed writes

TEST(ByteFrameWrites, PersonalityCarriesEachValueAsOneByteInTagOrder)
{
    // 300 goes out as its low byte (44).
    const Frame f = byteproto::WritePersonalityFrame({"12", "3", "300", "2", "1", "1"});
    // Items go out in the order h, e, f, d, i, J with one value byte each; the length 0x19 = 25
    // counts the item count byte plus six four-byte items.
    Frame expected = Bytes({0x02, 'W', 0x00, 0x19, 0x06, 'h', 0, 1, 12, 'e', 0, 1, 3, 'f', 0, 1, 44, 'd', 0, 1, 2,
                            'i', 0, 1, 1, 'J', 0, 1, 1});
    // Without the setting, the trailing 'J' item is dropped: four bytes fewer, a length of 0x15 =
    // 21 and an item count of 5.
    if (!kHasFecSetting) {
        expected.resize(expected.size() - 4);
        expected[3] = 0x15;
        expected[4] = 0x05;
    }
    // The check byte is computed over 'W' to the last item byte before ETX is added.
    expected.push_back(byteproto::CheckByte(expected.data() + 1, expected.size() - 1));
    expected.push_back(0x03);
    EXPECT_EQ(Hex(f), Hex(expected));
    EXPECT_TRUE(SumsToZero(f));
}

TEST(ByteFrameWrites, ChannelListHoldsNineBytesPerChannel)
{
    struct Case {
        Values values;
        Frame body;   // from the length field to the last item byte
    };
    // The channel count is not sent as a byte of its own. It shows only in the 'q' value length, 9
    // per channel, and the frame length field is that value plus 4 (count, tag and two length
    // bytes): two channels give 0x12 = 18 and 0x16 = 22. Bandwidth 258 goes out as its low byte
    // 02.
    const Case cases[] = {
        {{"0"}, Bytes({0x00, 0x04, 0x01, 'q', 0x00, 0x00})},
        {{"2", "433125000", "434000000", "1", "410000000", "410000000", "258"},
         Bytes({0x00, 0x16, 0x01, 'q', 0x00, 0x12, 0x19, 0xD0, 0xF6, 0x88, 0x19, 0xDE, 0x50, 0x80, 0x01, 0x18, 0x70,
                0x1A, 0x80, 0x18, 0x70, 0x1A, 0x80, 0x02})},
        // A channel the section lacks is sent as zeros.
        {{"1", "5"}, Bytes({0x00, 0x0D, 0x01, 'q', 0x00, 0x09, 0, 0, 0, 5, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        const Frame f = byteproto::WriteChannelListFrame(c.values);
        // The frame is the body plus STX, 'W', the check byte and ETX.
        ASSERT_EQ(f.size(), c.body.size() + 4) << c.values[0];
        EXPECT_EQ(Hex(Frame(f.begin() + 2, f.end() - 2)), Hex(c.body)) << c.values[0];
        EXPECT_TRUE(SumsToZero(f));
    }
}

TEST(ByteFrameWrites, ChannelCountThatCannotBeFramedBuildsNothing)
{
    // A negative count builds no frame.
    EXPECT_TRUE(byteproto::WriteChannelListFrame({"-1"}).empty());
    EXPECT_TRUE(byteproto::WriteChannelListFrame({"7282"}).empty());   // 9n + 4 > 65535
    // 7281 channels give a length field of 9*7281+4 = 65533, which fits. The frame adds six more
    // bytes: STX, 'W', two length bytes, the check byte and ETX.
    EXPECT_EQ(byteproto::WriteChannelListFrame({"7281"}).size(), 9u * 7281 + 10);
}

TEST(ByteFrameWrites, CurrentChannelPowerAndCalibrationLayouts)
{
    struct Case {
        const char* name;
        Frame built;
        Frame body;   // from the length field to the last item byte
    };
    // 'u' is sent as a two-byte big-endian number (4660 = 0x1234). Each power text fills a
    // four-byte field, cut after four characters ("11.55" to "11.5") or padded with zero bytes,
    // and an empty list gives two all-zero fields.
    const Case cases[] = {
        {"current channel", byteproto::WriteCurrentChannelFrame({"3", "4660"}),
         Bytes({0x00, 0x0A, 0x02, 'g', 0, 1, 3, 'u', 0, 2, 0x12, 0x34})},
        {"power, five and two characters", byteproto::WritePowerFrame({"11.55", "9."}),
         Bytes({0x00, 0x0F, 0x02, 'v', 0, 4, '1', '1', '.', '5', 'w', 0, 4, '9', '.', 0, 0})},
        {"power, empty texts", byteproto::WritePowerFrame({}),
         Bytes({0x00, 0x0F, 0x02, 'v', 0, 4, 0, 0, 0, 0, 'w', 0, 4, 0, 0, 0, 0})},
        {"calibration", byteproto::WriteCalibrationFrame({"1"}), Bytes({0x00, 0x05, 0x01, 'x', 0, 1, 1})},
    };
    for (const Case& c : cases) {
        // Guards the slice below, which drops two bytes at each end.
        ASSERT_GT(c.built.size(), 4u) << c.name;
        EXPECT_EQ(c.built[1], 'W') << c.name;
        EXPECT_EQ(Hex(Frame(c.built.begin() + 2, c.built.end() - 2)), Hex(c.body)) << c.name;
        EXPECT_TRUE(SumsToZero(c.built)) << c.name;
    }
}

// --------------------------------------------------------- variable writes

TEST(ByteFrameWrites, VariableWritesSendTheirTextsTrimmedSqueezedOrAsNumbers)
{
    std::uint8_t network[9] = {};
    struct Case {
        const char* name;
        Frame built;
        Frame items;   // from the item count to the last item byte
    };
    // Each flag array marks which fields go out; an unmarked field is left out of the frame, and
    // the item count byte follows the number written.
    std::uint8_t onlyHardware[20] = {};
    onlyHardware[3] = 1;
    std::uint8_t allBase[20] = {};
    for (int i : {0, 2, 3, 4, 5}) allBase[i] = 1;
    std::uint8_t someNetwork[9] = {};
    someNetwork[1] = someNetwork[2] = someNetwork[4] = 1;

    // The text rules these cases show: base info texts are trimmed and cut (model to 12, the n
    // field to 4, the call sign to 16). A text that is blank or empty is sent as one space, and
    // the network texts lose every blank. The 'y' item goes out even with no flags set. Numbers go
    // out as one byte, while an empty interval or server type gives a zero-length item.
    const Case cases[] = {
        {"base info, only the hardware flag", byteproto::WriteBaseInfoFrame({"M", "S", " V1.2 ", "410", "470"}, onlyHardware),
         Bytes({0x01, 'l', 0, 4, 'V', '1', '.', '2'})},
        {"base info, every flag, texts cut to their limits",
         byteproto::WriteBaseInfoFrame({"ABCDEFGHIJKLMN", "  ", "H 1", "410", "47012"}, allBase),
         Bytes({0x05, 'k', 0, 12, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'm', 0, 1, ' ', 'l', 0, 3,
                'H', ' ', '1', 'o', 0, 3, '4', '1', '0', 'n', 0, 4, '4', '7', '0', '1'})},
        {"call sign of spaces, interval", byteproto::WriteCallSignFrame({"    ", "15"}),
         Bytes({0x02, 'H', 0, 1, ' ', 'I', 0, 1, 15})},
        {"call sign of 20 characters, empty interval",
         byteproto::WriteCallSignFrame({" ABCDEFGHIJKLMNOPQRST", ""}),
         Bytes({0x02, 'H', 0, 16, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'I', 0,
                0})},
        {"network, flagged fields only, blanks squeezed",
         byteproto::WriteNetworkFrame({"2", "20 21", "a b.c", "mnt", "user", "", "apn", "ag"}, someNetwork),
         Bytes({0x04, 'y', 0, 1, 2, 'A', 0, 4, '2', '0', '2', '1', 'B', 0, 4, 'a', 'b', '.', 'c', 'E', 0, 1, ' '})},
        {"network, no flags, empty server type", byteproto::WriteNetworkFrame({""}, network), Bytes({0x01, 'y', 0, 0})},
    };
    for (const Case& c : cases) {
        // Six bytes frame the items: STX, 'W', two length bytes, the check byte and ETX. In the
        // last case, 4 item bytes make a 10-byte frame with a length field of 8.
        ASSERT_EQ(c.built.size(), c.items.size() + 6) << c.name;
        // The length field counts from STX to the last item byte.
        const std::size_t lengthField = (std::size_t{c.built[2]} << 8) | c.built[3];
        EXPECT_EQ(lengthField, c.built.size() - 2) << c.name;
        EXPECT_EQ(Hex(Frame(c.built.begin() + 4, c.built.end() - 2)), Hex(c.items)) << c.name;
        EXPECT_TRUE(SumsToZero(c.built)) << c.name;
    }
}

TEST(ByteFrameWrites, BaseInfoWithNoFlagOrAnOversizedNetworkTextBuildsNothing)
{
    std::uint8_t none[20] = {};
    none[1] = 1;   // the firmware is never written
    // Only the firmware flag is set, so no item would be written and no frame is built.
    EXPECT_TRUE(byteproto::WriteBaseInfoFrame({"M", "S", "H", "1", "2"}, none).empty());

    std::uint8_t network[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // A 70000-byte value cannot fit the two-byte value length, so no frame is built. 60000 bytes
    // together with the other flagged items still fits under 65535.
    Values values{"1", "80", "host", std::string(70000, 'x')};
    EXPECT_TRUE(byteproto::WriteNetworkFrame(values, network).empty());
    values[3] = std::string(60000, 'x');
    EXPECT_FALSE(byteproto::WriteNetworkFrame(values, network).empty());
}

TEST(ByteFrameText, BlanksAndNumbers)
{
    EXPECT_EQ(byteproto::TrimBlanks("  a b  "), "a b");
    EXPECT_EQ(byteproto::TrimBlanks("   "), "");
    EXPECT_EQ(byteproto::TrimBlanks("\ta "), "\ta");   // only 0x20 is a blank
    EXPECT_EQ(byteproto::RemoveBlanks(" a b c "), "abc");
    struct Case {
        const char* text;
        long long value;
    };
    // ParseNumber reads the leading digits after leading blanks and stops at the first other
    // character. It gives 0 when no digit comes and clamps a value too large for long long to
    // LLONG_MAX.
    const Case numbers[] = {{"", 0}, {"12", 12}, {" 7x", 7}, {"-3", -3}, {"abc", 0}, {"99999999999999999999999", LLONG_MAX}};
    for (const Case& c : numbers) EXPECT_EQ(byteproto::ParseNumber(c.text), c.value) << c.text;
}

// ------------------------------------------------------------------ replies

TEST(ByteFrameReplies, CheckFrameRejectsShortMisframedAndBadSums)
{
    struct Case {
        const char* name;
        Frame frame;
        bool ok;
    };
    // The write acknowledgement is the one valid frame. Each other case breaks one rule (length,
    // STX, ETX or the sum), and an empty frame, whose data() may be null, is rejected too.
    const Case cases[] = {
        {"write acknowledgement", Bytes({0x02, 'A', 'a', 0x5E, 0x03}), true},
        {"three bytes", Bytes({0x02, 0x00, 0x03}), false},
        {"no STX", Bytes({0x01, 'A', 'a', 0x5E, 0x03}), false},
        {"no ETX", Bytes({0x02, 'A', 'a', 0x5E, 0x04}), false},
        {"bad check byte", Bytes({0x02, 'A', 'a', 0x5F, 0x03}), false},
        {"empty", Frame{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(byteproto::CheckFrame(c.frame.data(), c.frame.size()), c.ok) << c.name;
}

TEST(ByteFrameReplies, AcknowledgementIsAcceptedForStatusAOrC)
{
    DeviceData record;
    // The same record is reused and only the answer is checked: 1 for status 'a' or 'c', 0 for
    // 'b'. Byte 3 is sealed after the status is set, so only the status differs between the cases.
    for (char status : {'a', 'c', 'b'}) {
        Frame f = Bytes({0x02, 'A', status, 0x00, 0x03});
        f[3] = byteproto::CheckByte(f.data() + 1, 2);
        EXPECT_EQ(byteproto::ParseByteFrameReply(f.data(), f.size(), &record), status == 'b' ? 0 : 1) << status;
    }
    // Another letter is no reply the program decodes.
    Frame other = Bytes({0x02, 'X', 'a', 0x00, 0x03});
    other[3] = byteproto::CheckByte(other.data() + 1, 2);
    EXPECT_EQ(byteproto::ParseByteFrameReply(other.data(), other.size(), &record), 0);
}

TEST(ByteFrameReplies, ReadReplyStoresEveryMappedField)
{
    // Values that hold raw bytes use escapes. The 'w' value needs the length argument so its
    // trailing zero stays in the string, since a plain literal would end at it.
    const Frame f = ReadReply({
        {'i', "\x02"}, {'k', "QT-100"}, {'l', "F1.07"}, {'m', "H2"}, {'n', "SN0001"}, {'o', "470"}, {'p', "410"},
        {'s', "ignored"}, {'r', Channel(433125000, 434000000, 1) + Channel(410000000, 420000000, 2)}, {'g', "\x01"},
        {'v', "\x12\x34"}, {'d', "\x03"}, {'e', "\x04"}, {'f', "\x05"}, {'h', "\x06"}, {'I', "\x01"}, {'w', std::string("9.5\0", 4)},
        {'x', "11.2"}, {'y', "\x02"}, {'z', "2101"}, {'A', "10.0.0.1"}, {'B', "MNT"}, {'C', "user"}, {'D', "secret"},
        {'E', "apn"}, {'F', "agent"}, {'G', "CALL 1"}, {'H', "\x0F"},
    });
    DeviceData record;
    ASSERT_EQ(byteproto::ParseByteFrameReply(f.data(), f.size(), &record), 1);
    const DeviceParameters& p = record.Parameters;
    EXPECT_EQ(p.TransceiverMode, 2);
    EXPECT_EQ(p.ModelName, "QT-100");
    EXPECT_EQ(p.Firmware, "F1.07");
    EXPECT_EQ(p.Hardware, "H2");
    EXPECT_EQ(p.ProductSerialNumber, "SN0001");
    EXPECT_EQ(p.MaxFrequency, "470");
    EXPECT_EQ(p.MinFrequency, "410");
    // Channel entries take their Index from their position in the table, so the second entry has
    // Index 1.
    ASSERT_EQ(p.ChannelList.size(), 2u);
    EXPECT_EQ(p.ChannelList[1].Index, 1);
    EXPECT_EQ(p.ChannelList[0].TxFrequency, 433125000u);
    EXPECT_EQ(p.ChannelList[0].RxFrequency, 434000000u);
    EXPECT_EQ(p.ChannelList[1].Bandwidth, 2);
    EXPECT_EQ(p.CurrentChannel, 1);
    EXPECT_EQ(p.ProtocolMask, 0x1234);
    EXPECT_EQ(p.TxPowerLevel, 3);
    EXPECT_EQ(p.LinkRate, 4);
    EXPECT_EQ(p.UartRate, 5);
    EXPECT_EQ(p.ProtocolType, 6);
    // PEC is expected to be set from the 'I' item only when kHasFecSetting is on.
    EXPECT_EQ(p.PEC, kHasFecSetting ? 1 : 0);
    EXPECT_EQ(p.LowVoltageAlarm, "9.5");   // a zero-padded field ends at its first zero
    EXPECT_EQ(p.WirelessTransVoltage, "11.2");
    EXPECT_EQ(p.ServerType, 2);
    EXPECT_EQ(p.ServerPort, "2101");
    EXPECT_EQ(p.ServerAddress, "10.0.0.1");
    EXPECT_EQ(p.Mountpoint, "MNT");
    EXPECT_EQ(p.Server_UserID, "user");
    EXPECT_EQ(p.Server_Psw, "secret");
    EXPECT_EQ(p.Server_APN, "apn");
    EXPECT_EQ(p.Server_Agent, "agent");
    EXPECT_EQ(p.Server_CallContent, "CALL 1");
    EXPECT_EQ(p.Server_CallInterval, 15);
}

TEST(ByteFrameReplies, ReadReplyWhoseItemsDoNotAllParseWholeStoresNothing)
{
    struct Case {
        const char* name;
        Frame frame;
        int answer;
        const char* model;    // ModelName after the decode
        int power;            // TxPowerLevel after the decode
    };
    Frame overrun = ReadReply({{'k', "AB"}, {'d', "\x07"}});
    // The header is six bytes (02 'R' 01 'z' and two length bytes) and the 'k' item five (tag, two
    // length bytes, "AB"), so index 13 is the low length byte of the 'd' item.
    overrun[6 + 5 + 2] = 0x09;   // the 'd' item now claims 9 value bytes
    Reseal(overrun);
    Frame wrongLength = ReadReply({{'k', "AB"}});
    // One byte more than the body length field states; Reseal keeps the sum right, so only the
    // length mismatch is tested.
    wrongLength.insert(wrongLength.end() - 2, 'x');
    Reseal(wrongLength);
    Frame wrongHead = ReadReply({{'k', "AB"}});
    // Index 2 is the 01 after 'R'.
    wrongHead[2] = 0x02;
    Reseal(wrongHead);
    Frame badSum = ReadReply({{'k', "AB"}});
    // Not resealed, so only the check byte is wrong.
    badSum[badSum.size() - 2] ^= 1;

    // A failed decode leaves ModelName empty and TxPowerLevel at 255, even when a good 'k' item
    // came before the bad one. An 's' item is skipped, and an empty 'd' item is accepted without
    // changing its field. A 'd' item of two bytes, a 'v' item of one byte, or a channel table of
    // 11 bytes (not a multiple of nine) fails the whole reply.
    const Case cases[] = {
        {"skipped first item", ReadReply({{'s', "xyz"}, {'k', "AB"}}), 1, "AB", 255},
        {"every item whole", ReadReply({{'k', "AB"}, {'d', "\x07"}}), 1, "AB", 7},
        {"unknown first tag", ReadReply({{'J', "\x01"}, {'k', "AB"}}), 0, "", 255},
        {"unknown tag after a whole item", ReadReply({{'k', "AB"}, {'u', "\x01"}, {'d', "\x07"}}), 0, "", 255},
        {"tag outside the letters", ReadReply({{'k', "AB"}, {'~', ""}, {'d', "\x07"}}), 0, "", 255},
        {"item reaching past the check byte", overrun, 0, "", 255},
        {"empty byte item keeps its field", ReadReply({{'d', ""}, {'k', "AB"}}), 1, "AB", 255},
        {"byte item of two bytes", ReadReply({{'k', "AB"}, {'d', "\x07\x08"}}), 0, "", 255},
        {"mask of one byte", ReadReply({{'k', "AB"}, {'v', "\x01"}}), 0, "", 255},
        {"channel table with a broken record", ReadReply({{'k', "AB"}, {'r', Channel(1, 2, 3) + "\x07\x08"}}), 0, "",
         255},
        {"length field that does not match", wrongLength, 0, "", 255},
        {"other head", wrongHead, 0, "", 255},
        {"bad check byte", badSum, 0, "", 255},
    };
    for (const Case& c : cases) {
        DeviceData record;
        EXPECT_EQ(byteproto::ParseByteFrameReply(c.frame.data(), c.frame.size(), &record), c.answer) << c.name;
        EXPECT_EQ(record.Parameters.ModelName, c.model) << c.name;
        EXPECT_EQ(record.Parameters.TxPowerLevel, c.power) << c.name;
    }
}

TEST(ByteFrameReplies, ChannelTableReplacesTheList)
{
    DeviceData record;
    // Five stale entries before the decode show that the table replaces the list rather than
    // appending to it; the empty table then clears it.
    record.Parameters.ChannelList.resize(5);
    const Frame f = ReadReply({{'r', Channel(1, 2, 3) + Channel(4, 5, 6)}, {'v', "\x01\x02"}});
    ASSERT_EQ(byteproto::ParseByteFrameReply(f.data(), f.size(), &record), 1);
    ASSERT_EQ(record.Parameters.ChannelList.size(), 2u);
    EXPECT_EQ(record.Parameters.ChannelList[1].TxFrequency, 4u);
    EXPECT_EQ(record.Parameters.ChannelList[1].Bandwidth, 6);
    EXPECT_EQ(record.Parameters.ProtocolMask, 0x0102);

    const Frame empty = ReadReply({{'r', ""}});
    ASSERT_EQ(byteproto::ParseByteFrameReply(empty.data(), empty.size(), &record), 1);
    EXPECT_TRUE(record.Parameters.ChannelList.empty());
}

TEST(ByteFrameReplies, AReadReplyAnswersWholeOnlyWhenEveryAskedItemParses)
{
    // ReadRequest takes the tags as a string, here 'g' and 'v'.
    const Frame request = byteproto::ReadRequest("gv");
    Frame overrun = ReadReply({{'g', "\x01"}, {'v', std::string("\x00\x01", 2)}});
    // The six-byte header plus the four-byte 'g' item puts the low length byte of the 'v' item at
    // index 12.
    overrun[6 + 4 + 2] = 0x05;   // the 'v' item now claims 5 value bytes
    Reseal(overrun);
    struct Case {
        const char* name;
        Frame request;
        Frame reply;
        bool whole;
    };
    // A reply is whole only when it holds every tag the request asked for, in any order, and each
    // item fits its length. The handshake case is expected to count as whole even though
    // 0x41+0x61+0x4D is 0xEF, not a multiple of 256.
    const Case cases[] = {
        {"every asked item", request, ReadReply({{'g', "\x01"}, {'v', std::string("\x00\x01", 2)}}), true},
        {"every asked item, in another order", request, ReadReply({{'v', std::string("\x00\x01", 2)}, {'g', "\x01"}}),
         true},
        {"an asked item missing", request, ReadReply({{'g', "\x01"}}), false},
        {"no item at all", request, ReadReply({}), false},
        {"an item running past the frame", request, overrun, false},
        {"an item of an impossible length", request,
         ReadReply({{'g', "\x01\x02"}, {'v', std::string("\x00\x01", 2)}}), false},
        {"the reply to a handshake", byteproto::Handshake1(), Bytes({0x02, 'A', 'a', 'M', 0x00, 0x03}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byteproto::ReplyParsesWhole(c.request.data(), c.request.size(), c.reply.data(), c.reply.size()),
                  c.whole)
            << c.name;
    }
}
