// What of received or sent bytes may reach a log line: never the server
// password, whatever the line did to the frames around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/link/FrameLogMask.h"
#include "tools/simradio/lib/ByteFrames.h"

using namespace simframe;

namespace {

const std::string kPassword = "Pw9#xQ";

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The network settings as a read reply carries them, the password under 'D'.
Bytes NetworkItems(const std::string& password = kPassword)
{
    return Item('y', Bytes{2}) + Item('z', "2101") + Item('A', "10.0.0.1") + Item('B', "MNT") + Item('C', "user") +
           Item('D', password) + Item('E', "apn") + Item('F', "agent");
}

// The network write, the password under 'E'; its length counts from STX to
// the last item byte.
Bytes NetworkWrite()
{
    const Bytes items = Item('y', Bytes{2}) + Item('A', "2101") + Item('B', "10.0.0.1") + Item('C', "MNT") +
                        Item('D', "user") + Item('E', kPassword) + Item('F', "apn") + Item('G', "agent");
    Bytes body = Bytes{0, 0, 8} + items;
    const std::size_t length = body.size() + 2;   // STX, letter, body
    body[0] = static_cast<std::uint8_t>(length >> 8);
    body[1] = static_cast<std::uint8_t>(length);
    return Seal('W', body);
}

std::size_t Find(const Bytes& bytes, const Bytes& what)
{
    const auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
    return at == bytes.end() ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

// Where the password's value begins in the bytes.
std::size_t PasswordAt(const Bytes& bytes) { return Find(bytes, Text(kPassword)); }

// The bytes with the password's value starred, nothing else changed.
Bytes ExactlyMasked(Bytes bytes)
{
    for (std::size_t at = PasswordAt(bytes); at != std::string::npos; at = PasswordAt(bytes))
        for (std::size_t i = 0; i < kPassword.size(); ++i) bytes[at + i] = '*';
    return bytes;
}

Bytes Masked(Bytes bytes)
{
    MaskFrameForLog(bytes);
    return bytes;
}

// True when no two neighbouring bytes of the password are left.
bool NoPasswordLeft(const Bytes& bytes)
{
    for (std::size_t i = 0; i + 1 < kPassword.size(); ++i) {
        if (Find(bytes, Text(kPassword.substr(i, 2))) != std::string::npos) return false;
    }
    return true;
}

} // namespace

TEST(FrameLogMask, WholeFramesLoseExactlyTheirPassword)
{
    const Bytes reply = ReadReply(NetworkItems());
    const Bytes base = ReadReply(Item('k', "QT-100") + Item('l', "F1.07") + Item('n', "SN0001"));
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a network read reply", reply},
        {"the network write", NetworkWrite()},
        {"a reply without network items", base},
        {"two network replies and noise in one run", Bytes{0x55, 0x02} + reply + Bytes{0x02, 0x13} + reply},
        {"a read reply whose password is its only item", ReadReply(Item('D', kPassword))},
        {"a read reply with an item the program does not know", ReadReply(Item('J', "x") + Item('D', kPassword))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Masked(c.bytes), ExactlyMasked(c.bytes));
    }
}

TEST(FrameLogMask, CutOrDamagedFramesNeverShowThePassword)
{
    const Bytes reply = ReadReply(NetworkItems());
    const std::size_t password = PasswordAt(reply);
    const Bytes head(reply.begin(), reply.begin() + 6);

    Bytes cutInPassword(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(password + 3));
    Bytes promisingMore = cutInPassword;
    promisingMore[4] |= 0x08;
    Bytes lostByte = reply;   // a byte of the mount point, before the password
    lostByte.erase(lostByte.begin() + static_cast<std::ptrdiff_t>(Find(reply, Text("MNT")) + 1));
    Bytes lostLength = reply;   // the low byte of the user's length
    lostLength.erase(lostLength.begin() + static_cast<std::ptrdiff_t>(Find(reply, Text("user")) - 1));
    Bytes shortLength = reply;   // the password's length says 2
    shortLength[password - 1] = 2;
    Bytes otherTag = reply;   // the password's tag became another field's
    otherTag[password - 3] = 'd';
    Bytes noStx(reply.begin() + 1, reply.end());
    Bytes userOverruns = NetworkItems();   // the user's length runs over the password's tag, check byte right
    userOverruns[Find(userOverruns, Text("user")) - 1] = 10;
    const Bytes overrun = ReadReply(userOverruns);
    const Bytes write = NetworkWrite();
    Bytes writeCut(write.begin(), write.begin() + static_cast<std::ptrdiff_t>(PasswordAt(write) + 2));

    const struct {
        const char* name;
        Bytes bytes;
        std::vector<Bytes> kept;   // what the log line still shows
    } cases[] = {
        {"cut in its password", cutInPassword, {head, Text("user")}},
        {"cut in its password, a whole reply behind it", promisingMore + reply,
         {Text("user"), ExactlyMasked(reply)}},
        {"a byte lost before the password", lostByte, {head}},
        {"a byte of a length field lost", lostLength, {head}},
        {"the password's length garbled", shortLength, {head}},
        {"the password's tag garbled", otherTag, {head}},
        {"whole, but an item's length runs over the password's tag", overrun, {head}},
        {"its STX lost after noise", Bytes{0x7E, 0x55} + noStx, {Bytes{0x7E, 0x55}}},
        {"the network write cut in its password", writeCut, {Text("user")}},
        {"a damaged reply, then a whole one of another section",
         lostByte + ReadReply(Item('k', "QT-100")), {ReadReply(Item('k', "QT-100"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes masked = Masked(c.bytes);
        EXPECT_EQ(masked.size(), c.bytes.size());
        EXPECT_TRUE(NoPasswordLeft(masked)) << Hex(masked);
        for (const Bytes& k : c.kept) EXPECT_NE(Find(masked, k), std::string::npos) << Hex(k) << " in " << Hex(masked);
    }
}

TEST(FrameLogMask, DamagedFramesOfOtherSectionsStayReadable)
{
    const Bytes base = ReadReply(Item('k', "QT-100") + Item('l', "F1.07") + Item('n', "SN0001"));
    Bytes badCheck = base;
    badCheck[badCheck.size() - 2] ^= 0x01;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"cut short", Bytes(base.begin(), base.end() - 6)},
        {"with a bad check byte", badCheck},
        {"a read request", ReadRequest("yzABCDEF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Masked(c.bytes), c.bytes);
    }
}
