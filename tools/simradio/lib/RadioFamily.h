#pragma once
// One protocol family that the simulated radio speaks. The radio core owns the
// pseudo-terminal, the pacing, the record of received frames and the faults;
// a family only cuts requests out of the received bytes and answers them.
//
// Adding a family: implement IRadioFamily in files of its own under this
// folder (for instance Text*.{h,cpp}), and add its name to MakeRadioFamily()
// in RadioFamily.cpp so that pelorn-simradio --family NAME can pick it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// One request the radio took off the line, and its answer.
struct RadioExchange {
    Bytes request;     // the request as received
    bool valid = true; // false: malformed (bad check byte, unknown kind); recorded, not answered
    Bytes reply;       // empty: the radio answers nothing
};

class IRadioFamily {
public:
    virtual ~IRadioFamily() = default;
    virtual std::string Name() const = 0;
    // Takes every complete request off the front of `input`, leaving a request
    // whose bytes have not all arrived, and appends one exchange for each.
    // Bytes that cannot begin a request are dropped.
    virtual void Consume(Bytes& input, std::vector<RadioExchange>& out) = 0;
    // A frame that the radio sends by itself.
    virtual Bytes UnaskedFrame() = 0;
    // The reply with its check damaged, for the bad-check fault.
    virtual Bytes Damage(const Bytes& reply) = 0;
    // The reply with its length field damaged so that it promises more bytes
    // than follow; a reply without a length field stays as it is.
    virtual Bytes DamageLength(const Bytes& reply) { return reply; }
    // The radio's refusal of the request in place of its reply; the damaged
    // reply where the family has no refusal of its own.
    virtual Bytes Refusal(const Bytes& reply) { return Damage(reply); }
    // The reply with one of its items claiming more bytes than the frame
    // holds, the frame's own length and check still right; a reply without
    // items stays as it is.
    virtual Bytes DamageItem(const Bytes& reply) { return reply; }
    // A power cycle: the family's state becomes what a radio just started
    // holds; the answer is the banner it sends once it is up (none: it comes
    // back silently).
    virtual Bytes Restart() { return {}; }
};

// The family of that name ("byte"), or null.
std::unique_ptr<IRadioFamily> MakeRadioFamily(const std::string& name);
