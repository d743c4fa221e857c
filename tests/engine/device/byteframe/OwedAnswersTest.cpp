// Which answers stand as their request's own when tries went unanswered, and
// when the exchange has to be brought back in step first: every write
// acknowledgement is the same five bytes, and the radio answers in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/byteframe/ByteFrame.h"
#include "device/byteframe/OwedAnswers.h"

namespace {

using byteproto::Expected;
using byteproto::Frame;
using byteproto::OwedAnswers;
using End = OwedAnswers::SendEnd;

struct Request {
    const char* name;
    Frame frame;
    Expected head;
};

const Request kHs1{"hs1", byteproto::Handshake1(), byteproto::kExpectHandshake1};
const Request kHs2{"hs2", byteproto::Handshake2(), byteproto::kExpectHandshake2};
const Request kHs3{"hs3", byteproto::Handshake3(), byteproto::kExpectHandshake3};
const Request kPower{"power", byteproto::WritePowerFrame({"11", "12"}), byteproto::kExpectWriteAck};
const Request kChannels{"channels", byteproto::WriteChannelListFrame({"0"}), byteproto::kExpectWriteAck};
const Request kSave{"save", byteproto::SaveRequest(), byteproto::kExpectWriteAck};
const Request kBaseRead{"base", byteproto::ReadRequest(byteproto::kBaseInfoTags), byteproto::kExpectRead};
const Request kPowerRead{"power read", byteproto::ReadRequest(byteproto::kPowerTags), byteproto::kExpectRead};
const Request kInStep{"in step", byteproto::ReadRequest(byteproto::kInStepTags), byteproto::kExpectRead};

struct Try {
    const Request* request;
    End end;
    bool inStep;   // before it went out: an answer could only be its own
    bool stands;   // for a reply: it stands as the request's own
};

struct Case {
    const char* name;
    std::vector<Try> tries;
};

TEST(OwedAnswers, AnAnswerStandsOnlyWhereNoOtherRequestsAnswerCanStillCome)
{
    const Case cases[] = {
        {"a clean line",
         {{&kPower, End::Replied, true, true}, {&kSave, End::Replied, true, true}, {&kHs1, End::Replied, true, true}}},
        {"a lost try: its repeat's answer stands, the next acknowledgement is not in step",
         {{&kPower, End::Nothing, true, false}, {&kPower, End::Replied, true, true}, {&kSave, End::Replied, false, false}}},
        {"a read reply names its request: after it the save is in step",
         {{&kPower, End::Nothing, true, false},
          {&kPower, End::Replied, true, true},
          {&kInStep, End::Replied, true, true},
          {&kSave, End::Replied, true, true}}},
        {"tries silent twice, the third answered",
         {{&kChannels, End::Nothing, true, false},
          {&kChannels, End::Nothing, true, false},
          {&kChannels, End::Replied, true, true},
          {&kInStep, End::Replied, true, true},
          {&kPower, End::Replied, true, true}}},
        {"the read that brings it in step loses a try of its own",
         {{&kPower, End::Nothing, true, false},
          {&kPower, End::Replied, true, true},
          {&kInStep, End::Nothing, true, false},
          {&kInStep, End::Replied, true, true},
          {&kSave, End::Replied, true, true}}},
        // A damaged frame may have been any request's answer: it settles
        // nothing, and the try it ended stays owed.
        {"a damaged answer settles nothing",
         {{&kHs3, End::Nothing, true, false},
          {&kHs3, End::Replied, true, true},
          {&kPower, End::Unusable, true, false},
          {&kPower, End::Replied, true, true},
          {&kChannels, End::Nothing, false, false},
          {&kInStep, End::Replied, true, true},
          {&kChannels, End::Replied, true, true}}},
        {"another read's reply settles nothing",
         {{&kPower, End::Nothing, true, false}, {&kInStep, End::Unusable, true, false}, {&kSave, End::Replied, false, false}}},
        // The radio answers in order: an answer that can only be its
        // request's own shows that it came past every earlier request.
        {"the exit's answer stands behind owed acknowledgements, and they are done",
         {{&kPower, End::Nothing, true, false},
          {&kPower, End::Replied, true, true},
          {&kHs1, End::Replied, true, true},
          {&kSave, End::Replied, true, true}}},
        {"a handshake asked again from the start",
         {{&kHs2, End::Nothing, true, false},
          {&kHs2, End::Nothing, true, false},
          {&kHs2, End::Nothing, true, false},
          {&kHs1, End::Replied, true, true},
          {&kHs2, End::Replied, true, true}}},
        {"read replies name their items",
         {{&kBaseRead, End::Nothing, true, false},
          {&kBaseRead, End::Replied, true, true},
          {&kPowerRead, End::Replied, true, true},
          {&kSave, End::Replied, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwedAnswers owed;
        for (std::size_t i = 0; i < c.tries.size(); ++i) {
            const Try& t = c.tries[i];
            SCOPED_TRACE("try " + std::to_string(i + 1) + " (" + t.request->name + ")");
            EXPECT_EQ(owed.InStepFor(t.request->frame, t.request->head), t.inStep);
            const bool stands = owed.Ended(t.request->frame, t.request->head, t.end);
            if (t.end == End::Replied) {
                EXPECT_EQ(stands, t.stands);
            }
        }
    }
}

} // namespace
