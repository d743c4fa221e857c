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
