#pragma once
// The radio's receiving end of a line at a baud rate. The pseudo-terminal
// hands a request over at once; a real line brings its bytes one character
// time (ten bits) apart. This stamps each byte read with the moment it would
// have reached a real radio and tells when each request cut out of them was
// complete, so that no answer starts before its request could have arrived.
#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

#include "tools/simradio/lib/RadioFamily.h"

class ReceivePace {
public:
    using Clock = std::chrono::steady_clock;

    // `count` bytes were read at `readAt`, the line running at `baud` (0: every
    // byte counts as arrived when it was read). Each byte arrives one
    // character time after the one before it, and never sooner than one
    // character time after it was read: the pseudo-terminal hands a byte over
    // when a real line would only begin to carry it.
    void Stamp(std::size_t count, Clock::time_point readAt, unsigned baud);

    // The family took `removed` bytes off the front of `input` (as it stood
    // before) and cut `requests` out of them: the moment each request's last
    // byte arrived, in order. The removed bytes' stamps are dropped, so call
    // this after every cut, also when it found no request.
    std::vector<Clock::time_point> Complete(const Bytes& input, std::size_t removed,
                                            const std::vector<RadioExchange>& requests);

private:
    std::deque<Clock::time_point> stamps_;   // one for every byte not yet taken
    Clock::time_point last_{};
};
