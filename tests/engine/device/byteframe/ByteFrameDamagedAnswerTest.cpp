// What the byte-frame recogniser still holds when a request's time runs out:
// the request's own answer, damaged (so that the step says its answer could
// not be used), or something else (so that it says none came).
#include <gtest/gtest.h>

#include <vector>

#include "device/byteframe/ByteFrame.h"
#include "device/byteframe/ByteFrameCommands.h"
#include "device/recognise/UserProtocolManagerService.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "tools/simradio/lib/ByteFrames.h"

using namespace simframe;

namespace {

_serialagreementcluster Awaiting(const byteproto::Expected& pattern)
{
    _serialagreementcluster a;
    byteproto::RequestAttributes(a, pattern.data(), pattern.data());
    return a;
}

Bytes WithCheckByte(Bytes frame, std::uint8_t check)
{
    frame[frame.size() - 2] = check;
    return frame;
}

TEST(ByteFrameDamagedAnswer, AtTheTimeOutAWholeFrameIsTheAnswerWhenItBeganLikeItUpToItsCheckByte)
{
    const Bytes writeAck = WriteAck();   // 02 'A' 'a' 5E 03: its pattern holds its check byte
    const Bytes handshakeAck = Seal('A', Bytes{'a', 'M', 'a'});
    const Bytes readReply = ReadReply(Item('g', Bytes{4}));
    const struct {
        const char* name;
        byteproto::Expected awaited;
        Bytes held;
        bool answer;
    } cases[] = {
        {"a write acknowledgement with a bad check byte", byteproto::kExpectWriteAck, WithCheckByte(writeAck, 0x5F),
         true},
        {"one whose bad check byte is the end byte's value", byteproto::kExpectWriteAck,
         WithCheckByte(writeAck, 0x03), true},
        {"a handshake acknowledgement with a bad check byte", byteproto::kExpectHandshake1,
         WithCheckByte(handshakeAck, 0x01), true},
        {"a read reply cut short", byteproto::kExpectRead, Bytes(readReply.begin(), readReply.begin() + 7), true},
        // Another request's answer, damaged: it began otherwise.
        {"a damaged handshake acknowledgement, a write's awaited", byteproto::kExpectWriteAck,
         WithCheckByte(handshakeAck, 0x01), false},
        {"a write acknowledgement without its check byte and end", byteproto::kExpectWriteAck,
         Bytes(writeAck.begin(), writeAck.begin() + 3), false},
        {"a head byte and an end byte alone", byteproto::kExpectWriteAck, Bytes{0x02, 'A', 0x03}, false},
    };
    TempHome home;
    LogCapture log;
    _serialagreementcluster link;
    link.SetHead("\x02", 1);
    link.SetTail("\x03", 1);
    const ProtocolManagerService prototype(nullptr, &link);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserProtocolManagerService recogniser(prototype);
        ASSERT_EQ(recogniser.FillCache(c.held.data(), static_cast<int>(c.held.size())), static_cast<int>(c.held.size()));
        // The link cut every frame it could before the time ran out: none.
        EXPECT_EQ(recogniser.RevHatchor(0), nullptr);
        std::vector<unsigned char> taken;
        EXPECT_EQ(recogniser.TakeUnfinishedAnswer(Awaiting(c.awaited), taken), c.answer);
        EXPECT_EQ(taken, c.held);
        EXPECT_TRUE(recogniser.IsEmptyCache());
    }
}

}  // namespace
