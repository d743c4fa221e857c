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

// A network write of the items, the password under 'E'; its length counts
// from STX to the last item byte.
Bytes NetworkWrite(const Bytes& items, std::uint8_t count)
{
    Bytes body = Bytes{0, 0, count} + items;
    const std::size_t length = body.size() + 2;   // STX, letter, body
    body[0] = static_cast<std::uint8_t>(length >> 8);
    body[1] = static_cast<std::uint8_t>(length);
    return Seal('W', body);
}

// The network write with every field.
Bytes NetworkWrite()
{
    return NetworkWrite(Item('y', Bytes{2}) + Item('A', "2101") + Item('B', "10.0.0.1") + Item('C', "MNT") +
                            Item('D', "user") + Item('E', kPassword) + Item('F', "apn") + Item('G', "agent"),
                        8);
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

// Damaged bytes whose password must go, and what the log line still shows.
struct HiddenCase {
    const char* name;
    Bytes bytes;
    std::vector<Bytes> kept;
};

void ExpectHiddenAndKept(const HiddenCase& c)
{
    SCOPED_TRACE(c.name);
    const Bytes masked = Masked(c.bytes);
    EXPECT_EQ(masked.size(), c.bytes.size());
    EXPECT_TRUE(NoPasswordLeft(masked)) << Hex(masked);
    for (const Bytes& k : c.kept) EXPECT_NE(Find(masked, k), std::string::npos) << Hex(k) << " in " << Hex(masked);
}

// The mask's noted passwords are the process's: every case starts without.
class FrameLogMask : public ::testing::Test {
protected:
    void SetUp() override { ForgetLogSecrets(); }
    void TearDown() override { ForgetLogSecrets(); }
};

} // namespace

TEST_F(FrameLogMask, WholeFramesLoseExactlyTheirPassword)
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

TEST_F(FrameLogMask, CutOrDamagedFramesNeverShowThePassword)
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

    const HiddenCase cases[] = {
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
    for (const HiddenCase& c : cases) ExpectHiddenAndKept(c);
}

TEST_F(FrameLogMask, DamagedFramesOfOtherSectionsStayReadable)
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
        {"the call sign cut short, its head lost",
         Bytes(4, 0) + Item('G', "CALL 1") + Item('H', Bytes{15}) + Bytes{0x5A}},
        {"the echo of a current-channel write that lost its STX",
         Bytes{'W', 0x00, 0x0A, 0x02} + Item('g', Bytes{4}) + Item('u', Bytes{0x00, 0x03}) + Bytes{0x7B, 0x03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Masked(c.bytes), c.bytes);
    }
}

TEST_F(FrameLogMask, NetworkItemsWithoutTheirFramesHeadNeverShowThePassword)
{
    // What the line and the recogniser leave of a network write or reply:
    // its head lost, damaged or cut away, the rest logged on its own.
    const Bytes write = NetworkWrite(Item('y', Bytes{0}) + Item('E', kPassword), 2);
    const Bytes cutAck{0x02, 'A', 'a'};
    Bytes addedAfterCount = write;
    addedAfterCount.insert(addedAfterCount.begin() + 5, 0x11);
    const Bytes reply = ReadReply(NetworkItems());
    Bytes lostAfterHead = reply;
    lostAfterHead.erase(lostAfterHead.begin() + 4);
    const std::size_t port = Find(reply, Item('z', "2101"));
    const Bytes noY = Item('D', "user") + Item('E', kPassword) + Item('F', "apn") + Bytes{0x5A, 0x03};

    const HiddenCase cases[] = {
        {"the echo of a network write that lost its STX, a cut acknowledgement behind it",
         Bytes(write.begin() + 1, write.end()) + cutAck, {Bytes(write.begin() + 1, write.begin() + 5) + Item('y', Bytes{0})}},
        {"what the recogniser leaves of that echo: from its first item on",
         Bytes(write.begin() + 5, write.end()) + cutAck, {Item('y', Bytes{0})}},
        {"a network write with a byte added after its count", addedAfterCount + WriteAck(), {WriteAck()}},
        {"a network reply that lost the byte after its head", lostAfterHead, {Bytes(reply.begin(), reply.begin() + 4)}},
        {"what is left of that reply when its head went: from its port on",
         Bytes(lostAfterHead.begin() + static_cast<std::ptrdiff_t>(port - 1), lostAfterHead.end()) + cutAck,
         {Item('z', "2101") + Item('A', "10.0.0.1")}},
        {"network items that lost the server type", noY, {}},
        {"network items, then a whole reply of another section",
         Bytes(write.begin() + 5, write.end()) + ReadReply(Item('k', "QT-100")), {ReadReply(Item('k', "QT-100"))}},
    };
    for (const HiddenCase& c : cases) ExpectHiddenAndKept(c);
}

TEST_F(FrameLogMask, KnownPasswordsAreHiddenWhateverSurroundsThem)
{
    // Bytes that show no frame at all: only knowing the password hides it.
    const Bytes noise{0x55, 0x13};
    const Bytes tail = Text(kPassword.substr(2));   // its last four bytes
    const Bytes three = Text(kPassword.substr(0, 3));
    const struct {
        const char* name;
        Bytes bytes;
        Bytes masked;
    } cases[] = {
        {"alone between noise", noise + Text(kPassword) + noise, noise + Text("******") + noise},
        {"four of its bytes at the start of a run", tail + Bytes{0x5A, 0x03}, Text("****") + Bytes{0x5A, 0x03}},
        {"twice, one copy cut", Text(kPassword) + noise + tail, Text("******") + noise + Text("****")},
        // Fewer than four in a row are too common to hide everywhere.
        {"three of its bytes", three + noise, three + noise},
    };
    for (const LogSecret kind : {LogSecret::Held, LogSecret::Sent, LogSecret::Read}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ForgetLogSecrets();
        NoteLogSecret(kind, kPassword);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Masked(c.bytes), c.masked) << Hex(Masked(c.bytes));
        }
    }

    // Each kind keeps its last password; the kinds do not replace each other.
    ForgetLogSecrets();
    NoteLogSecret(LogSecret::Sent, kPassword);
    NoteLogSecret(LogSecret::Held, "abcd1234");
    NoteLogSecret(LogSecret::Sent, "zz99!!zz");
    NoteLogSecret(LogSecret::Read, "    ");   // an empty field travels as a blank: no secret
    const Bytes mixed = Text(kPassword) + noise + Text("abcd1234") + noise + Text("zz99!!zz") + Text("    ");
    EXPECT_EQ(Masked(mixed), Text(kPassword) + noise + Text("********") + noise + Text("********") + Text("    "));
}

TEST_F(FrameLogMask, APasswordTooShortForARunIsHiddenInsideDamagedNetworkFrames)
{
    const std::string shortPassword = "q#Z";
    NoteLogSecret(LogSecret::Held, shortPassword);
    // The mount point holds the password's bytes: where the frame is
    // damaged, they may be the password moved out of its item.
    const Bytes items = Item('y', Bytes{0}) + Item('C', "Mq#Z") + Item('E', shortPassword);
    const Bytes write = NetworkWrite(items, 3);
    const Bytes reply = ReadReply(Item('y', Bytes{2}) + Item('C', "q#Z1") + Item('D', shortPassword));
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t shown;   // how often the password's bytes still show
    } cases[] = {
        {"the echo of the write without its STX", Bytes(write.begin() + 1, write.end()), 0},
        {"a reply that lost the byte after its head", Bytes(reply.begin(), reply.begin() + 4) +
                                                          Bytes(reply.begin() + 5, reply.end()), 0},
        // A whole frame is as the radio sent it: its password's item alone.
        {"a whole reply", reply, 1},
        {"noise", Bytes{0x55} + Text(shortPassword) + Bytes{0x13}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes masked = Masked(c.bytes);
        std::size_t shown = 0;
        for (auto at = masked.begin(); (at = std::search(at, masked.end(), shortPassword.begin(), shortPassword.end())) !=
                                       masked.end();
             ++at)
            ++shown;
        EXPECT_EQ(shown, c.shown) << Hex(masked);
    }
}

TEST_F(FrameLogMask, WholeFramesTeachTheMaskTheirPassword)
{
    const std::string other = "Ot#77her";
    Bytes lostByte = ReadReply(NetworkItems(other));
    lostByte.erase(lostByte.begin() + 10);
    const struct {
        const char* name;
        Bytes frame;
        std::string learnt;   // empty: nothing
    } cases[] = {
        {"the network write", NetworkWrite(), kPassword},
        {"a network reply", ReadReply(NetworkItems(other)), other},
        {"a reply whose password is its only item", ReadReply(Item('D', other)), other},
        {"a network reply that lost a byte", lostByte, ""},
        {"a reply of another section", ReadReply(Item('k', other)), ""},
        {"a read request", ReadRequest("yzABCDEF"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetLogSecrets();
        NoteFrameSecret(c.frame.data(), c.frame.size());
        for (const std::string& probe : {kPassword, other}) {
            const Bytes bare = Bytes{0x55} + Text(probe) + Bytes{0x13};
            EXPECT_EQ(Masked(bare) != bare, probe == c.learnt) << probe;
        }
    }
}

TEST_F(FrameLogMask, BytesBehindADroppedPieceShowOnlyWhatAFrameHeadPlaces)
{
    // The receive side dropped the first bytes without a log line (a piece
    // with no head, noise, a frame taken for the log before); the bytes that
    // followed them go to a log line now.
    const Bytes reply = ReadReply(NetworkItems());
    const std::size_t password = PasswordAt(reply);
    const std::size_t tag = password - 3;
    const Bytes noStx(reply.begin() + 1, reply.end());
    const auto piece = [](const Bytes& b, std::size_t from, std::size_t to) {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const auto stars = [](std::size_t n) { return Bytes(n, '*'); };
    const Bytes base = ReadReply(Item('k', "QT-100") + Item('l', "F1.07") + Item('n', "SN0001"));
    const Bytes taken = ReadReply(Item('y', Bytes{2}) + Item('D', kPassword) + Item('n', "SN0001"));
    const Bytes cutAck{0x02, 'A', 'a'};
    const Bytes check{0x5A, 0x03};   // a check byte and ETX

    const struct {
        const char* name;
        Bytes dropped;
        Bytes bytes;
        Bytes shown;
    } cases[] = {
        // A network reply that lost its STX, the next frame's STX behind it.
        {"the reply's first piece ended right after the password's tag and length", piece(reply, 1, password),
         piece(reply, password, reply.size()) + Bytes{0x02}, stars(reply.size() - password + 1)},
        {"the first piece ended inside the password", piece(reply, 1, password + 2),
         piece(reply, password + 2, reply.size()) + Bytes{0x02}, stars(reply.size() - password - 1)},
        {"the first piece ended right before the password's tag", piece(reply, 1, tag),
         piece(reply, tag, reply.size()), piece(reply, tag, password) + stars(reply.size() - password)},
        {"the dropped piece shows no head, only the password's tag and length", Bytes{0x55, 'D', 0x00, 0x06},
         Text(kPassword) + check + Bytes{0x02}, stars(kPassword.size() + 2) + Bytes{0x02}},
        {"noise was dropped", Bytes{0x55, 0x13}, Text(kPassword) + check + cutAck,
         stars(kPassword.size() + 2) + cutAck},
        {"noise behind dropped noise", Bytes{0x55}, Bytes{0x13, 0x7E} + cutAck, stars(2) + cutAck},
        // What a head says is something else stays.
        {"a reply of another section that lost its STX, in two pieces", piece(base, 1, 9),
         piece(base, 9, base.size()) + Bytes{0x02}, piece(base, 9, base.size()) + Bytes{0x02}},
        {"a cut frame behind dropped noise", Bytes{0x55}, piece(base, 0, 15), piece(base, 0, 15)},
        {"the rest of a reply whose beginning was taken for the log: whole on the line", piece(taken, 0, PasswordAt(taken)),
         piece(taken, PasswordAt(taken), taken.size()), ExactlyMasked(piece(taken, PasswordAt(taken), taken.size()))},
        {"nothing dropped", {}, Bytes{0x55} + Text(kPassword) + cutAck, Bytes{0x55} + Text(kPassword) + cutAck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        MaskAfterDroppedForLog(c.dropped, bytes);
        EXPECT_EQ(bytes, c.shown) << Hex(bytes);
    }
    // Behind a head, a known password is hidden as anywhere else.
    NoteLogSecret(LogSecret::Held, kPassword);
    Bytes known = cutAck + Text(kPassword);
    MaskAfterDroppedForLog(Bytes{0x55}, known);
    EXPECT_EQ(known, cutAck + stars(kPassword.size()));
}

namespace {

const std::string kLastPassword = "qjXtZQbu";

// Bytes of the password that show in `bytes`.
std::size_t PasswordBytesIn(const Bytes& bytes)
{
    return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
        return kLastPassword.find(static_cast<char>(b)) != std::string::npos;
    }));
}

Bytes InsertedAt(Bytes bytes, std::size_t at, const Bytes& what)
{
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
    return bytes;
}

// Network frames whose password is the last item and whose check byte is an
// end byte (the user's value is chosen so); no other byte of them is one of
// the password's.
Bytes EndByteCheckedReply()
{
    return ReadReply(Item('y', Bytes{2}) + Item('z', "2101") + Item('A', "10.0.0.1") + Item('B', "MNT") +
                     Item('C', "opw9") + Item('D', kLastPassword));
}
Bytes EndByteCheckedWrite()
{
    return NetworkWrite(Item('y', Bytes{2}) + Item('A', "2101") + Item('B', "10.0.0.1") + Item('C', "MNT") +
                            Item('D', "oAF9") + Item('E', kLastPassword),
                        6);
}

} // namespace

TEST_F(FrameLogMask, AFrameTheLineEndedInsideItsPasswordShowsNoneOfIt)
{
    // An end byte added in front of the password's item or inside it moves
    // the frame's end onto the old check byte: the frame still sums to zero,
    // and its check byte is the password's last byte.
    const Bytes reply = EndByteCheckedReply();
    const Bytes write = EndByteCheckedWrite();
    ASSERT_EQ(reply[reply.size() - 2], 0x03);
    ASSERT_EQ(write[write.size() - 2], 0x03);
    const std::size_t tag = Find(reply, Item('D', kLastPassword));
    const std::size_t writeTag = Find(write, Item('E', kLastPassword));

    // Cut in the middle of the password: an empty item the line made up in
    // front of the password's and an end byte after its sixth byte, the made
    // up tag such that the frame sums to zero there.
    Bytes midway = InsertedAt(InsertedAt(reply, tag + 9, Bytes{0x03}), tag, Bytes{0x00, 0x00, 0x00});
    midway[tag] = CheckByte(midway.data() + 1, reply.size() - 2);

    const struct {
        const char* name;
        Bytes line;   // the frame as the receive side cuts it, then the rest of the line
        std::size_t frame;
    } cases[] = {
        {"an end byte added in front of the password's item", InsertedAt(reply, tag, Bytes{0x03}), reply.size()},
        {"an end byte added inside the password", InsertedAt(reply, tag + 7, Bytes{0x03}), reply.size()},
        {"an end byte added in front of the first item", InsertedAt(reply, 6, Bytes{0x03}), reply.size()},
        {"the frame ends in the middle of the password, its rest behind it", midway, reply.size()},
        {"the echo of the network write, an end byte added in front of the password's item",
         InsertedAt(write, writeTag, Bytes{0x03}), write.size()},
    };
    const Bytes next = ReadReply(Item('k', "M-100"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame(c.line.begin(), c.line.begin() + static_cast<std::ptrdiff_t>(c.frame));
        const Bytes rest(c.line.begin() + static_cast<std::ptrdiff_t>(c.frame), c.line.end());
        ASSERT_TRUE(IsSealed(frame));
        ASSERT_GT(PasswordBytesIn(frame), 0u);

        // The frame alone, as its own log line shows it.
        const Bytes alone = Masked(frame);
        EXPECT_EQ(PasswordBytesIn(alone), 0u) << Hex(alone);
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 4, alone.begin())) << "its head shows";
        // In one run with its rest and the next frame, and its rest and the
        // next frame behind it as the receive side hands them over.
        const Bytes run = Masked(c.line + next);
        EXPECT_EQ(PasswordBytesIn(Bytes(run.begin(), run.end() - static_cast<std::ptrdiff_t>(next.size()))), 0u)
            << Hex(run);
        EXPECT_EQ(Bytes(run.end() - static_cast<std::ptrdiff_t>(next.size()), run.end()), next);
        Bytes behind = rest + next;
        MaskAfterDroppedForLog(frame, behind);
        EXPECT_EQ(behind, Bytes(rest.size(), '*') + next) << Hex(behind);
        EXPECT_TRUE(PasswordMayRunPastFrame(frame));
    }

    // The frames as sent show their check byte and ETX, and lose only the
    // password's value.
    for (const Bytes& clean : {reply, write}) {
        Bytes expected = clean;
        const std::size_t value = Find(clean, Text(kLastPassword));
        std::fill(expected.begin() + static_cast<std::ptrdiff_t>(value),
                  expected.begin() + static_cast<std::ptrdiff_t>(value + kLastPassword.size()), '*');
        EXPECT_EQ(Masked(clean), expected) << Hex(Masked(clean));
        EXPECT_FALSE(PasswordMayRunPastFrame(clean));
    }
}

TEST_F(FrameLogMask, AFrameThatMayHaveBeenCutInsideItsPasswordTeachesNothing)
{
    // An end byte added inside the password: the items fill the frame the
    // receive side cuts, the value holding the end byte and not the last byte.
    const Bytes reply = EndByteCheckedReply();
    const Bytes line = InsertedAt(reply, Find(reply, Text(kLastPassword)) + 4, Bytes{0x03});
    const Bytes frame(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(reply.size()));
    ASSERT_TRUE(IsSealed(frame));

    NoteFrameSecret(reply.data(), reply.size());
    NoteFrameSecret(frame.data(), frame.size());
    const Bytes bare = Bytes{0x55} + Text(kLastPassword) + Bytes{0x13};
    EXPECT_EQ(Masked(bare), Bytes{0x55} + Text("********") + Bytes{0x13}) << "the password learnt before stays";
}
