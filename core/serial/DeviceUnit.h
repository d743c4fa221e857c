#pragma once
// Link settings and frame attributes: the two records that cross between the
// program and the serial library. Fields, names, defaults and meanings are
// fixed; the binary layout is native (pointers, a Linux port path).
#include <algorithm>
#include <cstdint>
#include <cstring>

class CallBackConnector;
class PlacementnewConstructorBase;

// How a frame or reply is recognised and how long to wait for it.
struct _serialagreementcluster {
    std::uint8_t marker = 1;         // always 1
    std::uint8_t flag = 0;           // 1: head found in a pending request; 2: frame that is not the awaited reply
    std::uint8_t headLength = 0;     // 0: head is a zero-terminated text; 1..128: number of bytes
    std::uint8_t tailLength = 0;     // the same for the tail
    std::uint8_t head[128] = {};
    std::uint8_t tail[128] = {};
    std::uint32_t timeoutMs = 0;     // reply time-out
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t retryIntervalMs = 0;
    std::uint32_t retryCount = 0;
    std::uint32_t last = 0;          // reserved; recognisers write 0 here in frames they flag 2

    // Marker 1, flag byte, all numbers 0; head and tail stay as they are.
    void Reset(std::uint8_t flagByte)
    {
        marker = 1;
        flag = flagByte;
        timeoutMs = reserved1 = reserved2 = retryIntervalMs = retryCount = last = 0;
    }

    void SetHead(const char* source, int length) { SetPattern(head, headLength, source, length); }
    void SetTail(const char* source, int length) { SetPattern(tail, tailLength, source, length); }

private:
    // length <= 0: a text pattern, at most 127 bytes copied, a zero byte after
    // them, the length byte 0 (-1 stores the number copied). length > 0: that
    // many bytes, at most 128, stored as the length.
    static void SetPattern(std::uint8_t (&pattern)[128], std::uint8_t& lengthByte, const char* source, int length)
    {
        std::memset(pattern, 0, sizeof pattern);
        int count = 0;
        if (length <= 0) {
            if (source) {
                while (count < 127 && source[count] != '\0') ++count;
            }
        } else {
            count = std::min(length, 128);
        }
        if (source && count > 0) std::memcpy(pattern, source, static_cast<std::size_t>(count));
        if (length == -1) lengthByte = static_cast<std::uint8_t>(count);
        else if (length <= 0) lengthByte = 0;
        else lengthByte = static_cast<std::uint8_t>(count);
        if (lengthByte == 0 && count < 128) pattern[count] = 0;
    }
};

// Which port to open and how. Copied by value.
struct _DeviceUnit {
    static constexpr int kPortNameUnits = 256;   // room for /dev/serial/by-id/... names

    std::uint32_t kind = 0;           // 1 is the only kind the program opens; 0 is opened as 1
    std::uint32_t baudRate = 115200;
    std::uint8_t line1 = 0;           // passed through unchanged
    std::uint8_t line2 = 8;
    std::uint8_t line3 = 0;
    std::uint8_t reserved0 = 0;
    char16_t portName[kPortNameUnits] = {};   // zero-terminated UTF-16
    std::uint8_t reserved1[12] = {};
    char address1[16] = {};
    char address2[16] = {};
    std::uint8_t reserved2[4] = {};
    char nameText[128] = {};          // for kind 32
    CallBackConnector* handler = nullptr;           // receives the frames the radio sends by itself
    _serialagreementcluster* attributes = nullptr;  // frame attributes of the link
    PlacementnewConstructorBase* factory = nullptr; // builds the receive-side recogniser
    std::uint8_t reserved3[8] = {};

    // Copies a zero-terminated UTF-16 port name, truncated to fit.
    void SetPortName(const char16_t* name)
    {
        std::size_t n = 0;
        if (name) {
            while (name[n] != u'\0' && n + 1 < kPortNameUnits) ++n;
            std::copy(name, name + n, portName);
        }
        std::fill(portName + n, portName + kPortNameUnits, u'\0');
    }
};
