#include "device/link/FrameLogMask.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "core/serial/Protocol.h"

namespace {
constexpr unsigned char kStx = 0x02;
constexpr unsigned char kWriteSecretTag = 'E';
constexpr unsigned char kReadSecretTag = 'D';
constexpr unsigned char kNetworkWriteFirstTag = 'y';

// Walks {tag, 16-bit length, value} items from `first` up to `end` and stars
// out the values of `secretTag`. A value that runs past the end is starred
// up to the end.
void MaskItems(std::vector<unsigned char>& bytes, std::size_t first, std::size_t end, unsigned char secretTag)
{
    std::size_t p = first;
    while (p + 3 <= end) {
        const unsigned char tag = bytes[p];
        const std::size_t length = (static_cast<std::size_t>(bytes[p + 1]) << 8) | bytes[p + 2];
        const std::size_t value = p + 3;
        const std::size_t stop = std::min(end, value + length);
        if (tag == secretTag) {
            for (std::size_t i = value; i < stop; ++i) bytes[i] = '*';
        }
        p = value + length;
    }
}

std::size_t Field16(const std::vector<unsigned char>& bytes, std::size_t at)
{
    return (static_cast<std::size_t>(bytes[at]) << 8) | bytes[at + 1];
}

// Masks the frame that begins at `s` when it can carry the password. Its
// item bytes end before its check byte, or where the bytes end when the frame
// was cut short.
void MaskFrameAt(std::vector<unsigned char>& bytes, std::size_t s)
{
    const std::size_t n = bytes.size();
    if (s + 6 > n) return;
    if (bytes[s + 1] == 'W' && bytes[s + 5] == kNetworkWriteFirstTag) {
        // 02 'W' length(2) count items...; the length counts from STX to the
        // last item byte.
        MaskItems(bytes, s + 5, std::min(n, s + Field16(bytes, s + 2)), kWriteSecretTag);
    } else if (bytes[s + 1] == 'R' && bytes[s + 2] == 0x01 && bytes[s + 3] == 'z') {
        // 02 'R' 01 'z' length(2) items...
        MaskItems(bytes, s + 6, std::min(n, s + 6 + Field16(bytes, s + 4)), kReadSecretTag);
    }
}
} // namespace

void MaskFrameForLog(std::vector<unsigned char>& bytes)
{
    // The bytes are one frame, or a run of received bytes in which noise,
    // whole frames and a frame cut short may follow each other: every STX may
    // begin a frame. A false start masks more than needed, never less.
    for (std::size_t s = 0; s < bytes.size(); ++s) {
        if (bytes[s] == kStx) MaskFrameAt(bytes, s);
    }
}

void InstallFrameLogMask()
{
    static std::once_flag once;
    std::call_once(once, [] { protocol::SetLogMasker(MaskFrameForLog); });
}
