#pragma once
// The event receiver. An event is (type, value); value is pointer-sized
// because it may carry the address of a record, a frame or a text. A value
// that stands for a signed number (-1 for a failure) is read back with
// static_cast<std::intptr_t>.
#include <cstdint>

using BroadcastType = unsigned;
using BroadcastValue = std::uintptr_t;

// Signed view of an event value.
inline std::intptr_t SignedValue(BroadcastValue value) { return static_cast<std::intptr_t>(value); }
// Event value of a signed number.
inline BroadcastValue ValueOf(std::intptr_t number) { return static_cast<BroadcastValue>(number); }

class CallBackViewer {
public:
    virtual ~CallBackViewer() = default;
    // Runs on the sender's thread; receivers copy what they need and post it
    // to their own thread. The answer is not used.
    virtual int OnBroadcast(BroadcastType type, BroadcastValue value) = 0;
};
