/*
 * Splits a private zero-terminated copy of the input at each occurrence of a delimiter string.
 * NextToken overwrites the delimiter's first byte with zero and moves the cursor past it, so
 * tokens come out one at a time from left to right.
 */
#include "core/app/TextTokenizer.h"

#include <cstring>

TextTokenizer::TextTokenizer(const void* data, unsigned length, const char* delimiter)
    : delimiter_(delimiter ? delimiter : "")
{
    if (!data) length = 0;
    size_ = length + 1;
    buffer_ = new unsigned char[size_];
    if (length) std::memcpy(buffer_, data, length);
    buffer_[length] = 0;
    cursor_ = buffer_;
}

TextTokenizer::~TextTokenizer()
{
    delete[] buffer_;
    delete nested_;
}

bool TextTokenizer::HasMoreTokens() const { return cursor_ && *cursor_ != 0; }

std::string TextTokenizer::NextToken()
{
    if (!cursor_) return std::string();
    unsigned char* start = cursor_;
    // The text stops at its first zero byte.
    std::size_t rest = std::strlen(reinterpret_cast<const char*>(start));
    if (delimiter_.empty()) {
        cursor_ = start + rest;
        return std::string(reinterpret_cast<const char*>(start), rest);
    }
    const std::size_t d = delimiter_.size();
    // With "=", "a=b=c" yields "a", "b", "c" and then empty; "a=" yields "a", after which
    // HasMoreTokens is false and NextToken answers empty.
    for (std::size_t i = 0; i + d <= rest; ++i) {
        if (std::memcmp(start + i, delimiter_.data(), d) == 0) {
            start[i] = 0;
            cursor_ = start + i + d;
            return std::string(reinterpret_cast<const char*>(start), i);
        }
    }
    cursor_ = start + rest;
    return std::string(reinterpret_cast<const char*>(start), rest);
}
