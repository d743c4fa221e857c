#pragma once
// How the data model talks to a byte-frame radio: the attributes of a request
// and the transaction that sends it through the controller. The exchanges
// themselves (OnReadAll, OnWriteAll, OnWriteInputVoltageCal) and the request
// builders are DataModel members (ByteFrameCommands.cpp,
// ByteFrameRequests.cpp).
#include <cstddef>
#include <cstdint>

#include "core/controller/CallBackViewer.h"
#include "core/serial/DeviceUnit.h"
#include "device/byteframe/ByteFrame.h"

class CommandCut;
class IController;
class IThreadAffair;
class TextTokenizer;
class protocol;

namespace byteproto {

// Reply time-out, pause between sends, and the retry count that every request
// carries. Only the time-out follows the tests' time scale: the pause paces
// the line (a late reply that comes within it is no answer to the repeat),
// and the tests see it as the program keeps it.
inline constexpr std::uint32_t kReplyTimeoutMs = 3000;
inline constexpr std::uint32_t kRetryIntervalMs = 200;
inline constexpr std::uint32_t kRetryCount = 2;
// Longest port and baud texts that OnDeviceConnected takes, in bytes. Port
// names are Linux device paths such as /dev/serial/by-id/...
inline constexpr std::size_t kMaxPortText = _DeviceUnit::kPortNameUnits - 1;
inline constexpr std::size_t kMaxBaudText = 50;

// The attributes of a request whose reply begins with the four bytes `head`
// (and, as the link matches it, `tail`).
void RequestAttributes(_serialagreementcluster& attributes, const std::uint8_t* head, const std::uint8_t* tail);

// Sends the frame through the controller and waits for its reply: up to
// three sends, the retry interval apart, while no reply came. Within an
// exchange (OwedAnswersScope), a send whose answer an earlier try of another
// request may still bring goes out only once a short read brought the
// exchange back in step; when that read cannot, the frame is not sent.
// Stores the reply (owned by the caller) or null; a missing controller or an
// empty frame sends nothing and stores null. Once `cut` (when given) is cut,
// nothing is sent again.
void Transact(IController* controller, const std::uint8_t* frame, unsigned length, protocol** reply,
              IThreadAffair* unit, const std::uint8_t* expectedHead, const std::uint8_t* expectedTail,
              CommandCut* cut = nullptr);

// What the requests on this thread noted since the notes were last taken.
struct StepNotes {
    // A Transact had an answer that came but could not be used (another
    // request's, one whose items do not parse whole, one the link refused as
    // damaged or found cut short): tells such a step apart from one that got
    // no reply at all.
    bool unusableReply = false;
    // A request builder sent nothing: its frame could not be built from the
    // values.
    bool unbuiltFrame = false;
};
// The notes since the last call; they are cleared.
StepNotes TakeStepNotes();

// The event codes of a write's two steps after its sections, which no script
// section names. A write that got every section confirmed but not its save,
// or not its exit from configuration mode, delivers under the step's code
// why no confirmation came (a section reason: nothing in time, an answer that
// could not be used, a lost or closed link), before its end: the sections
// reached the radio, yet may not survive a power cycle, or the radio may
// still be in configuration mode.
inline constexpr BroadcastType kWriteSaveStep = 35;
inline constexpr BroadcastType kWriteExitStep = 36;

// Reply time-out of the exit frame a cut command sends, once.
inline constexpr std::uint32_t kCutExitTimeoutMs = 500;

// The values of a script section after its name (the tokenizer's first
// item), split at 0x17 0x17.
Values TakeValues(TextTokenizer* section);

} // namespace byteproto
