#pragma once
// Reply time-outs for tests that talk to the simulated radio.
//
// An answer the radio gives must never miss its request's time-out, however
// slow and loaded the machine: these tests run with generous time-outs. A
// request the radio leaves unanswered (silent, damaged, hung up, held back)
// ends only when its time-out runs out, so that one gets a short time-out.
// The radio switches the scale as requests come in, before it answers them:
// the program builds its next request only once it has the answer to the
// last one, so that next request takes the scale set at the arrival of the
// last. (A repeat takes the time-out its first try had.)
#include <map>
#include <utility>

#include "support/TimeScale.h"
#include "tools/simradio/lib/SimRadio.h"

namespace radiotimeouts {

// 30 s a byte-frame reply, 10 s a terminal line: no answer misses that.
inline constexpr double kGenerous = 10.0;
// Time-outs that have to run out, and fast: 150 ms a byte-frame try.
inline constexpr double kRunsOut = 0.05;
// The program's own time-outs (3 s a byte-frame try): for a try that has to
// run out whose repeat is answered, since both share one time-out.
inline constexpr double kReal = 1.0;

// The scale becomes scales[n] as request n comes in (counted from the radio's
// start); an entry for 0 applies at once. Generous until the first entry.
inline void ScaleAtArrival(SimRadio& radio, std::map<int, double> scales)
{
    auto now = scales.find(0);
    SetTimeoutScale(now != scales.end() ? now->second : kGenerous);
    radio.SetArrivalHook([scales = std::move(scales)](int number) {
        if (auto it = scales.find(number); it != scales.end()) SetTimeoutScale(it->second);
    });
}

// Generous time-outs up to request `first`; short ones from it on, for a
// radio that answers nothing from there.
inline void RunOutFrom(SimRadio& radio, int first) { ScaleAtArrival(radio, {{first - 1, kRunsOut}}); }

// Generous time-outs for every request; the switching ends.
inline void NeverRunOut(SimRadio& radio) { ScaleAtArrival(radio, {}); }

// The program's own time-outs from request `number` on (counted from the
// radio's start; at once when the request before it is in already): for a
// write whose setting the terminal refuses, which waits a whole time-out
// behind the refusal for a line that would show it was another setting's.
inline void RealFrom(SimRadio& radio, int number)
{
    const int before = number - 1;
    if (before <= static_cast<int>(radio.Received().size())) ScaleAtArrival(radio, {{0, kReal}});
    else ScaleAtArrival(radio, {{before, kReal}});
}

} // namespace radiotimeouts
