#include "device/link/FrameLogMask.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/serial/Protocol.h"
#include "device/byteframe/ByteFrame.h"

namespace {
using Bytes = std::vector<unsigned char>;

constexpr unsigned char kStx = 0x02;
constexpr unsigned char kHidden = '*';

// A frame that may carry the server password: the tag of the password's item,
// every tag its items may carry, and those that only the network settings
// carry.
struct SecretLayout {
    unsigned char secretTag;
    std::string_view tags;
    std::string_view networkTags;
};
// 02 'R' 01 'z' length(2) items check 03: any read reply.
constexpr SecretLayout kReadReply{'D', "ABCDEFGHIdefghiklmnoprsvwxyz", "yzABCDEF"};
// 02 'W' length(2) count items check 03 whose first item is 'y': the network
// write, whose length counts from STX to the last item byte.
constexpr SecretLayout kNetworkWrite{'E', "yABCDEFG", "yABCDEFG"};

bool Has(std::string_view tags, unsigned char tag) { return tags.find(static_cast<char>(tag)) != std::string_view::npos; }

std::size_t Field16(const Bytes& b, std::size_t at) { return (static_cast<std::size_t>(b[at]) << 8) | b[at + 1]; }

// The length of a frame that begins whole and undamaged at s (an
// acknowledgement or a read reply), or 0.
std::size_t WholeFrameAt(const Bytes& b, std::size_t s)
{
    const std::size_t n = b.size();
    if (s + 5 > n || b[s] != kStx) return 0;
    if (b[s + 1] == 'A') {
        // Accepted at its first end byte at which the sum comes to zero.
        for (std::size_t e = s + 3; e < n && e < s + 8; ++e) {
            if (byteproto::CheckFrame(b.data() + s, e - s + 1)) return e - s + 1;
        }
        return 0;
    }
    if (b[s + 1] == 'R' && s + 8 <= n && b[s + 2] == 0x01 && b[s + 3] == 'z') {
        const std::size_t length = Field16(b, s + 4) + 8;
        if (s + length <= n && byteproto::CheckFrame(b.data() + s, length)) return length;
    }
    return 0;
}

// Where hiding after a damaged frame may stop: the start of the next whole
// frame after `from` (a password is text, so no whole frame begins inside
// it), or the end of the bytes.
std::size_t NextWholeFrame(const Bytes& b, std::size_t from)
{
    for (std::size_t s = from; s < b.size(); ++s) {
        if (WholeFrameAt(b, s)) return s;
    }
    return b.size();
}

void Hide(std::vector<bool>& hide, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to && i < hide.size(); ++i) hide[i] = true;
}

// Marks the password of one frame whose items begin at `first` and end
// before `itemsEnd` (which the bytes may not reach), `whole` when the frame
// arrived complete with a right check byte.
//
// A whole frame arrived as the radio sent it: its items are where their
// lengths say, whatever their tags, and when they fill the frame exactly the
// password's value alone is hidden. Otherwise the frame was cut short or
// damaged (a byte lost, added or changed), and its items cannot be trusted:
// the password's value may be longer than its length says, or sit inside
// what reads as another item. From the password's tag, when it was found,
// everything up to the next whole frame is hidden; when it was not,
// everything of a frame that shows network items (or none that can be read).
// A whole frame whose items do not fill it exactly is as little to be trusted
// and keeps nothing of its items when it shows network items or the tag.
void MarkFrame(const Bytes& b, std::size_t first, std::size_t itemsEnd, bool whole, const SecretLayout& layout,
               std::vector<bool>& hide)
{
    const std::size_t n = b.size();
    const std::size_t end = std::min(n, itemsEnd);
    std::size_t p = first;
    std::vector<std::pair<std::size_t, std::size_t>> secrets;   // values, as their lengths say
    bool network = false;
    while (p < end) {
        if (p + 3 > end) break;
        const unsigned char tag = b[p];
        if (!whole && !Has(layout.tags, tag)) break;
        network = network || Has(layout.networkTags, tag);
        const std::size_t valueEnd = p + 3 + Field16(b, p + 1);
        if (tag == layout.secretTag) secrets.emplace_back(p + 3, valueEnd);
        if (valueEnd > end) break;
        p = valueEnd;
    }
    if (whole && p == itemsEnd) {
        for (const auto& [from, to] : secrets) Hide(hide, from, to);
        return;
    }

    if (whole) {
        // Its items do not fill it as their lengths say: an item may have
        // run over the password's tag, so where the password is cannot be
        // told. A whole frame ends where its length says.
        if (network || !secrets.empty()) Hide(hide, first, itemsEnd);
        return;
    }
    const std::size_t stop = NextWholeFrame(b, first);
    if (!secrets.empty()) Hide(hide, secrets.front().first, stop);
    else if (network || p == first) Hide(hide, first, stop);
}

// 'R' 01 'z' at h: a read reply's head, with its STX before it or lost.
void MarkReadReplyAt(const Bytes& b, std::size_t h, std::vector<bool>& hide)
{
    const std::size_t n = b.size();
    if (h + 3 > n || b[h] != 'R' || b[h + 1] != 0x01 || b[h + 2] != 'z') return;
    const std::size_t first = h + 5;
    if (first > n) return;   // the length has not arrived: no item has either
    const std::size_t itemsEnd = first + Field16(b, h + 3);
    const bool whole = h > 0 && b[h - 1] == kStx && WholeFrameAt(b, h - 1) == itemsEnd - h + 3;
    MarkFrame(b, first, itemsEnd, whole, kReadReply, hide);
}

// 02 'W' length(2) count 'y' at s: the network write.
void MarkNetworkWriteAt(const Bytes& b, std::size_t s, std::vector<bool>& hide)
{
    const std::size_t n = b.size();
    if (s + 6 > n || b[s] != kStx || b[s + 1] != 'W' || b[s + 5] != 'y') return;
    const std::size_t itemsEnd = s + Field16(b, s + 2);
    const bool whole = itemsEnd + 2 <= n && itemsEnd > s + 5 && byteproto::CheckFrame(b.data() + s, itemsEnd + 2 - s);
    MarkFrame(b, s + 5, itemsEnd, whole, kNetworkWrite, hide);
}
} // namespace

void MaskFrameForLog(std::vector<unsigned char>& bytes)
{
    // The bytes are one frame, or a run of received bytes in which noise,
    // whole frames and frames cut short or damaged may follow each other.
    // Every place where a frame that may carry the password begins is looked
    // at in the bytes as they came, so that hiding one frame's bytes never
    // hides where the next begins. A false start hides more than needed,
    // never less.
    std::vector<bool> hide(bytes.size(), false);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        MarkReadReplyAt(bytes, i, hide);
        MarkNetworkWriteAt(bytes, i, hide);
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (hide[i]) bytes[i] = kHidden;
    }
}

void InstallFrameLogMask()
{
    static std::once_flag once;
    std::call_once(once, [] { protocol::SetLogMasker(MaskFrameForLog); });
}
