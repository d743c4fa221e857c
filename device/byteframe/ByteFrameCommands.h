#pragma once
// The exchanges the data model runs with a byte-frame radio: connect, read
// everything, write everything, calibrate the input voltage. Every frame goes
// out through Transact and the controller; each exchange holds lock 1 for its
// whole run and reports through its unit of work.
#include <cstdint>

#include "core/serial/DeviceUnit.h"
#include "device/byteframe/ByteFrame.h"

class IController;
class IThreadAffair;
class TextTokenizer;
class protocol;

namespace byteframe {

// Reply time-out, pause between sends, and the link's own retry count that
// every request carries (before the time-out scale of the tests).
inline constexpr std::uint32_t kReplyTimeoutMs = 3000;
inline constexpr std::uint32_t kRetryIntervalMs = 200;
inline constexpr std::uint32_t kRetryCount = 2;
// Longest port and baud texts that OnDeviceConnected takes (bytes). Port
// names are Linux device paths such as /dev/serial/by-id/...
inline constexpr std::size_t kMaxPortText = 255;
inline constexpr std::size_t kMaxBaudText = 50;

// What an exchange works with.
struct Context {
    IController* controller = nullptr;
    const std::uint8_t* editableFlags = nullptr;   // 20 bytes
    const std::uint8_t* networkFlags = nullptr;    // 9 bytes
};

// The attributes of a request that awaits a reply beginning with `expected`.
void RequestAttributes(_serialagreementcluster& attributes, const std::uint8_t* head, const std::uint8_t* tail);

// Sends `frame` and waits for the reply: up to three sends, the retry
// interval apart, while no reply came. Stores the reply (owned by the caller)
// or null. A null or empty frame sends nothing and stores null.
void Transact(IController* controller, const std::uint8_t* frame, unsigned length, protocol** reply,
              IThreadAffair* unit, const std::uint8_t* expectedHead, const std::uint8_t* expectedTail);
protocol* Transact(IController* controller, const Frame& frame, const Expected& expected);

// The exchanges. result: -1 on failure, left as it came on success.
void ReadAll(const Context& context, IThreadAffair* unit, TextTokenizer* items, int* result);
void WriteAll(const Context& context, IThreadAffair* unit, TextTokenizer* items, int* result);
void WriteInputVoltageCal(const Context& context, IThreadAffair* unit, TextTokenizer* items, int* result);
// edition: the data model's copy of the edition code (9 selects the text
// protocol's framing and recogniser). result: 0 when the settings were handed
// to the controller, -1 otherwise.
void DeviceConnected(IController* controller, int edition, IThreadAffair* unit, TextTokenizer* items, int* result);

// The values of a script section: its items after the name, split at 0x17 0x17.
Values SectionValues(const std::string& section);

} // namespace byteframe
