#pragma once
// What a window sees of a message window: one operation that adds or updates
// a status line.

// The states a status line shows.
namespace linestate {
inline constexpr int kInProgress = 0;
inline constexpr int kFailed = 2;
inline constexpr int kSucceeded = 6;
}  // namespace linestate

class IMessage {
public:
    virtual ~IMessage() = default;
    // key: the 8-bit language key of the line's text; lineNumber: the
    // operation the line belongs to (a later line with the same number updates
    // that operation's state); state: one of linestate.
    // Answers 0, or -1 when the interface belongs to no message window.
    virtual int Show(const char* key, int lineNumber, int state) = 0;
};

// Kinds of message window. Only the information layout (low four bits 1)
// exists; bit 0x10 asks for it modeless.
constexpr int kMessageKindInformation = 0x11;
