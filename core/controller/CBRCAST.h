#pragma once
// A queued event record: the 32-bit type (little-endian) followed by the
// payload bytes. Owned by the broadcast queue once posted.
#include <cstdint>

struct CBRCAST {
    CBRCAST* next = nullptr;          // chained record freed with this one (never set)
    unsigned char* buffer = nullptr;  // type word, then the payload
    std::int32_t length = 0;          // 4 + payload length

    CBRCAST(unsigned type, int code);
    CBRCAST(unsigned type, const void* data, int length);
    ~CBRCAST();
    CBRCAST(const CBRCAST&) = delete;
    CBRCAST& operator=(const CBRCAST&) = delete;

    int Assign(unsigned type, const void* data, int length);
    unsigned GetType() const;
    int* GetCodePtr();
    int GetCode() const;
    // The payload bytes after the type word, and their number.
    const unsigned char* GetPayload() const { return buffer ? buffer + 4 : nullptr; }
    int GetPayloadLength() const { return length >= 4 ? length - 4 : 0; }
};

// Frees a record, its buffer and its chained records; null is accepted.
void FreeBroadcast(CBRCAST* record);
