/*
 * Holds one frame's bytes together with a copy of its attribute block. It also keeps one
 * process-wide masking function, which rewrites copies of bytes before they reach a log. HexForLog
 * and ToString both mask a copy first and then format it as hex, so the stored data itself never
 * changes.
 */
#include "core/serial/Protocol.h"

#include <cstdio>
#include <mutex>

namespace {
// Local statics are built on first use, whatever the order of static initialisation.
std::mutex& MaskerMutex()
{
    static std::mutex m;
    return m;
}
protocol::LogMasker& Masker()
{
    static protocol::LogMasker masker;
    return masker;
}
} // namespace

protocol::protocol(const unsigned char* data, int offset, int length, const _serialagreementcluster* attributes)
{
    // Copies length bytes from data + offset. Null data, a non-positive length or a negative
    // offset leaves the frame empty.
    if (data && length > 0 && offset >= 0) data_.assign(data + offset, data + offset + length);
    if (attributes) attributes_ = *attributes;
}

protocol::protocol(int capacity)
{
    if (capacity > 0) data_.reserve(static_cast<std::size_t>(capacity));
}

protocol::~protocol() = default;
protocol::protocol(const protocol& other) = default;
protocol& protocol::operator=(const protocol& other) = default;

void protocol::SetAttribute(const _serialagreementcluster* attributes)
{
    if (attributes) attributes_ = *attributes;
}

void protocol::LoadData(const unsigned char* data, int offset, int length, bool append)
{
    // Without append the old contents go even if the new input is rejected.
    if (!append) data_.clear();
    if (data && length > 0 && offset >= 0) data_.insert(data_.end(), data + offset, data + offset + length);
}

void protocol::PurgeData() { data_.clear(); }

void protocol::SetLogMasker(LogMasker masker)
{
    std::lock_guard<std::mutex> g(MaskerMutex());
    Masker() = std::move(masker);
}

void protocol::MaskForLog(std::vector<unsigned char>& bytes)
{
    // Copied under the lock and called outside it, so a slow masker holds no lock and a concurrent
    // replacement does not affect this call.
    LogMasker masker;
    {
        std::lock_guard<std::mutex> g(MaskerMutex());
        masker = Masker();
    }
    if (masker) masker(bytes);
}

std::string HexBytes(const unsigned char* bytes, std::size_t count)
{
    std::string text;
    // Three characters per byte: two hex digits and a space, for example "0A ".
    text.reserve(count * 3);
    char hex[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        text += hex;
    }
    return text;
}

std::string protocol::HexForLog(std::vector<unsigned char> bytes)
{
    MaskForLog(bytes);
    return HexBytes(bytes.data(), bytes.size());
}

int protocol::ToString(char* buffer, int size) const
{
    if (!buffer || size <= 0) return 0;
    std::vector<unsigned char> bytes = data_;
    MaskForLog(bytes);
    int written = std::snprintf(buffer, static_cast<std::size_t>(size), "frame[%d]:", static_cast<int>(bytes.size()));
    if (written < 0) { buffer[0] = '\0'; return 0; }
    // The header was cut short; snprintf stored size-1 characters.
    if (written >= size) return size - 1;
    for (unsigned char b : bytes) {
        // Stops before a byte whose " XX" would leave no room for the terminator. With size 16,
        // "frame[2]:" is 9 characters, the two bytes bring it to 15, and the terminator goes at
        // index 15.
        if (written + 3 >= size) break;
        std::snprintf(buffer + written, static_cast<std::size_t>(size - written), " %02X", b);
        written += 3;
    }
    return written;
}
