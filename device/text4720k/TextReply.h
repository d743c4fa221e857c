#pragma once
// Decoding of the 4720K terminal's collected answers into the device record.
#include <string>

struct DeviceData;

namespace text4720k {

// Highest number of channels the terminal reports; a larger count, and a
// channel number outside the list, is ignored (and logged).
inline constexpr int kMaxChannelCount = 99;

// Fills the record's parameters from the answer text: one answer a line,
// lines ending with CR LF, each line "keyword value ..."; the free texts
// (firmware, sub-firmware, serial number, hardware version) are the whole
// rest of their line, blanks inside kept. White space around a value is no
// part of it. A null record only
// evaluates the "ACK" lines. Answers 0 when the last "ACK" line's value was
// not "OK", else 1. The text ends at its first zero byte.
int ParseTextAnswers(const unsigned char* data, unsigned length, DeviceData* record);

// The leading decimal number of a text (blanks, an optional sign, digits).
// False when the text holds no digit there; a number too large saturates.
bool LeadingNumber(const std::string& text, long long* value);

} // namespace text4720k
