/*
 * Builds, reads and frees event records whose buffer holds a little-endian 32-bit type word
 * followed by the payload. Both constructors go through Assign, which replaces any earlier buffer
 * and clears the chain link, and the readers check the length before touching the buffer.
 */
#include "core/controller/CBRCAST.h"

#include <cstring>

// The code becomes the payload, so GetCode and GetCodePtr read it back from byte 4 on.
CBRCAST::CBRCAST(unsigned type, int code) { Assign(type, &code, static_cast<int>(sizeof code)); }

CBRCAST::CBRCAST(unsigned type, const void* data, int length) { Assign(type, data, length); }

CBRCAST::~CBRCAST()
{
    delete[] buffer;
    FreeBroadcast(next);
}

int CBRCAST::Assign(unsigned type, const void* data, int payloadLength)
{
    // A negative length gives an empty payload and a 4-byte record.
    if (payloadLength < 0) payloadLength = 0;
    delete[] buffer;
    buffer = new unsigned char[static_cast<std::size_t>(payloadLength) + 4];
    // The type word is little-endian whatever the host.
    buffer[0] = static_cast<unsigned char>(type);
    buffer[1] = static_cast<unsigned char>(type >> 8);
    buffer[2] = static_cast<unsigned char>(type >> 16);
    buffer[3] = static_cast<unsigned char>(type >> 24);
    if (data && payloadLength > 0) std::memcpy(buffer + 4, data, static_cast<std::size_t>(payloadLength));
    else if (payloadLength > 0) std::memset(buffer + 4, 0, static_cast<std::size_t>(payloadLength));
    length = payloadLength + 4;
    next = nullptr;
    return length;
}

unsigned CBRCAST::GetType() const
{
    if (!buffer || length < 4) return 0;
    return static_cast<unsigned>(buffer[0]) | static_cast<unsigned>(buffer[1]) << 8 |
           static_cast<unsigned>(buffer[2]) << 16 | static_cast<unsigned>(buffer[3]) << 24;
}

int* CBRCAST::GetCodePtr() { return length >= 8 ? reinterpret_cast<int*>(buffer + 4) : nullptr; }

int CBRCAST::GetCode() const
{
    // Fewer than eight bytes in all answers 0; the copy avoids an unaligned read.
    if (length < 8) return 0;
    int code;
    std::memcpy(&code, buffer + 4, sizeof code);
    return code;
}

void FreeBroadcast(CBRCAST* record) { delete record; }
