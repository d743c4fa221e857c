/*
 * Builds and checks the frames of the byte protocol: Seal wraps a body between STX and ETX with a
 * check byte, IsSealed tests that sum, and Item, ReadReply and ReadRequest assemble the bodies
 * that Seal wraps.
 */
#include "tools/simradio/lib/ByteFrames.h"

#include <cstdio>

namespace simframe {

std::uint8_t CheckByte(const std::uint8_t* bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    // Negating the low byte makes the bytes plus their check sum to 0 modulo 256: for 'A' 'a'
    // (41+61=A2) the check is 5E.
    return static_cast<std::uint8_t>(-static_cast<int>(sum & 0xFF));
}

Bytes Seal(char letter, const Bytes& body)
{
    Bytes frame{kStx, static_cast<std::uint8_t>(letter)};
    frame.insert(frame.end(), body.begin(), body.end());
    // STX stays out of the check, as in IsSealed, which sums from the letter through the check
    // byte.
    frame.push_back(CheckByte(frame.data() + 1, frame.size() - 1));
    frame.push_back(kEtx);
    return frame;
}

bool IsSealed(const Bytes& frame)
{
    // Four bytes is the least a frame can hold: STX, letter, check, ETX.
    if (frame.size() < 4 || frame.front() != kStx || frame.back() != kEtx) return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) sum += frame[i];
    return (sum & 0xFF) == 0;
}

Bytes Item(char tag, const Bytes& value)
{
    Bytes item{static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(value.size() >> 8),
               static_cast<std::uint8_t>(value.size() & 0xFF)};
    item.insert(item.end(), value.begin(), value.end());
    return item;
}

Bytes Item(char tag, const std::string& value) { return Item(tag, Bytes(value.begin(), value.end())); }

Bytes ReadReply(const Bytes& items)
{
    Bytes body{0x01, 'z', static_cast<std::uint8_t>(items.size() >> 8), static_cast<std::uint8_t>(items.size() & 0xFF)};
    body.insert(body.end(), items.begin(), items.end());
    return Seal('R', body);
}

Bytes ReadRequest(const std::string& tags)
{
    Bytes body{static_cast<std::uint8_t>(tags.size())};
    body.insert(body.end(), tags.begin(), tags.end());
    return Seal('R', body);
}

Bytes WriteAck() { return Seal('A', Bytes{'a'}); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Hex(const Bytes& bytes)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Four chars hold a space, two digits and the terminator.
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

} // namespace simframe
