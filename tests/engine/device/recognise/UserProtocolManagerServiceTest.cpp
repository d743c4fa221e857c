/*
 * Tests for two serial-link frame recognisers. UserProtocolManagerService cuts byte frames opened
 * by 0x02 and closed by 0x03, and User4720KProtocolManagerService cuts text lines ended by CR LF.
 * The Feeder template owns a prototype ProtocolManagerService and a recogniser built from it. It
 * feeds bytes with FillCache and cuts frames with RevHatchor until the cache stops moving,
 * discarding a full cache. Requests are queued through Pend: a cut frame that is the pending
 * request answers it, and any other frame is kept and counted as stray. The tests cover split and
 * ring-wrapped input, noise, bad check bytes, password masking in logs and hand-overs, head
 * patterns, text answers and the placement-new creators.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/serial/Log.h"
#include "device/link/FrameLogMask.h"
#include "device/recognise/UserProtocolManagerService.h"
#include "device/text4720k/TextCommand.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "tools/simradio/lib/ByteFrames.h"

using namespace simframe;

namespace {

_serialagreementcluster ByteLink()
{
    // Byte link: head 0x02 and tail 0x03, one byte each.
    _serialagreementcluster a;
    a.SetHead("\x02", 1);
    a.SetTail("\x03", 1);
    return a;
}

_serialagreementcluster TextLink()
{
    // Text link: the head's length is 0, so only the CR LF tail ends a frame.
    _serialagreementcluster a;
    a.SetHead("\n", 0);
    a.SetTail("\r\n", 2);
    return a;
}

// A byte-frame request's attributes: the reply is matched by four bytes.
_serialagreementcluster Expect(const Bytes& four)
{
    // The same four bytes serve as head and tail. The 3000 ms time-out is part of the attributes
    // TakeUnfinishedAnswer is given.
    _serialagreementcluster a;
    a.Reset(0);
    a.timeoutMs = 3000;
    a.SetHead(reinterpret_cast<const char*>(four.data()), 4);
    a.SetTail(reinterpret_cast<const char*>(four.data()), 4);
    return a;
}

// A text command's attributes: the answer's head and the line end.
_serialagreementcluster ExpectText(const char* head, int headLength)
{
    // A head length of 0 is used with patterns that start with '*'. PatternMatch shows such a text
    // matches nothing unless it starts with '*'.
    _serialagreementcluster a;
    a.Reset(0);
    a.timeoutMs = 1000;
    a.SetHead(head, headLength);
    a.SetTail("\r\n", 2);
    return a;
}

// The four leading bytes the tests wait for: kReadHead for a read reply, kAckHead for a write
// acknowledgement.
const Bytes kReadHead{0x02, 'R', 0x01, 'z'};
const Bytes kAckHead{0x02, 'A', 'a', 0x5E};

// Joins the parts in the given order.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies the string's bytes without a terminating NUL.
Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A recogniser driven the way the link's receive thread drives it: fill the
// cache, then cut frames until nothing more comes out.
template <typename Recogniser>
class Feeder {
public:
    // prototype_ is declared before recogniser_, so it is built first and the recogniser is built
    // from a finished prototype.
    explicit Feeder(const _serialagreementcluster& link) : prototype_(nullptr, &link), recogniser_(prototype_) {}

    void Feed(const Bytes& bytes)
    {
        // FillCache reports how many bytes it took. The loop keeps refilling from that offset
        // until every byte is in.
        std::size_t done = 0;
        while (done < bytes.size()) {
            done += static_cast<std::size_t>(
                recogniser_.FillCache(bytes.data() + done, static_cast<int>(bytes.size() - done)));
            Drain();
            // A cache left full after draining holds nothing that can become a frame. Discarding
            // it lets the next FillCache take bytes; without it, a FillCache that took nothing
            // would loop forever.
            if (recogniser_.CacheRoom() == 0) recogniser_.DiscardCache();
        }
    }
    // Each byte is a read of its own, so every split point inside a frame is exercised.
    void FeedByteByByte(const Bytes& bytes)
    {
        for (std::uint8_t b : bytes) Feed(Bytes{b});
    }
    void Drain()
    {
        // Keeps cutting while bytes remain. A call that moved neither index is waiting for more
        // bytes and ends the loop.
        while (!recogniser_.IsEmptyCache()) {
            const int r = recogniser_.ReadIndex();
            const int w = recogniser_.WriteIndex();
            if (protocol* f = recogniser_.RevHatchor(0)) Keep(f);
            if (r == recogniser_.ReadIndex() && w == recogniser_.WriteIndex()) break;
        }
    }
    // A pending request, owned here, as a submit queues it.
    protocol* Pend(const _serialagreementcluster& attributes)
    {
        // pending_ owns the request, and only its raw pointer goes into the recogniser's queue. It
        // stays alive until the Feeder is destroyed.
        pending_.push_back(std::make_unique<protocol>(0));
        pending_.back()->SetAttribute(&attributes);
        recogniser_.PendingRequests().pushBack(pending_.back().get());
        return pending_.back().get();
    }
    void Keep(protocol* f)
    {
        // Every frame is recorded in order. A pending request is already owned by pending_ and is
        // not counted.
        frames_.push_back(f);
        for (auto& p : pending_) {
            if (p.get() == f) return;
        }
        // Any other frame comes from the recogniser, so fresh_ takes ownership and deletes it with
        // the Feeder.
        fresh_.emplace_back(f);
        // As the link counts a frame that no request took.
        recogniser_.CountStrayFrame(*f);
    }
    std::vector<Bytes> Frames() const
    {
        std::vector<Bytes> out;
        // Copies getLength() bytes of each frame, in the order they were cut.
        for (protocol* f : frames_) out.emplace_back(f->getData(), f->getData() + f->getLength());
        return out;
    }
    const std::vector<protocol*>& FramePointers() const { return frames_; }
    Recogniser& R() { return recogniser_; }

private:
    ProtocolManagerService prototype_;
    Recogniser recogniser_;
    std::vector<std::unique_ptr<protocol>> pending_;
    std::vector<std::unique_ptr<protocol>> fresh_;
    // Non-owning pointers in cut order, including answered requests.
    std::vector<protocol*> frames_;
};

using ByteFeeder = Feeder<UserProtocolManagerService>;
using TextFeeder = Feeder<User4720KProtocolManagerService>;

// Captures the log lines while a test runs, in a program folder of its own.
class FolderLogCapture : public LogCapture {
    // Gives each capture its own program folder while it runs.
    TempHome home_;
};

} // namespace

// Three reply kinds each arrive whole, one byte a read, and in two halves. In every mode the reply
// must be the pending request itself, complete, with the cache and the queue empty.
TEST(ByteFrameRecogniser, CutsEachKindOfReplyHoweverItsBytesArrive)
{
    const Bytes readReply = ReadReply(Concat({Item('k', "SIMRADIO"), Item('g', Bytes{3})}));
    const Bytes handshakeAck = Seal('A', Bytes{'a', 'M', 'a'});
    struct Case {
        const char* name;
        Bytes frame;
        Bytes expected;
    } cases[] = {
        {"read reply", readReply, kReadHead},
        {"write acknowledgement", WriteAck(), kAckHead},
        {"handshake acknowledgement", handshakeAck, Bytes{0x02, 'A', 'a', 'M'}},
    };
    enum Mode { kWhole, kByteByByte, kTwoHalves };
    for (const Case& c : cases) {
        for (Mode mode : {kWhole, kByteByByte, kTwoHalves}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            FolderLogCapture log;
            ByteFeeder feeder(ByteLink());
            protocol* request = feeder.Pend(Expect(c.expected));
            if (mode == kWhole) feeder.Feed(c.frame);
            if (mode == kByteByByte) feeder.FeedByteByByte(c.frame);
            if (mode == kTwoHalves) {
                // For an odd size, the second half gets the extra byte.
                const auto half = static_cast<std::ptrdiff_t>(c.frame.size() / 2);
                feeder.Feed(Bytes(c.frame.begin(), c.frame.begin() + half));
                feeder.Feed(Bytes(c.frame.begin() + half, c.frame.end()));
            }
            ASSERT_EQ(feeder.FramePointers().size(), 1u);
            EXPECT_EQ(feeder.FramePointers()[0], request) << "the reply is the pending request itself";
            EXPECT_EQ(request->getFrameState(), protocol::kComplete);
            EXPECT_EQ(feeder.Frames()[0], c.frame);
            EXPECT_TRUE(feeder.R().IsEmptyCache());
            EXPECT_TRUE(feeder.R().PendingRequests().empty());
        }
    }
}

TEST(ByteFrameRecogniser, SeveralFramesInOneReadComeOutInOrderWithoutTheNoiseBeforeThem)
{
    const Bytes reply = ReadReply(Item('h', Bytes{1}));
    const Bytes handshakeAck = Seal('A', Bytes{'c', 'M', 'a'});
    ByteFeeder feeder(ByteLink());
    // The two bytes in front hold no 0x02 head and are dropped. No request is pending, so all
    // three frames come out as stray frames.
    feeder.Feed(Concat({Bytes{0x55, 0xAA}, WriteAck(), reply, handshakeAck}));
    EXPECT_EQ(feeder.Frames(), (std::vector<Bytes>{WriteAck(), reply, handshakeAck}));
    EXPECT_TRUE(feeder.R().IsEmptyCache());
}

TEST(ByteFrameRecogniser, ReadsAFrameAcrossTheEndOfTheRing)
{
    // The first frame leaves the next one to start at ring byte 4093, so its
    // type letter and its length bytes straddle the ring's end.
    const Bytes first = ReadReply(Item('k', Bytes(4082, 'x')));
    // Asserts the size the ring-position reasoning in the comment above depends on.
    ASSERT_EQ(first.size(), 4093u);
    const Bytes second = ReadReply(Concat({Item('k', "WRAP"), Item('g', Bytes{7})}));
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "in one piece");
        FolderLogCapture log;
        ByteFeeder feeder(ByteLink());
        feeder.Feed(first);
        if (byteByByte) feeder.FeedByteByByte(second);
        else feeder.Feed(second);
        EXPECT_EQ(feeder.Frames(), (std::vector<Bytes>{first, second}));
        EXPECT_TRUE(feeder.R().IsEmptyCache());
    }
}

TEST(ByteFrameRecogniser, WaitsForTheTypeLetterAndTheLengthBeforeDeciding)
{
    const Bytes reply = ReadReply(Item('g', Bytes{2}));
    // For each prefix up to five bytes, nothing is cut or dropped. All prefix bytes stay cached
    // until the rest arrives.
    for (std::size_t prefix : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("prefix " + std::to_string(prefix));
        FolderLogCapture log;
        ByteFeeder feeder(ByteLink());
        feeder.Feed(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(prefix)));
        EXPECT_TRUE(feeder.Frames().empty());
        EXPECT_EQ(feeder.R().CachedBytes(), static_cast<int>(prefix)) << "nothing decided on bytes still to come";
        feeder.Feed(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(prefix), reply.end()));
        EXPECT_EQ(feeder.Frames(), std::vector<Bytes>{reply});
    }
}

TEST(ByteFrameRecogniser, DiscardsTheCacheForWhatCanNeverBecomeAFrame)
{
    // Each case must leave the cache empty. A write acknowledgement fed afterwards must still come
    // out, showing reception recovers.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"no head at all", Of("hello")},
        {"a type other than A or R", Bytes{0x02, 'X', 0x01, 0x02, 0x03}},
        {"a read reply too long for the cache", Bytes{0x02, 'R', 0x01, 'z', 0xFF, 0xFF, 0x00}},
        {"an acknowledgement without an acceptable end after 8 bytes",
         Bytes{0x02, 'A', 0x01, 0x03, 0x04, 0x05, 0x06, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteFeeder feeder(ByteLink());
        feeder.Feed(c.bytes);
        EXPECT_TRUE(feeder.Frames().empty());
        EXPECT_TRUE(feeder.R().IsEmptyCache());
        feeder.Feed(WriteAck());
        EXPECT_EQ(feeder.Frames(), std::vector<Bytes>{WriteAck()}) << "reception goes on afterwards";
    }
}

TEST(ByteFrameRecogniser, AnEndByteInsideAReadReplyDoesNotCutIt)
{
    // Pick the byte before an inner 0x03 so that the sum up to it is 0: only
    // the length test can refuse that end.
    Bytes body{0x01, 'z', 0x00, 0x06, 'k', 0x00, 0x03};
    // The sum starts with the type letter 'R' and adds each body byte, the 0x03 at its end
    // included.
    unsigned sum = 'R';
    for (std::uint8_t b : body) sum += b;
    // The byte is the negated low byte of the sum, so the sum through it is 0 mod 256. For a low
    // byte of 0x37 it is 0xC9, since 0x37 + 0xC9 = 0x100.
    const Bytes value{static_cast<std::uint8_t>(-static_cast<int>(sum & 0xFF)), 0x03, 'y'};
    body.insert(body.end(), value.begin(), value.end());
    const Bytes reply = Seal('R', body);
    FolderLogCapture log;
    ByteFeeder feeder(ByteLink());
    feeder.Feed(reply);
    // The reply comes out whole, as one frame, despite the inner 0x03 where the sum is zero.
    EXPECT_EQ(feeder.Frames(), std::vector<Bytes>{reply});
}

TEST(ByteFrameRecogniser, AReadReplyWithABadCheckByteCostsOnlyItselfNotTheAnswerAfterIt)
{
    const Bytes good = ReadReply(Item('g', Bytes{4}));
    Bytes bad = good;
    // Flips one bit of the byte in front of the 0x03 end byte, which the test name calls the check
    // byte.
    bad[bad.size() - 2] ^= 0x10;
    for (bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "in one piece");
        FolderLogCapture log;
        ByteFeeder feeder(ByteLink());
        protocol* request = feeder.Pend(Expect(kReadHead));
        if (byteByByte) feeder.FeedByteByByte(Concat({bad, good}));
        else feeder.Feed(Concat({bad, good}));
        // The damaged reply gives no frame at all. The request is answered by the good reply
        // behind it.
        ASSERT_EQ(feeder.FramePointers().size(), 1u);
        EXPECT_EQ(feeder.FramePointers()[0], request);
        EXPECT_EQ(feeder.Frames()[0], good);
    }
}

TEST(ByteFrameRecogniser, DamagedBytesInFrontOfAReplyCostOnlyThemselves)
{
    Bytes badAck = Seal('A', Bytes{'a', 'M', 'a'});
    badAck[badAck.size() - 2] ^= 0x01;
    Bytes badWriteAck = WriteAck();
    badWriteAck[3] ^= 0x40;
    const Bytes good = Seal('A', Bytes{'a', 'M', 'a'});
    struct Case {
        const char* name;
        Bytes damaged;
    } cases[] = {
        {"a handshake acknowledgement with a bad check byte", badAck},
        {"a write acknowledgement with a bad check byte", badWriteAck},
        {"a head byte followed by no frame type", Bytes{0x02, 'X', 0x41}},
        {"a head byte in noise with a read type and a length no frame has", Bytes{0x02, 'R', 0x01, 'z', 0xFF, 0xF0}},
    };
    for (const Case& c : cases) {
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", in one piece"));
            FolderLogCapture log;
            ByteFeeder feeder(ByteLink());
            protocol* request = feeder.Pend(Expect(Bytes{0x02, 'A', 'a', 'M'}));
            if (byteByByte) feeder.FeedByteByByte(Concat({c.damaged, good}));
            else feeder.Feed(Concat({c.damaged, good}));
            // Damaged bytes may come out as stray frames first, so only the last frame must be the
            // request.
            const auto frames = feeder.FramePointers();
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(frames.back(), request) << "the good reply behind the damaged bytes answers";
            EXPECT_EQ(feeder.Frames().back(), good);
            EXPECT_TRUE(feeder.R().IsEmptyCache());
        }
    }
}

TEST(ByteFrameRecogniser, TakeUnfinishedEmptiesTheCacheAndAnswersWhatItHeld)
{
    const Bytes reply = ReadReply(Item('g', Bytes{2}));
    ByteFeeder feeder(ByteLink());
    // Seven bytes of a reply that is not yet complete.
    feeder.Feed(Bytes(reply.begin(), reply.begin() + 7));
    // TakeUnfinished hands over what the cache held and empties it. A second call has nothing to
    // give.
    EXPECT_EQ(feeder.R().TakeUnfinished(), Bytes(reply.begin(), reply.begin() + 7));
    EXPECT_TRUE(feeder.R().IsEmptyCache());
    EXPECT_TRUE(feeder.R().TakeUnfinished().empty());
    // The whole reply fed afterwards is cut normally.
    feeder.Feed(reply);
    EXPECT_EQ(feeder.Frames(), std::vector<Bytes>{reply}) << "the next frame is cut as usual";
}

TEST(ByteFrameRecogniser, TheRestOfANetworkReplyWhoseHeadWasDroppedComesWithoutThePassword)
{
    // A network reply that lost its STX arrives in two reads. The first piece
    // holds no head and goes without a log line; the second waits in the cache
    // behind it with the STX of the next frame, until the request's time runs
    // out or the next request goes out, and the link logs what it is handed.
    const std::string password = "qjXtZQ";
    const Bytes reply = ReadReply(Concat({Item('y', Bytes{2}), Item('z', "2101"), Item('C', "user"),
                                          Item('D', password), Item('E', "apn")}));
    const Bytes item = Item('D', password);
    // `tag` is the offset of the password's item. The cases cut at tag + 3, past the tag byte and
    // two length bytes, at tag + 5 inside the password, at the tag itself, and at 4, right after
    // the four head bytes.
    const auto tag = static_cast<std::size_t>(std::search(reply.begin(), reply.end(), item.begin(), item.end()) -
                                              reply.begin());
    const struct {
        const char* name;
        std::size_t cut;   // where the second piece begins
    } cases[] = {
        {"right after the password's tag and length", tag + 3},
        {"inside the password", tag + 5},
        {"right before the password's tag", tag},
        {"right after the head", 4},
    };
    for (const auto& c : cases) {
        for (bool atTimeOut : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (atTimeOut ? ", at the time-out" : ", before the next request"));
            FolderLogCapture log;
            ByteFeeder feeder(ByteLink());
            // The first piece starts at reply[1], so it lacks the reply's 0x02.
            feeder.Feed(Bytes(reply.begin() + 1, reply.begin() + static_cast<std::ptrdiff_t>(c.cut)));
            ASSERT_TRUE(feeder.R().IsEmptyCache()) << "the piece without a head is dropped";
            // The second piece ends with a 0x02 that opens a next frame, so the cache holds an
            // unfinished frame.
            feeder.Feed(Concat({Bytes(reply.begin() + static_cast<std::ptrdiff_t>(c.cut), reply.end()), Bytes{0x02}}));
            Bytes taken;
            // At the time-out the held bytes are not the awaited answer, so the call returns false
            // but still fills `taken`.
            if (atTimeOut) EXPECT_FALSE(feeder.R().TakeUnfinishedAnswer(Expect(kReadHead), taken));
            else taken = feeder.R().TakeUnfinished();
            EXPECT_FALSE(taken.empty());
            // Checks every two-byte window of the password. Not even a pair of adjacent password
            // bytes may reach `taken`.
            for (std::size_t i = 0; i + 1 < password.size(); ++i) {
                const Bytes pair = Of(password.substr(i, 2));
                EXPECT_EQ(std::search(taken.begin(), taken.end(), pair.begin(), pair.end()), taken.end()) << Hex(taken);
            }
            EXPECT_TRUE(feeder.R().IsEmptyCache());
        }
    }
}

TEST(ByteFrameRecogniser, BytesAreHandedOverMaskedOnlyBehindWhatItDropped)
{
    const Bytes base = ReadReply(Concat({Item('k', "QT-100"), Item('n', "SN0001")}));
    Bytes refused = base;
    // Flips one bit of the byte before the end byte, so `refused` is a frame the recogniser
    // refuses.
    refused[refused.size() - 2] ^= 0x01;
    const Bytes secret = Of("qjXtZQ");
    const Bytes reply = ReadReply(Concat({Item('C', "user"), Item('D', secret), Item('E', "apn")}));
    const auto password = std::search(reply.begin(), reply.end(), secret.begin(), secret.end()) - reply.begin();
    // 0x7E then a new 0x02 head, fed after what was dropped.
    const Bytes noise{0x7E, 0x02};
    const struct {
        const char* name;
        Bytes first;   // fed, and taken for the log when `taken` says so
        bool taken;
        Bytes then;    // fed after it, then handed over
        Bytes shown;
    } cases[] = {
        {"nothing dropped: as the bytes came", {}, false, Concat({Bytes{0x55}, Of("qjXtZQ"), Bytes{0x02}}),
         Concat({Bytes{0x55}, Of("qjXtZQ"), Bytes{0x02}})},
        {"behind dropped noise, noise is hidden", Bytes{0x55, 0x13}, false, noise, Bytes{'*', 0x02}},
        {"behind a refused frame", refused, false, noise, Bytes{'*', 0x02}},
        {"behind bytes taken for the log", Bytes{0x02, 'R', 0x01}, true, noise, Bytes{'*', 0x02}},
        {"a whole frame ends what a drop hides", Bytes{0x55, 0x13}, false, Concat({WriteAck(), noise}), noise},
        {"a frame's head says what follows it", Bytes{0x55}, false, Bytes(base.begin(), base.end() - 3),
         Bytes(base.begin(), base.end() - 3)},
        {"a reply of another section that lost its STX, in two pieces", Bytes(base.begin() + 1, base.begin() + 9),
         false, Concat({Bytes(base.begin() + 9, base.end()), Bytes{0x02}}),
         Concat({Bytes(base.begin() + 9, base.end()), Bytes{0x02}})},
        {"the rest of a reply taken at its password's tag and length: whole on the line",
         Bytes(reply.begin(), reply.begin() + password), true,
         Concat({Bytes(reply.begin() + password, reply.end()), Bytes{0x02}}),
         Concat({Of("******"), Bytes(reply.begin() + password + 6, reply.end()), Bytes{0x02}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderLogCapture log;
        ByteFeeder feeder(ByteLink());
        // `first` is fed and, when `taken` is set, handed over at once. Only `then`, fed after it,
        // is compared with `shown`.
        feeder.Feed(c.first);
        if (c.taken) feeder.R().TakeUnfinished();
        feeder.Feed(c.then);
        // As the `shown` column gives it: one byte behind a drop is masked as '*', the 0x02 head
        // shows as it came, and a whole frame or a frame head ends the masking. In the last case
        // the six password bytes are masked and the rest shows.
        EXPECT_EQ(feeder.R().TakeUnfinished(), c.shown);
    }
    // The awaited head is judged as it came, whatever is hidden around it.
    FolderLogCapture log;
    ByteFeeder feeder(ByteLink());
    feeder.Feed(Bytes{0x55});
    feeder.Feed(Bytes(base.begin(), base.end() - 3));
    Bytes taken;
    // After the dropped 0x55, the bytes opening with a read head are the awaited answer, so the
    // call returns true and hands them over unmasked.
    EXPECT_TRUE(feeder.R().TakeUnfinishedAnswer(Expect(kReadHead), taken));
    EXPECT_EQ(taken, Bytes(base.begin(), base.end() - 3));
}

TEST(ByteFrameRecogniser, AFrameThatAnswersNoRequestComesBackAsANewFrameFlagged2)
{
    ByteFeeder feeder(ByteLink());
    // The request waits for a handshake acknowledgement, not the write acknowledgement fed next.
    protocol* request = feeder.Pend(Expect(Bytes{0x02, 'A', 'a', 'M'}));
    feeder.Feed(WriteAck());   // not what the request waits for
    ASSERT_EQ(feeder.FramePointers().size(), 1u);
    protocol* frame = feeder.FramePointers()[0];
    EXPECT_NE(frame, request);
    // A frame that answers no request carries flag 2 and a `last` of 0.
    EXPECT_EQ(frame->GetAttribute()->flag, 2);
    EXPECT_EQ(frame->GetAttribute()->last, 0u);
    EXPECT_EQ(feeder.Frames()[0], WriteAck());
    protocol* front = nullptr;
    ASSERT_TRUE(feeder.R().PendingRequests().tryPeekFront(front));
    EXPECT_EQ(front, request) << "the request keeps waiting at the front";
    EXPECT_EQ(request->getFrameState(), protocol::kIdle);
    EXPECT_EQ(request->getLength(), 0);

    // With no request pending at all, a frame still comes out flagged 2.
    ByteFeeder idle(ByteLink());
    idle.Feed(WriteAck());
    ASSERT_EQ(idle.FramePointers().size(), 1u);
    EXPECT_EQ(idle.FramePointers()[0]->GetAttribute()->flag, 2);
}

TEST(ByteFrameRecogniser, LogsAcceptedReadRepliesInHexWithThePasswordMasked)
{
    FolderLogCapture log;
    ByteFeeder feeder(ByteLink());
    const Bytes small{0x02, 'R', 0x01, 'z', 0x00, 0x02, 'x', 'y', 0x00, 0x03};
    Bytes sealed = small;
    // The check byte is computed over the seven bytes after the 0x02 head and replaces the byte in
    // front of the end byte.
    sealed[8] = CheckByte(small.data() + 1, 7);
    feeder.Feed(sealed);
    feeder.Feed(WriteAck());
    feeder.Feed(ReadReply(Concat({Item('C', "user"), Item('D', "secret"), Item('E', "apn")})));

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u) << "acknowledgements are not logged";
    char expected[64];
    // A logged read reply shows the marker, then each byte from the type letter through the check
    // byte as two hex digits and a space. The 0x02 head and the 0x03 end byte are not shown.
    std::snprintf(expected, sizeof expected, "成功接收52 01 7A 00 02 78 79 %02X ", sealed[8]);
    EXPECT_EQ(lines[0], expected);
    // The password's bytes must not appear in hexadecimal. Its item's tag and length, followed by
    // six 0x2A bytes ('*'), must.
    EXPECT_EQ(lines[1].find("73 65 63 72 65 74"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("44 00 06 2A 2A 2A 2A 2A 2A "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("75 73 65 72"), std::string::npos) << "only the password is masked";
}

namespace {

const std::string kLastPassword = "qjXtZQbu";

// A network reply whose password is the last item and whose check byte is an
// end byte (the user's value is chosen so); no other byte of it is one of the
// password's.
Bytes EndByteCheckedReply()
{
    // Built from the simframe helpers with kLastPassword as the last item. Its check byte is 0x03,
    // which the tests below assert.
    return ReadReply(Concat({Item('y', Bytes{2}), Item('z', "2101"), Item('A', "10.0.0.1"), Item('B', "MNT"),
                             Item('C', "opw9"), Item('D', kLastPassword)}));
}

std::size_t PasswordTagIn(const Bytes& reply)
{
    // The offset of the whole item (tag, two length bytes, password). Adding 3 reaches the
    // password itself.
    const Bytes item = Item('D', kLastPassword);
    return static_cast<std::size_t>(std::search(reply.begin(), reply.end(), item.begin(), item.end()) - reply.begin());
}

// The bytes a log line shows in hexadecimal behind `marker`.
Bytes LoggedBytes(const std::string& line, const std::string& marker)
{
    Bytes bytes;
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return bytes;
    // Reads pairs of hex digits after the marker and skips spaces. A single character left at the
    // end is ignored. A missing marker gives an empty result.
    for (std::size_t i = at + marker.size(); i + 2 <= line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

std::size_t PasswordBytesIn(const Bytes& bytes)
{
    // Counts bytes equal to any character of the password. This is stricter than looking for the
    // password as a substring: one leaked byte is enough to count.
    return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
        return kLastPassword.find(static_cast<char>(b)) != std::string::npos;
    }));
}

// Feeds the bytes in two reads split at `split` (none at 0), or one byte a read.
void FeedSplit(ByteFeeder& feeder, const Bytes& bytes, std::size_t split, bool byteByByte)
{
    // With a split of 0, the first Feed gets no bytes and does nothing, so the data arrives in one
    // read.
    if (byteByByte) return feeder.FeedByteByByte(bytes);
    feeder.Feed(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split)));
    feeder.Feed(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end()));
}

} // namespace

TEST(ByteFrameRecogniser, AReplyTheLineEndedInsideItsPasswordLogsNoneOfIt)
{
    // An end byte added in front of the password's item: the reply is cut one
    // byte short, at its own check byte, where it sums to zero, and the
    // password's last byte stands where the check byte does.
    InstallFrameLogMask();
    ForgetLogSecrets();
    const Bytes reply = EndByteCheckedReply();
    ASSERT_EQ(reply[reply.size() - 2], 0x03);
    const std::size_t tag = PasswordTagIn(reply);
    Bytes line = reply;
    // Inserting before the tag shifts every later byte by one. The password then starts at tag +
    // 4, which is where the cases split.
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(tag), 0x03);
    // `cut` is the first reply.size() bytes of the line. Its last byte is the reply's own 0x03
    // check byte, taken as the end byte, and the password's last byte sits in front of it in the
    // check byte's place.
    const Bytes cut(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(reply.size()));

    const struct {
        const char* name;
        std::size_t split;
        bool byteByByte;
    } cases[] = {
        {"in one read", 0, false},
        {"split before the added end byte", tag, false},
        {"split before the password", tag + 4, false},
        {"split inside the password", tag + 8, false},
        {"split before the byte taken for the check byte", reply.size() - 2, false},
        {"split before the byte taken for the end byte", reply.size() - 1, false},
        {"split before the reply's own end byte", reply.size(), false},
        {"one byte a read", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderLogCapture log;
        ByteFeeder feeder(ByteLink());
        protocol* request = feeder.Pend(Expect(kReadHead));
        FeedSplit(feeder, line, c.split, c.byteByByte);
        ASSERT_EQ(feeder.Frames(), std::vector<Bytes>{cut});

        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        const Bytes read = LoggedBytes(lines[0], "成功接收");
        // The log line leaves out the head and end byte, so it shows two bytes fewer than the
        // frame.
        EXPECT_EQ(read.size(), cut.size() - 2);
        EXPECT_EQ(PasswordBytesIn(read), 0u) << lines[0];
        char frameLine[512];
        // The request, which is the cut frame, prints itself. The bytes after ':' must be the
        // whole frame, masked, starting with kReadHead.
        request->ToString(frameLine, sizeof frameLine);
        const Bytes frame = LoggedBytes(frameLine, ":");
        EXPECT_EQ(frame.size(), cut.size());
        EXPECT_EQ(PasswordBytesIn(frame), 0u) << frameLine;
        EXPECT_TRUE(std::equal(kReadHead.begin(), kReadHead.end(), frame.begin())) << frameLine;
    }

    // The reply as sent shows all but its password, its check byte included.
    FolderLogCapture log;
    ByteFeeder feeder(ByteLink());
    feeder.Feed(reply);
    ASSERT_EQ(log.Lines().size(), 1u);
    Bytes shown(reply.begin() + 1, reply.end() - 1);
    // `shown` lacks the 0x02 and 0x03 ends. Its eight bytes before the last are the eight-byte
    // password, masked, while the check byte at the end stays visible.
    std::fill(shown.end() - 9, shown.end() - 1, '*');
    EXPECT_EQ(LoggedBytes(log.Lines()[0], "成功接收"), shown) << log.Lines()[0];
}

TEST(ByteFrameRecogniser, TheRestOfAPasswordBehindAReplyCutInsideItIsHandedOverMasked)
{
    // The reply ends in the middle of its password: the line made up an empty
    // item in front of the password's, its tag such that the reply sums to
    // zero there, and added an end byte after six bytes of the password. Its
    // last two bytes come behind it, with its own check byte and ETX, then
    // the head of the next reply.
    const Bytes reply = EndByteCheckedReply();
    const std::size_t tag = PasswordTagIn(reply);
    Bytes line = reply;
    // The end byte goes in at tag + 9: three header bytes plus six password bytes.
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(tag + 9), 0x03);
    // Three zero bytes in front of the tag form the made-up empty item. Its tag byte is then set
    // by CheckByte over bytes 1 through reply.size() − 2, so that `cut` seals.
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(tag), {0x00, 0x00, 0x00});
    line[tag] = CheckByte(line.data() + 1, reply.size() - 2);
    // The line is four bytes longer than the reply, so the first reply.size() bytes end at the
    // inserted 0x03. The two remaining password bytes, the check byte and the ETX stay behind.
    const Bytes cut(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(reply.size()));
    ASSERT_TRUE(IsSealed(cut));
    // kReadHead and one more byte follow, so the last five bytes of what is handed over must be
    // the next head and that byte.
    line = Concat({line, Bytes(kReadHead), Bytes{0x00}});

    const struct {
        const char* name;
        std::size_t split;
    } cases[] = {
        {"in one read", 0},
        {"its rest in the next read", reply.size()},
        {"split inside its rest", reply.size() + 1},
        {"split before the next head", line.size() - 5},
    };
    for (const auto& c : cases) {
        for (bool atTimeOut : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (atTimeOut ? ", at the time-out" : ", before the next request"));
            FolderLogCapture log;
            ByteFeeder feeder(ByteLink());
            feeder.Pend(Expect(kReadHead));
            FeedSplit(feeder, line, c.split, false);
            ASSERT_EQ(feeder.Frames(), std::vector<Bytes>{cut});
            Bytes taken;
            if (atTimeOut) feeder.R().TakeUnfinishedAnswer(Expect(kReadHead), taken);
            else taken = feeder.R().TakeUnfinished();
            // At least the next head and its following byte must be there. The two password bytes
            // in front of them must be masked.
            ASSERT_GE(taken.size(), 5u);
            EXPECT_EQ(PasswordBytesIn(taken), 0u) << Hex(taken);
            EXPECT_TRUE(std::equal(kReadHead.begin(), kReadHead.end(), taken.end() - 5)) << "the next head shows";
        }
    }
}

// MatchPattern returns a pointer to the first match in the data, or null. With a length of 0, a
// pattern starting with '*' holds '|'-separated alternatives. They are tried in list order, so
// "*OK|ch_" reports 12 even though ch_ is at 6.
TEST(PatternMatch, FindsBytesTextsAndAlternatives)
{
    const std::string data = "line: ch_12 OK";
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    const int n = static_cast<int>(data.size());
    struct Case {
        const char* pattern;
        int m;
        int at;   // -1: no match
    } cases[] = {
        {"OK", 2, 12},
        {"ch_", 3, 6},
        {"XY", 2, -1},
        {"", 0, 0},
        {"OK", 0, -1},           // a text that does not begin with '*' matches nothing
        {"*OK|ch_", 0, 12},      // the first alternative found wins, not the earliest
        {"*zz|ch_|OK", 0, 6},
        {"*zz|yy", 0, -1},
        {"*A|B|C|1|2", 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        _serialagreementcluster a;
        a.SetHead(c.pattern, c.m);
        const unsigned char* hit = UserProtocolManagerService::MatchPattern(d, a.head, n, c.m);
        EXPECT_EQ(hit ? static_cast<int>(hit - d) : -1, c.at);
    }
    // Alternatives for every letter and digit: a line of blanks and a dash matches none of them,
    // while "  q" matches at its letter.
    const std::string any = "*A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y|Z|0|1|2|3|4|5|6|7|8|9|a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z";
    _serialagreementcluster a;
    a.SetHead(any.c_str(), 0);
    const std::string blank = " \t-";
    EXPECT_EQ(UserProtocolManagerService::MatchPattern(reinterpret_cast<const unsigned char*>(blank.data()), a.head, 3, 0),
              nullptr);
    const std::string word = "  q";
    EXPECT_NE(UserProtocolManagerService::MatchPattern(reinterpret_cast<const unsigned char*>(word.data()), a.head, 3, 0),
              nullptr);
}

TEST(TextRecogniser, CutsLinesAtTheLineEndAndAnswersTheWaitingCommand)
{
    TextFeeder feeder(TextLink());
    protocol* request = feeder.Pend(ExpectText("into config", 11));
    // The echo arrives one byte a read and does not match the head, so it comes out as a stray
    // frame.
    feeder.FeedByteByByte(Of("control\r\n"));   // the echo of the command
    // The answer line is cut from where the text starts, not from where the head matches. The
    // trailing "OK" lacks CR LF and stays cached.
    feeder.Feed(Of("ok: into config\r\nOK"));
    ASSERT_EQ(feeder.FramePointers().size(), 2u);
    EXPECT_EQ(feeder.Frames()[0], Of("control\r\n"));
    EXPECT_EQ(feeder.FramePointers()[0]->GetAttribute()->flag, 2);
    EXPECT_EQ(feeder.FramePointers()[1], request);
    EXPECT_EQ(request->getFrameState(), protocol::kComplete);
    EXPECT_EQ(feeder.Frames()[1], Of("ok: into config\r\n"));
    EXPECT_EQ(feeder.R().CachedBytes(), 2) << "an unfinished line waits";
}

TEST(TextRecogniser, LineNoiseNeverBecomesPartOfAnAnswer)
{
    const Bytes answer = Of("V1.05\r\n");
    struct Case {
        const char* name;
        // Each case feeds `before`, then `later`, and takes each one out with TakeUnfinished
        // before the request is queued. Only `received` comes after the request.
        Bytes before;          // the receive cache, taken out as a request goes out
        Bytes received;        // what comes after
        Bytes expected;        // the waiting command's answer; empty: none
        Bytes later = {};      // what came next, taken out as a later request goes out
    } cases[] = {
        {"control bytes, 0x7F and bytes of no GBK character before the answer", {},
         Concat({Bytes{0xFF, 0x80, 0x7F, 0x00, 0x13, 0x0A, 0x09}, answer}), answer},
        {"a GBK lead byte without its trail before the answer", {}, Concat({Bytes{0xB0, 0x0D}, answer}), answer},
        {"GBK text is text", {}, Of("\xB0\xE6\xB1\xBE 2\r\n"), Of("\xB0\xE6\xB1\xBE 2\r\n")},
        {"a tab inside an answer is text", {}, Of("ch_00\t430\r\n"), Of("ch_00\t430\r\n")},
        {"noise inside a line: the line is dropped", {}, Concat({Of("V1.0"), Bytes{0x13}, Of("5\r\n")}), {}},
        {"the rest of a line cut short is not the next answer", Of("rea"), Concat({Of("dy\r\n"), answer}), answer},
        {"noise cut short begins no line", Bytes{0xFF, 0x00}, answer, answer},
        {"after a CR only its LF was to come", Of("ready\r"), Concat({Of("\n"), answer}), answer},
        {"the rest of a line cut short, taken out up to its CR: only its LF was to come", Of("96"),
         Concat({Of("\n"), answer}), answer, Of("00\r")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderLogCapture log;
        TextFeeder feeder(TextLink());
        if (!c.before.empty()) {
            feeder.Feed(c.before);
            EXPECT_EQ(feeder.R().TakeUnfinished(), c.before);
        }
        if (!c.later.empty()) {
            feeder.Feed(c.later);
            EXPECT_EQ(feeder.R().TakeUnfinished(), c.later);
        }
        // Any letter or digit starts the answer, so bytes such as 0xFF or 0x13 cannot count as
        // text.
        protocol* request = feeder.Pend(ExpectText(text4720k::LetterOrDigitPattern, 0));
        feeder.Feed(c.received);
        protocol* answered = nullptr;
        // Finds the request among the cut frames, if it was answered at all.
        for (protocol* f : feeder.FramePointers())
            if (f == request) answered = f;
        if (c.expected.empty()) {
            EXPECT_EQ(answered, nullptr);
            EXPECT_TRUE(feeder.Frames().empty()) << "a damaged line is no frame of any kind";
        } else {
            ASSERT_NE(answered, nullptr);
            EXPECT_EQ(Bytes(request->getData(), request->getData() + request->getLength()), c.expected);
        }
        // In every case nothing is left behind in the cache.
        EXPECT_TRUE(feeder.R().IsEmptyCache());
    }
}

TEST(TextRecogniser, OnlyALineThatCanBeTheAnswerAnswers)
{
    struct Case {
        const char* name;
        std::vector<std::string> sent;   // requests sent on the link, the last one waiting
        const char* awaited;             // its head pattern; null: a letter or digit
        Bytes before;                    // the receive cache, taken out as the last request goes out
        Bytes received;
        Bytes answer;                    // the waiting request's answer; empty: none
        // The count comes from StrayLines. Only the last entry of `sent` waits for an answer.
        unsigned stray;                  // lines no request took, counted by the recogniser
    };
    const Case cases[] = {
        {"the echo of the request", {"cfg_firm\r\n"}, nullptr, {}, Of("cfg_firm\r\nV1.05\r\n"), Of("V1.05\r\n"), 0},
        {"the echo of a request ended by CR alone, the answer on its line", {"cfg_sbau\r"}, nullptr, {},
         Of("cfg_sbau\r115200\r\n"), Of("115200\r\n"), 0},
        {"the echo of an earlier request", {"cfg_firm\r\n", "srev\r\n"}, nullptr, {}, Of("cfg_firm\r\nS2.10\r\n"),
         Of("S2.10\r\n"), 1},
        {"empty lines and lines of blanks", {"srev\r\n"}, nullptr, {}, Of("\r\n \t \r\nS2.10\r\n"), Of("S2.10\r\n"), 0},
        {"white space at the end of the answer", {"srev\r\n"}, nullptr, {}, Of("S2.10 \t\v\r\n"),
         Of("S2.10 \t\v\r\n"), 0},
        {"a refusal answers a setting at once", {"cfg_prtl 9\r\n"}, "OK", {}, Of(" error \r\n"), Of(" error \r\n"), 0},
        {"a line cut short when the request went out", {"srev\r\n"}, nullptr, Of("V1."), Of("05\r\nS2.10\r\n"),
         Of("S2.10\r\n"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderLogCapture log;
        TextFeeder feeder(TextLink());
        // NoteRequest records what went out on the link, so the recogniser can tell an echo of it
        // from an answer.
        for (const std::string& line : c.sent)
            feeder.R().NoteRequest(reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
        // Leaves the rest of a line in the cache and then takes it out, as a request going out
        // would.
        if (!c.before.empty()) {
            feeder.Feed(c.before);
            feeder.R().TakeUnfinished();
        }
        protocol* request = c.awaited ? feeder.Pend(ExpectText(c.awaited, static_cast<int>(std::strlen(c.awaited))))
                                      : feeder.Pend(ExpectText(text4720k::LetterOrDigitPattern, 0));
        feeder.Feed(c.received);
        // Echoes, blank lines and stray lines are never cut as frames. Only the answer comes out,
        // and stray lines are only counted.
        ASSERT_EQ(feeder.FramePointers().size(), 1u) << "nothing but the answer comes out";
        EXPECT_EQ(feeder.FramePointers()[0], request);
        EXPECT_EQ(Bytes(request->getData(), request->getData() + request->getLength()), c.answer);
        EXPECT_EQ(feeder.R().StrayLines(), c.stray);
    }
}

// Behind a refused setting only a line that can answer a setting shows that
// the refusal was another setting's answer: an acknowledgement or a refusal,
// a line damaged by noise, or the beginning of a line that may still become
// one. Lines counted before the mark (the end of the last submit) are not
// asked about.
TEST(TextRecogniser, TellsTheLinesThatCanAnswerASettingFromTheOthers)
{
    struct Case {
        const char* name;
        std::vector<std::string> sent;   // requests sent on the link
        Bytes earlier;                   // lines counted before the mark
        Bytes received;                  // lines after it, and what begun
        bool cutShort;                   // what is left is taken out, as a request goes out
        bool answer;                     // a line that can answer a setting came after the mark
        bool other;                      // a line that cannot
        bool begunAnswer;                // what has begun may still become one
    };
    const Bytes noise{0x13};
    const Case cases[] = {
        {"an acknowledgement", {}, {}, Of("ACK OK\r\n"), false, true, false, false},
        {"an OK alone", {}, {}, Of("OK\r\n"), false, true, false, false},
        {"a refusal with a code", {}, {}, Of("ERR 12\r\n"), false, true, false, false},
        {"a status line of the terminal's own", {}, {}, Of("EVT ALIVE\r\n"), false, false, true, false},
        {"a status line that holds OK", {}, {}, Of("EVT OK\r\n"), false, false, true, false},
        {"NOK", {}, {}, Of("NOK\r\n"), false, false, true, false},
        {"a line damaged by noise", {}, {}, Concat({Of("AC"), noise, Of("K OK\r\n")}), false, true, false, false},
        {"the echo of an earlier command", {"cfg_sbau 3\r\n", "cfg_baud 4\r\n"}, {}, Of("cfg_sbau 3\r\n"), false,
         false, true, false},
        {"an acknowledgement before the mark", {}, Of("ACK OK\r\n"), Of("EVT ALIVE\r\n"), false, false, true, false},
        {"a status line and then an acknowledgement", {}, {}, Of("EVT ALIVE\r\nOK\r\n"), false, true, true, false},
        {"an acknowledgement still coming", {}, {}, Of("ACK O"), false, false, false, true},
        {"its first letter", {}, {}, Of("A"), false, false, false, true},
        {"a first letter that a refusal begins with too", {}, {}, Of("E"), false, false, false, true},
        {"a status line still coming", {}, {}, Of("EVT AL"), false, false, false, false},
        {"a word behind ACK that begins no answer", {}, {}, Of("ACK EV"), false, false, false, false},
        {"a word that has ended and begins none", {}, {}, Of("E "), false, false, false, false},
        {"an acknowledgement whose LF is still to come", {}, {}, Of("OK\r"), false, false, false, true},
        {"an acknowledgement ended by LF alone", {}, {}, Of("OK\n"), false, false, false, true},
        {"noise inside a line still coming", {}, {}, Concat({Of("EV"), noise}), false, false, false, true},
        {"noise alone", {}, {}, Bytes{0xFF, 0x00}, false, false, false, false},
        {"a refusal cut short", {}, {}, Of("ER"), true, true, false, false},
        {"a status line cut short", {}, {}, Of("EVT"), true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderLogCapture log;
        TextFeeder feeder(TextLink());
        for (const std::string& line : c.sent)
            feeder.R().NoteRequest(reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
        feeder.Feed(c.earlier);
        // Lines counted before this value are left out of both AnswerLikeLineAfter and
        // OtherLineAfter.
        const unsigned mark = feeder.R().StrayLines();
        feeder.Feed(c.received);
        // Hands over what remains, so a line cut short counts as a line that has ended.
        if (c.cutShort) feeder.R().TakeUnfinished();
        EXPECT_EQ(feeder.R().AnswerLikeLineAfter(mark), c.answer);
        EXPECT_EQ(feeder.R().OtherLineAfter(mark), c.other);
        // HoldsBegunAnswer asks about what is still in the cache, not about the lines counted
        // after the mark.
        EXPECT_EQ(feeder.R().HoldsBegunAnswer(), c.begunAnswer);
    }
}

TEST(TextRecogniser, ALineWithTheHeadButNoTailKeepsTheRequestWaitingWithWhatCame)
{
    TextFeeder feeder(TextLink());
    protocol* request = feeder.Pend(ExpectText("OK", 2));
    const Bytes part = Of("set: OK so far");
    // With the head found but no tail yet, the call returns a new frame holding the bytes from the
    // head on. The caller owns it, and it is flagged 2. The text in front of the head is dropped.
    std::unique_ptr<protocol> copy(feeder.R().MatchPendingRequest(part.data(), 0, static_cast<int>(part.size())));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), request);
    EXPECT_EQ(copy->GetAttribute()->flag, 2);
    EXPECT_EQ(Bytes(copy->getData(), copy->getData() + copy->getLength()), Of("OK so far"));
    // The request itself stays queued, marked as having found its head and flagged 1, until its
    // tail comes.
    EXPECT_EQ(request->getFrameState(), protocol::kHeadFound);
    EXPECT_EQ(request->GetAttribute()->flag, 1);
    protocol* front = nullptr;
    ASSERT_TRUE(feeder.R().PendingRequests().tryPeekFront(front));
    EXPECT_EQ(front, request);

    const Bytes rest = Of(" done\r\n");
    // The rest completes the request, returns it itself, and removes it from the queue. Its data
    // is everything from the head through CR LF.
    EXPECT_EQ(feeder.R().MatchPendingRequest(rest.data(), 0, static_cast<int>(rest.size())), request);
    EXPECT_EQ(request->getFrameState(), protocol::kComplete);
    EXPECT_EQ(Bytes(request->getData(), request->getData() + request->getLength()), Of("OK so far done\r\n"));
    EXPECT_TRUE(feeder.R().PendingRequests().empty());
}

TEST(TextRecogniser, ATemplateCollectsLinesFromItsHeadToItsTail)
{
    TextFeeder feeder(TextLink());
    _serialagreementcluster t;
    t.SetHead("<<", 2);
    t.SetTail(">>", 2);
    // A template has no pending request. Text from its head through its tail becomes a new frame.
    feeder.R().AddTemplate(t);
    const Bytes first = Of("x <<ab");
    const Bytes second = Of("cd>>");
    // The first piece holds the head but not the tail, so nothing comes out. The template keeps
    // collecting.
    std::unique_ptr<protocol> none(feeder.R().MatchPendingTextRequest(first.data(), 0, static_cast<int>(first.size())));
    EXPECT_EQ(none, nullptr) << "a template still collecting gives nothing";
    // The second piece ends the template. The new frame, owned by the test, runs from "<<" to ">>"
    // and drops the "x " in front.
    std::unique_ptr<protocol> whole(feeder.R().MatchPendingTextRequest(second.data(), 0, static_cast<int>(second.size())));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetAttribute()->flag, 2);
    EXPECT_EQ(Bytes(whole->getData(), whole->getData() + whole->getLength()), Of("<<abcd>>"));
}

TEST(RecogniserCreators, BuildTheirClassInTheGivenMemoryAsACopyOfThePrototype)
{
    const _serialagreementcluster link = ByteLink();
    ProtocolManagerService prototype(nullptr, &link);
    // Each PlacementnewConstructor wraps one creator. Create builds that class as a copy of the
    // prototype.
    PlacementnewConstructor<UserProtocolManagerService, ProtocolManagerService> bytes(CreateUserProtocolManagerService);
    PlacementnewConstructor<User4720KProtocolManagerService, ProtocolManagerService> text(
        CreateUser4720KProtocolManagerService);
    ProtocolManagerService* a = bytes.Create(&prototype);
    ProtocolManagerService* b = text.Create(&prototype);
    ASSERT_NE(dynamic_cast<UserProtocolManagerService*>(a), nullptr);
    ASSERT_NE(dynamic_cast<User4720KProtocolManagerService*>(b), nullptr);
    // The copy keeps the prototype's link attributes, here the 0x03 tail of ByteLink.
    EXPECT_EQ(a->LinkAttributes().tail[0], 0x03);
    // Called with null for its first two arguments, the creator builds nothing and returns null.
    EXPECT_EQ(CreateUserProtocolManagerService(nullptr, nullptr, &prototype), nullptr);
    // Destroy releases objects built by Create.
    ProtocolManagerService::Destroy(a);
    ProtocolManagerService::Destroy(b);
}
