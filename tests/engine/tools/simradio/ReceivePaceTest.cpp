#include <gtest/gtest.h>

#include <chrono>

#include "tools/simradio/lib/ReceivePace.h"

namespace {

using Clock = ReceivePace::Clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const Clock::time_point kT = Clock::time_point{} + std::chrono::hours(1);
const nanoseconds kCharTime{1041666};   // 9600 baud

RadioExchange Request(const Bytes& bytes)
{
    RadioExchange e;
    e.request = bytes;
    return e;
}

// Noise around two requests in one read: each is complete when its own last
// byte arrived, a character time after the byte before it, the first byte a
// character time after it was handed over.
TEST(ReceivePace, EachRequestIsCompleteWhenItsLastByteArrived)
{
    ReceivePace pace;
    const Bytes input{'x', 'x', 'A', 'B', 'C', 'y', 'D', 'E', 'z'};
    pace.Stamp(input.size(), kT, 9600);
    const auto complete = pace.Complete(input, input.size(), {Request({'A', 'B', 'C'}), Request({'D', 'E'})});
    ASSERT_EQ(complete.size(), 2u);
    EXPECT_EQ(complete[0], kT + 5 * kCharTime);
    EXPECT_EQ(complete[1], kT + 8 * kCharTime);
}

// Bytes read while the line still carries earlier ones queue behind them;
// bytes read after a quiet line arrive as read; a request cut across two reads
// is complete with its last byte; unpaced, everything arrives as read.
TEST(ReceivePace, BytesQueueBehindTheLineAndNeverArriveBeforeTheyAreRead)
{
    ReceivePace pace;
    const Bytes first{'A', 'B', 'C', 'D'};
    pace.Stamp(first.size(), kT, 9600);   // the line carries them until kT + 4 character times
    EXPECT_TRUE(pace.Complete(first, 2, {}).empty());   // two bytes of noise taken

    const Bytes input{'C', 'D', 'E', 'F'};
    pace.Stamp(2, kT + milliseconds(1), 9600);
    auto complete = pace.Complete(input, 4, {Request(input)});
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0], kT + 6 * kCharTime) << "behind the bytes still on the line";

    pace.Stamp(3, kT + milliseconds(100), 9600);
    complete = pace.Complete({'G', 'H', 'I'}, 3, {Request({'G', 'H', 'I'})});
    EXPECT_EQ(complete[0], kT + milliseconds(100) + 3 * kCharTime) << "the line was quiet before them";

    pace.Stamp(3, kT + milliseconds(200), 0);
    complete = pace.Complete({'J', 'K', 'L'}, 3, {Request({'J', 'K', 'L'})});
    EXPECT_EQ(complete[0], kT + milliseconds(200)) << "unpaced";
}

} // namespace
