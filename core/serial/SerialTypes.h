#pragma once
// Basic types shared with the serial library stand-in.
#include <cstdint>

// Opaque handle of an object the serial library hands out.
struct SerialObject;
using COBJECT = SerialObject*;

// WaitThread's answer when the wait ran out.
constexpr unsigned kWaitTimeoutCode = 258;

// Signal code of a frame that answers no request. It is no event number, so a
// stray frame never looks like a link state or a section reply to a window.
constexpr unsigned kUnaskedFrameSignal = 0x10000;

// Signal code of the notice a link hands its handler once, when the line hung
// up or failed (cable pulled, adapter gone). The notice carries no bytes.
constexpr unsigned kLinkLostSignal = 0x20000;

// First argument of a link's control call: kLinkControlQuery only answers
// whether the link is open and alive; kLinkControlCancelWaits also ends every
// submit now waiting for its reply (it answers null), leaving the link open.
constexpr int kLinkControlQuery = 0;
constexpr int kLinkControlCancelWaits = 1;
