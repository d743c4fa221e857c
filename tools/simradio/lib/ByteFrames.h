#pragma once
// Building blocks of byte frames: STX, a letter, a body, the check byte that
// makes the bytes between STX and ETX sum to 0 modulo 256, and ETX. Used by
// the simulated radio and by tests that speak to a link.
#include <string>

#include "tools/simradio/lib/RadioFamily.h"

namespace simframe {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;

// The negated 8-bit sum of the bytes.
std::uint8_t CheckByte(const std::uint8_t* bytes, std::size_t count);
// 02, letter, body, check byte, 03.
Bytes Seal(char letter, const Bytes& body);
// True when the frame has STX ... ETX around bytes that sum to 0.
bool IsSealed(const Bytes& frame);
// One item: tag, 16-bit length (high byte first), value.
Bytes Item(char tag, const Bytes& value);
Bytes Item(char tag, const std::string& value);
// A read reply: 02 'R' 01 'z', the item bytes' length, the items, check, 03.
Bytes ReadReply(const Bytes& items);
// A read request for the tags.
Bytes ReadRequest(const std::string& tags);
// The acknowledgement of a write: 02 'A' 'a' 5E 03.
Bytes WriteAck();
// The bytes of a followed by those of b.
Bytes operator+(Bytes a, const Bytes& b);
// Hexadecimal text of bytes for messages: "02 52 ...".
std::string Hex(const Bytes& bytes);

} // namespace simframe
