#pragma once
// The program's splitter of 8-bit text. The delimiter is a whole string (never
// a set of characters): scripts split at 0x04 0x04, values at 0x17 0x17,
// arguments at "=", text replies at "\r\n", parameter-file lines at " ". With
// an empty delimiter the tokenizer only carries a copy of some bytes, read back
// with GetData and GetLength (reply frames travel to the UI thread this way).
#include <string>

class TextTokenizer {
public:
    // Copies `length` bytes of `data` (zero bytes included) and ends the copy
    // with a zero byte. Null data is taken as no bytes; a null delimiter as
    // the empty one.
    TextTokenizer(const void* data, unsigned length, const char* delimiter);
    ~TextTokenizer();
    TextTokenizer(const TextTokenizer&) = delete;
    TextTokenizer& operator=(const TextTokenizer&) = delete;

    // The text up to the next whole delimiter (or to the end of the text),
    // moving past the delimiter. The text ends at its first zero byte.
    // Adjacent delimiters give an empty token; a delimiter at the very end
    // gives no empty last token; after the end, empty strings.
    std::string NextToken();
    // True while text is left.
    bool HasMoreTokens() const;
    // The copy of the bytes (tokens already taken have their delimiter's
    // first byte replaced by a zero).
    const unsigned char* GetData() const { return buffer_; }
    // The length given to the constructor.
    unsigned GetLength() const { return size_ - 1; }

private:
    TextTokenizer* nested_ = nullptr;  // never set by the program; deleted when set
    std::string delimiter_;
    unsigned char* buffer_ = nullptr;  // length + 1 bytes, the last a zero
    unsigned size_ = 1;                // length + 1
    unsigned char* cursor_ = nullptr;  // start of the next token
};
