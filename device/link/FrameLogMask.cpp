#include "device/link/FrameLogMask.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/serial/Protocol.h"
#include "device/byteframe/ByteFrame.h"

namespace {
using Bytes = std::vector<unsigned char>;

constexpr unsigned char kStx = 0x02;
constexpr unsigned char kEtx = 0x03;
constexpr unsigned char kHidden = '*';
// This many bytes of a known password in a row are hidden wherever they show.
constexpr std::size_t kKnownRun = 4;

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
// Network items of either direction, and the tags under which one direction
// or the other carries the password: items seen without their frame's head
// do not tell which direction they belong to.
constexpr std::string_view kAnyNetworkTags = "yzABCDEFG";
constexpr std::string_view kAnyPasswordTags = "DE";

bool Has(std::string_view tags, unsigned char tag) { return tags.find(static_cast<char>(tag)) != std::string_view::npos; }

std::size_t Field16(const Bytes& b, std::size_t at) { return (static_cast<std::size_t>(b[at]) << 8) | b[at + 1]; }

// One run of bytes on its way to a log line: where whole frames lie in it,
// what of it is to be hidden, and the stretches where a damaged frame of the
// network settings may hold the password.
class Run {
public:
    explicit Run(const Bytes& bytes) : b(bytes), hide(bytes.size(), false)
    {
        const std::size_t n = b.size();
        whole_.assign(n, 0);
        inWhole_.assign(n, false);
        framed_.assign(n, false);
        placed_.assign(n, false);
        for (std::size_t s = 0; s < n; ++s) {
            whole_[s] = FindWholeFrame(s);
            if (whole_[s] == 0) continue;
            wholeStarts_.push_back(s);
            std::fill(inWhole_.begin() + static_cast<std::ptrdiff_t>(s),
                      inWhole_.begin() + static_cast<std::ptrdiff_t>(s + whole_[s]), true);
        }
    }

    // A frame the byte-frame protocol's check takes over `length` bytes from s.
    bool Sealed(std::size_t s, std::size_t length) const
    {
        return s + length <= b.size() && byteproto::CheckFrame(b.data() + s, length);
    }
    // The length of the whole frame that begins at s, or 0.
    std::size_t WholeAt(std::size_t s) const { return s < whole_.size() ? whole_[s] : 0; }
    bool InWhole(std::size_t i) const { return inWhole_[i]; }
    // An item read from a frame whose head says what its items are: seen
    // without that head, the same items could not tell which of them holds
    // the password.
    void Framed(std::size_t item) { framed_[item] = true; }
    bool IsFramed(std::size_t i) const { return framed_[i]; }
    // Bytes that a frame's head says are something other than the password:
    // the head itself and the items read from it in a row (the password's
    // value is hidden apart), and its check byte and ETX where the items
    // fill it exactly. So are the bytes of a whole frame.
    void Place(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to && i < placed_.size(); ++i) placed_[i] = true;
    }
    bool IsPlaced(std::size_t i) const { return placed_[i] || inWhole_[i]; }
    // A whole frame that ends at `end` may have been cut inside its password:
    // what follows it, up to the next STX (a password is text), may be the
    // password's rest.
    void RunOn(std::size_t end)
    {
        std::size_t to = end;
        while (to < b.size() && b[to] != kStx) ++to;
        Hide(end, to);
        Suspect(end, to);
        runOn_.push_back(end);
    }
    bool RunsOn(std::size_t end) const { return std::find(runOn_.begin(), runOn_.end(), end) != runOn_.end(); }
    // Where hiding after a damaged frame may stop: the start of the next whole
    // frame at or after `from` (a password is text, so no whole frame begins
    // inside it), or the end of the bytes.
    std::size_t NextWholeFrame(std::size_t from) const
    {
        const auto at = std::lower_bound(wholeStarts_.begin(), wholeStarts_.end(), from);
        return at == wholeStarts_.end() ? b.size() : *at;
    }

    void Hide(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to && i < hide.size(); ++i) hide[i] = true;
    }
    // A stretch where a damaged frame of the network settings may hold the
    // password somewhere its items no longer say.
    void Suspect(std::size_t from, std::size_t to) { suspect.emplace_back(from, std::min(to, b.size())); }

    const Bytes& b;
    std::vector<bool> hide;
    std::vector<std::pair<std::size_t, std::size_t>> suspect;

private:
    // An acknowledgement, a read reply or a write, whole and undamaged.
    std::size_t FindWholeFrame(std::size_t s) const
    {
        const std::size_t n = b.size();
        if (s + 5 > n || b[s] != kStx) return 0;
        switch (b[s + 1]) {
        case 'A':
            // Accepted at its first end byte at which the sum comes to zero.
            for (std::size_t e = s + 3; e < n && e < s + 8; ++e) {
                if (Sealed(s, e - s + 1)) return e - s + 1;
            }
            return 0;
        case 'R':
            if (s + 8 <= n && b[s + 2] == 0x01 && b[s + 3] == 'z' && Sealed(s, Field16(b, s + 4) + 8))
                return Field16(b, s + 4) + 8;
            return 0;
        case 'W': {
            // Writes whose items are collected first count their length from
            // STX to the last item byte; the fixed ones count the count byte
            // and the items.
            const std::size_t field = Field16(b, s + 2);
            for (const std::size_t length : {field + 2, field + 6}) {
                if (Sealed(s, length)) return length;
            }
            return 0;
        }
        default: return 0;
        }
    }

    std::vector<std::size_t> whole_;
    std::vector<bool> inWhole_;
    std::vector<bool> framed_;
    std::vector<bool> placed_;
    std::vector<std::size_t> wholeStarts_;
    std::vector<std::size_t> runOn_;
};

// Marks the password of one frame whose head begins at `head`, whose items
// begin at `first` and end before `itemsEnd` (which the bytes may not reach),
// `whole` when the frame arrived complete with a right check byte.
//
// A whole frame arrived as the radio sent it: its items are where their
// lengths say, whatever their tags, and when they fill the frame exactly the
// password's value alone is hidden. Otherwise the frame was cut short or
// damaged (a byte lost, added or changed), and its items cannot be trusted:
// the password's value may be longer than its length says, or sit inside
// what reads as another item. From the password's tag, when it was found,
// everything up to the next whole frame is hidden; when it was not,
// everything of a frame that shows network items (or none that can be read).
//
// A whole frame whose items do not fill it exactly is as little to be
// trusted, and so is one whose password holds an end byte: the receive side
// ends a frame at any end byte whose check comes right, so an end byte the
// line added inside or in front of the password item can end the frame
// inside the password, its check byte being the password's byte and its rest
// coming behind the frame. Such a frame keeps nothing of its items, its check
// byte and ETX included, when it shows network items, the password's tag, or
// a password's tag further on whose length runs past its items; and what
// follows it, up to the next STX, is hidden too.
void MarkFrame(Run& run, std::size_t head, std::size_t first, std::size_t itemsEnd, bool whole,
               const SecretLayout& layout)
{
    const Bytes& b = run.b;
    const std::size_t end = std::min(b.size(), itemsEnd);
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
        run.Framed(p);
        p = valueEnd;
    }
    run.Place(head, p);
    if (p == itemsEnd && itemsEnd + 1 < b.size() && b[itemsEnd + 1] == kEtx) run.Place(itemsEnd, itemsEnd + 2);
    const auto holdsEnd = [&b](const std::pair<std::size_t, std::size_t>& value) {
        const auto from = b.begin() + static_cast<std::ptrdiff_t>(value.first);
        const auto to = b.begin() + static_cast<std::ptrdiff_t>(std::min(value.second, b.size()));
        return std::find(from, to, kEtx) != to;
    };
    if (whole && p == itemsEnd && std::none_of(secrets.begin(), secrets.end(), holdsEnd)) {
        for (const auto& [from, to] : secrets) run.Hide(from, to);
        return;
    }

    if (whole) {
        // A whole frame ends where its length says, its check byte and ETX
        // behind its items.
        const std::size_t frameEnd = itemsEnd + 2;
        bool tagRunsPast = false;
        for (std::size_t q = p; q < itemsEnd && !tagRunsPast; ++q)
            tagRunsPast = b[q] == layout.secretTag && q + 3 + Field16(b, q + 1) > itemsEnd;
        if (network || !secrets.empty() || tagRunsPast) {
            run.Hide(first, frameEnd);
            run.Suspect(first, frameEnd);
            run.RunOn(frameEnd);
        }
        return;
    }
    const std::size_t stop = run.NextWholeFrame(first);
    if (!secrets.empty()) run.Hide(secrets.front().first, stop);
    else if (network || p == first) run.Hide(first, stop);
    if (network || !secrets.empty() || p == first) run.Suspect(first, stop);
}

// 'R' 01 'z' at h: a read reply's head, with its STX before it or lost.
void MarkReadReplyAt(Run& run, std::size_t h)
{
    const Bytes& b = run.b;
    const std::size_t n = b.size();
    if (h + 3 > n || b[h] != 'R' || b[h + 1] != 0x01 || b[h + 2] != 'z') return;
    const std::size_t first = h + 5;
    if (first > n) return;   // the length has not arrived: no item has either
    const std::size_t itemsEnd = first + Field16(b, h + 3);
    const bool stx = h > 0 && b[h - 1] == kStx;
    const bool whole = stx && run.WholeAt(h - 1) == itemsEnd - h + 3;
    MarkFrame(run, stx ? h - 1 : h, first, itemsEnd, whole, kReadReply);
}

// 02 'W' length(2) count 'y' at s: the network write.
void MarkNetworkWriteAt(Run& run, std::size_t s)
{
    const Bytes& b = run.b;
    const std::size_t n = b.size();
    if (s + 6 > n || b[s] != kStx || b[s + 1] != 'W' || b[s + 5] != 'y') return;
    const std::size_t itemsEnd = s + Field16(b, s + 2);
    const bool whole = itemsEnd > s + 5 && run.Sealed(s, itemsEnd + 2 - s);
    MarkFrame(run, s, s + 5, itemsEnd, whole, kNetworkWrite);
}

// Network items at p outside every whole frame: what is left of a network
// write or reply whose head was lost, cut off by the recogniser or damaged
// (the echo of a write that lost its STX, a byte added after a write's
// count, a reply that lost a byte of its length). They begin with the 'y'
// item (one byte or none), which opens the network settings in both
// directions, or are two network items in a row. They cannot say whether
// they were sent or received, so the password may be under either of its
// tags: from the first such item's value, or from where the items stop
// reading as network items (a byte lost or added there may have moved the
// password out of its item), everything up to the next whole frame is
// hidden.
void MarkNetworkItemsAt(Run& run, std::size_t p)
{
    const Bytes& b = run.b;
    if (p + 3 > b.size() || run.InWhole(p) || run.IsFramed(p) || !Has(kAnyNetworkTags, b[p])) return;
    // The items end at the next whole frame, whatever their lengths say.
    const std::size_t limit = run.NextWholeFrame(p);
    const std::size_t firstEnd = p + 3 + Field16(b, p + 1);
    if (firstEnd > limit) return;
    const bool begins = b[p] == 'y' ? firstEnd <= p + 4 : firstEnd + 3 <= limit && Has(kAnyNetworkTags, b[firstEnd]);
    if (!begins) return;

    std::size_t from = p;
    while (from + 3 <= limit && Has(kAnyNetworkTags, b[from])) {
        const std::size_t valueEnd = from + 3 + Field16(b, from + 1);
        // A value that runs past the items may have swallowed the password.
        if (Has(kAnyPasswordTags, b[from]) || valueEnd > limit) {
            from += 3;
            break;
        }
        from = valueEnd;
    }
    run.Hide(from, limit);
    run.Suspect(p, limit);
}

// The passwords noted for the mask, one of each kind.
struct KnownSecrets {
    std::mutex mutex;
    std::array<std::string, 3> passwords;
};

KnownSecrets& Known()
{
    static KnownSecrets known;
    return known;
}

std::vector<std::string> KnownPasswords()
{
    KnownSecrets& known = Known();
    std::lock_guard<std::mutex> g(known.mutex);
    std::vector<std::string> passwords;
    for (const std::string& p : known.passwords) {
        if (!p.empty() && std::find(passwords.begin(), passwords.end(), p) == passwords.end()) passwords.push_back(p);
    }
    return passwords;
}

std::uint32_t Window(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Hides what the shape may have left of a known password: any run of four of
// its bytes anywhere, and a shorter password whole inside the stretches of
// damaged network frames.
void HideKnownPasswords(Run& run, const std::vector<std::string>& passwords)
{
    const Bytes& b = run.b;
    const std::size_t n = b.size();
    std::unordered_set<std::uint32_t> windows;
    for (const std::string& password : passwords) {
        const auto* p = reinterpret_cast<const unsigned char*>(password.data());
        for (std::size_t k = 0; k + kKnownRun <= password.size(); ++k) windows.insert(Window(p + k));
    }
    if (!windows.empty()) {
        for (std::size_t i = 0; i + kKnownRun <= n; ++i) {
            if (windows.count(Window(b.data() + i))) run.Hide(i, i + kKnownRun);
        }
    }
    for (const std::string& password : passwords) {
        if (password.size() >= kKnownRun) continue;
        for (const auto& [from, to] : run.suspect) {
            const auto end = b.begin() + static_cast<std::ptrdiff_t>(to);
            for (auto at = b.begin() + static_cast<std::ptrdiff_t>(from);
                 (at = std::search(at, end, password.begin(), password.end())) != end; ++at) {
                const auto i = static_cast<std::size_t>(at - b.begin());
                run.Hide(i, i + password.size());
            }
        }
    }
}

// The value of the last item tagged `tag` among items that fill [first, end)
// exactly; false when they do not or none is so tagged.
bool LastValueOf(const Bytes& b, std::size_t first, std::size_t end, unsigned char tag, std::string& value)
{
    bool found = false;
    std::size_t p = first;
    while (p < end) {
        if (p + 3 > end) return false;
        const std::size_t valueEnd = p + 3 + Field16(b, p + 1);
        if (valueEnd > end) return false;
        if (b[p] == tag) {
            value.assign(b.begin() + static_cast<std::ptrdiff_t>(p + 3), b.begin() + static_cast<std::ptrdiff_t>(valueEnd));
            found = true;
        }
        p = valueEnd;
    }
    return found;
}
} // namespace

namespace {
// Marks what of the run is to be hidden.
//
// The bytes are one frame, or a run of received bytes in which noise, whole
// frames and frames cut short or damaged may follow each other. Every place
// where a frame that may carry the password begins is looked at in the bytes
// as they came, so that hiding one frame's bytes never hides where the next
// begins. A false start hides more than needed, never less.
void MarkRun(Run& run)
{
    const std::size_t n = run.b.size();
    for (std::size_t i = 0; i < n; ++i) {
        MarkReadReplyAt(run, i);
        MarkNetworkWriteAt(run, i);
    }
    for (std::size_t i = 0; i < n; ++i) MarkNetworkItemsAt(run, i);
    HideKnownPasswords(run, KnownPasswords());
}

// Where the first frame may begin that the receive side can place by its
// head: STX with the letter of an acknowledgement or a read reply behind it,
// or an STX whose letter has not come yet.
std::size_t FirstPlaceableHead(const Bytes& b)
{
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == kStx && (i + 1 == b.size() || b[i + 1] == 'A' || b[i + 1] == 'R')) return i;
    }
    return b.size();
}
} // namespace

void MaskFrameForLog(std::vector<unsigned char>& bytes)
{
    Run run(bytes);
    MarkRun(run);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (run.hide[i]) bytes[i] = kHidden;
    }
}

void MaskAfterDroppedForLog(const std::vector<unsigned char>& dropped, std::vector<unsigned char>& bytes)
{
    // The bytes as they stood on the line, behind what went before them: a
    // frame whose head was dropped is masked as if it had come in one piece.
    Bytes line;
    line.reserve(dropped.size() + bytes.size());
    line.insert(line.end(), dropped.begin(), dropped.end());
    line.insert(line.end(), bytes.begin(), bytes.end());
    Run behind(line);
    MarkRun(behind);
    // What they would lose on their own, they lose all the same.
    Run alone(bytes);
    MarkRun(alone);

    // Up to the first head, the bytes may be the rest of anything that was
    // dropped, such as the password of a reply whose piece before it ended
    // with the password's tag and length: only what a head says is something
    // else stays. (A password is text: it ends before any head.)
    const std::size_t at = dropped.size();
    const std::size_t head = dropped.empty() ? 0 : FirstPlaceableHead(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool unplaced = i < head && !behind.IsPlaced(at + i);
        if (unplaced || behind.hide[at + i] || alone.hide[i]) bytes[i] = kHidden;
    }
}

void InstallFrameLogMask()
{
    static std::once_flag once;
    std::call_once(once, [] { protocol::SetLogMasker(MaskFrameForLog); });
}

void NoteLogSecret(LogSecret kind, std::string_view password)
{
    // A text ends at its first zero, as the record takes it from a
    // zero-padded field: zeros are no part of the password.
    password = password.substr(0, password.find('\0'));
    const bool blank = password.find_first_not_of(' ') == std::string_view::npos;
    KnownSecrets& known = Known();
    std::lock_guard<std::mutex> g(known.mutex);
    known.passwords[static_cast<std::size_t>(kind)] = blank ? std::string() : std::string(password);
}

bool PasswordMayRunPastFrame(const std::vector<unsigned char>& frame)
{
    Run run(frame);
    MarkRun(run);
    return run.RunsOn(frame.size());
}

void NoteFrameSecret(const unsigned char* bytes, std::size_t count)
{
    if (!bytes || count < 8 || bytes[0] != kStx) return;
    const Bytes b(bytes, bytes + count);
    // A frame that may have been cut inside its password holds no password
    // to learn, and would replace the one learnt before.
    if (Run(b).WholeAt(0) != count || PasswordMayRunPastFrame(b)) return;
    std::string password;
    if (b[1] == 'R' && LastValueOf(b, 6, count - 2, kReadReply.secretTag, password)) {
        NoteLogSecret(LogSecret::Read, password);
    } else if (b[1] == 'W' && b[5] == 'y' && Field16(b, 2) + 2 == count &&
               LastValueOf(b, 5, count - 2, kNetworkWrite.secretTag, password)) {
        NoteLogSecret(LogSecret::Sent, password);
    }
}

void ForgetLogSecrets()
{
    KnownSecrets& known = Known();
    std::lock_guard<std::mutex> g(known.mutex);
    for (std::string& p : known.passwords) p.clear();
}
