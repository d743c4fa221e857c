#pragma once
// Text services of the serial library: UTF-16 <-> GBK conversion and byte
// helpers. 8-bit text everywhere in the program is GBK (code page 936).
#include <cstddef>
#include <string>

// Converts `count` UTF-16 units of `source` (count < 0: up to the first zero)
// to GBK. With a null output and size 0 answers the bytes needed (without a
// terminating zero); otherwise writes at most size-1 bytes and a zero and
// answers the bytes written; a text that does not fit is cut before the
// first character that would not fit whole. Characters that GBK lacks
// become '?'.
int Wide2MulBytes(const char16_t* source, int count, char* output, int size);
// Converts `count` GBK bytes (count < 0: up to the first zero) to UTF-16; same
// size rules, counted in UTF-16 units. Bytes that are no GBK become '?'.
int Mul2WideByte(const char* source, int count, char16_t* output, int size);

// Convenience forms of the two conversions.
std::string ToGbk(const std::u16string& text);
std::u16string FromGbk(const std::string& text);
// Conversions for file contents, paths and the log, which are UTF-8. What
// cannot be converted becomes '?'.
std::string GbkToUtf8(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

// True for a printable ASCII byte (0x20..0x7E).
bool IsASNIVisibleChar(unsigned char c);
// True when every one of the n bytes is visible or one of "\t\r\n".
bool IsASNIVisibleChars(const unsigned char* data, int n);
// Number of bytes from `from` up to (not including) `to`; 0 when either is null
// or `to` lies before `from`.
int ptoplen(const void* from, const void* to);
// First occurrence of the m bytes of `pattern` in the n bytes of `data` (zero
// bytes included), or null.
const unsigned char* strstr818(const unsigned char* data, int n, const unsigned char* pattern, int m);
