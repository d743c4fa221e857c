// Which answers stand as their request's own when tries went unanswered and
// every write acknowledgement is the same five bytes.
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
const Request kPower{"power", byteproto::WritePowerFrame({"11", "12"}), byteproto::kExpectWriteAck};
const Request kChannels{"channels", byteproto::WriteChannelListFrame({"0"}), byteproto::kExpectWriteAck};
const Request kSave{"save", byteproto::SaveRequest(), byteproto::kExpectWriteAck};
const Request kBaseRead{"base", byteproto::ReadRequest(byteproto::kBaseInfoTags), byteproto::kExpectRead};
const Request kPowerRead{"power read", byteproto::ReadRequest(byteproto::kPowerTags), byteproto::kExpectRead};

struct Try {
    const Request* request;
    End end;
    bool stands;   // for a reply: it stands as the request's own
};

struct Case {
    const char* name;
    std::vector<Try> tries;
};

TEST(OwedAnswers, AnAcknowledgementStandsOnlyWhenNoEarlierRequestsAnswerCanStillCome)
{
    const Case cases[] = {
        {"a clean line", {{&kPower, End::Replied, true}, {&kSave, End::Replied, true}, {&kHs1, End::Replied, true}}},
        {"a section answered late: the save's first answer is the repeat's, then the save never answers",
         {{&kPower, End::Nothing, false},
          {&kPower, End::Replied, true},
          {&kSave, End::Replied, false},
          {&kSave, End::Nothing, false},
          {&kSave, End::Nothing, false}}},
        {"asked again, the save's own answer stands",
         {{&kPower, End::Nothing, false},
          {&kPower, End::Replied, true},
          {&kSave, End::Replied, false},
          {&kSave, End::Replied, true}}},
        {"the next section's first answer may be the late one of the section before",
         {{&kChannels, End::Nothing, false}, {&kChannels, End::Replied, true}, {&kPower, End::Replied, false}}},
        {"tries silent twice: two answers owed",
         {{&kChannels, End::Nothing, false},
          {&kChannels, End::Nothing, false},
          {&kChannels, End::Replied, true},
          {&kPower, End::Replied, false},
          {&kPower, End::Replied, false},
          {&kPower, End::Replied, true}}},
        {"a damaged answer settles its own try",
         {{&kPower, End::Unusable, false}, {&kPower, End::Replied, true}, {&kSave, End::Replied, true}}},
        {"a damaged answer while a try is owed settles the owed one",
         {{&kPower, End::Nothing, false},
          {&kPower, End::Replied, true},
          {&kSave, End::Unusable, false},
          {&kSave, End::Replied, true}}},
        // The radio answers in order: an answer that can only be its
        // request's own shows that it came past every earlier request.
        {"the exit's answer stands behind owed acknowledgements, and they are done",
         {{&kPower, End::Nothing, false}, {&kPower, End::Replied, true}, {&kHs1, End::Replied, true},
          {&kSave, End::Replied, true}}},
        {"a handshake asked again from the start",
         {{&kHs2, End::Nothing, false},
          {&kHs2, End::Nothing, false},
          {&kHs2, End::Nothing, false},
          {&kHs1, End::Replied, true},
          {&kHs2, End::Replied, true}}},
        // Read replies name their items: another request's is refused by
        // them, so none is owed.
        {"read replies",
         {{&kBaseRead, End::Nothing, false},
          {&kBaseRead, End::Replied, true},
          {&kPowerRead, End::Replied, true},
          {&kSave, End::Replied, true}}},
        {"a read reply shows the radio came past owed acknowledgements",
         {{&kPower, End::Nothing, false}, {&kBaseRead, End::Replied, true}, {&kSave, End::Replied, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwedAnswers owed;
        for (std::size_t i = 0; i < c.tries.size(); ++i) {
            const Try& t = c.tries[i];
            const bool stands = owed.Ended(t.request->frame, t.request->head, t.end);
            if (t.end == End::Replied) {
                EXPECT_EQ(stands, t.stands) << "try " << i + 1 << " (" << t.request->name << ")";
            }
        }
    }
}

} // namespace
