#pragma once
// What a byte-frame radio test compares: the requests the simulated radio
// received and the events the windows got, as short names that read well in
// a mismatch.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/serial/SerialTypes.h"
#include "device/byteframe/ByteFrame.h"
#include "engine/device/byteframe/RadioSession.h"
#include "engine/device/byteframe/SectionReason.h"
#include "tools/simradio/lib/SimRadio.h"

namespace radiosession {

// Names of the requests the radio received, so that mismatches read well.
inline std::vector<std::string> Names(const std::vector<RadioExchange>& received)
{
    const std::map<Bytes, std::string> known = {
        {byteproto::Handshake1(), "hs1"},
        {byteproto::Handshake2(), "hs2"},
        {byteproto::Handshake3(), "hs3"},
        {byteproto::ReadRequest(byteproto::kBaseInfoTags), "base"},
        {byteproto::ReadRequest(byteproto::kChannelListTags), "channels"},
        {byteproto::ReadRequest(byteproto::kCurrentChannelTags), "current"},
        {byteproto::ReadRequest(byteproto::kPersonalityTags), "personality"},
        {byteproto::ReadRequest(byteproto::kPowerTags), "power"},
        {byteproto::ReadRequest(byteproto::kNetworkTags), "network"},
        {byteproto::ReadRequest(byteproto::kCallSignTags), "callsign"},
        {byteproto::ReadRequest(byteproto::kInStepTags), "in step"},
        {byteproto::SaveRequest(), "save"},
    };
    std::vector<std::string> names;
    for (const RadioExchange& x : received) {
        auto it = known.find(x.request);
        if (it != known.end()) names.push_back(it->second);
        else if (x.request.size() > 5 && x.request[1] == 'W') names.push_back(std::string("write ") + char(x.request[5]));
        else names.push_back("?");
    }
    return names;
}

// "type:R" / "type:A" for a frame, "type:-" when nothing came in time and
// "type:lost" (or another reason's name) for another reason why no frame
// came, "type=n" for a number.
inline std::vector<std::string> Describe(const std::vector<Event>& events)
{
    std::vector<std::string> out;
    for (const Event& e : events) {
        if (e.type == 1) continue;   // link state
        if (IsNumberEvent(e.type)) out.push_back(std::to_string(e.type) + "=" + std::to_string(e.number));
        else if (e.null) out.push_back(std::to_string(e.type) + ":" + ReasonName(e.reason));
        else out.push_back(std::to_string(e.type) + ":" + std::string(1, static_cast<char>(e.frame.size() > 1 ? e.frame[1] : '?')));
    }
    return out;
}

// The events of the sections and the final one, without the frames the radio
// sent by itself (reported under their own signal code).
inline std::vector<Event> SectionEvents(std::vector<Event> events)
{
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const Event& e) { return e.type == 1 || e.type == kUnaskedFrameSignal; }),
                 events.end());
    return events;
}

} // namespace radiosession
