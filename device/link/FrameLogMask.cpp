#include "device/link/FrameLogMask.h"

#include <cstddef>
#include <mutex>

#include "core/serial/Protocol.h"

namespace {
constexpr unsigned char kStx = 0x02;
constexpr unsigned char kWriteSecretTag = 'E';
constexpr unsigned char kReadSecretTag = 'D';
constexpr unsigned char kNetworkWriteFirstTag = 'y';

// Walks {tag, 16-bit length, value} items from `first` up to the check byte
// and stars out the values of `secretTag`. A value that runs past the end is
// starred up to the end.
void MaskItems(std::vector<unsigned char>& bytes, std::size_t first, unsigned char secretTag)
{
    if (bytes.size() < 2) return;
    const std::size_t end = bytes.size() - 2;   // the check byte and ETX follow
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
} // namespace

void MaskFrameForLog(std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 8 || bytes[0] != kStx) return;
    if (bytes[1] == 'W' && bytes[5] == kNetworkWriteFirstTag) {
        // 02 'W' length(2) count items...
        MaskItems(bytes, 5, kWriteSecretTag);
    } else if (bytes[1] == 'R' && bytes[2] == 0x01 && bytes[3] == 'z') {
        // 02 'R' 01 'z' length(2) items...
        MaskItems(bytes, 6, kReadSecretTag);
    }
}

void InstallFrameLogMask()
{
    static std::once_flag once;
    std::call_once(once, [] { protocol::SetLogMasker(MaskFrameForLog); });
}
