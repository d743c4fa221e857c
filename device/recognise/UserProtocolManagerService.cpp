#include "device/recognise/UserProtocolManagerService.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/serial/Log.h"
#include "core/serial/Text.h"
#include "device/link/FrameLogMask.h"
#include "device/text4720k/AnswerLine.h"

namespace {
constexpr int kFrameBufferSize = 4096;

int PatternLength(int frameLength, int patternLength) { return std::min(frameLength, patternLength); }

// "成功接收" and the bytes between head and tail of an accepted read reply,
// each as "%02X ", with the server password masked.
void LogReadReply(std::vector<unsigned char> frame, int headLength, int tailLength)
{
    MaskFrameForLog(frame);
    const int end = static_cast<int>(frame.size()) - tailLength;
    const std::string hex =
        end > headLength ? HexBytes(frame.data() + headLength, static_cast<std::size_t>(end - headLength)) : "";
    Log("Pelorn", ("成功接收" + hex).c_str());
}

// A text and the received bytes after it, secrets masked.
void LogBytes(const char* what, std::vector<unsigned char> bytes)
{
    Log("Pelorn", (what + protocol::HexForLog(std::move(bytes))).c_str());
}

// Keeps the last bytes that one frame can span: a frame's head further back
// holds nothing of what comes after them.
void KeepLastFrameLength(std::vector<unsigned char>& bytes)
{
    constexpr auto longest = static_cast<std::size_t>(ProtocolManagerService::kCacheSize);
    if (bytes.size() > longest) bytes.erase(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(longest));
}

// The number of bytes of the link's tail pattern.
int TailLength(const _serialagreementcluster& attributes)
{
    if (attributes.tailLength > 0) return attributes.tailLength;
    return static_cast<int>(strnlen(reinterpret_cast<const char*>(attributes.tail), sizeof attributes.tail));
}

} // namespace

int TextCharLength(const unsigned char* data, int n)
{
    if (!data || n <= 0) return 0;
    const unsigned char c = data[0];
    if (c >= 0x20 && c <= 0x7E) return 1;
    if (c >= 0x81 && c <= 0xFE && n >= 2) {
        const unsigned char t = data[1];
        if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) return 2;
    }
    return 0;
}

const unsigned char* UserProtocolManagerService::MatchPattern(const unsigned char* data, const unsigned char* pattern,
                                                              int n, int m)
{
    if (!data || !pattern || n < 0) return nullptr;
    if (m != 0) return strstr818(data, n, pattern, m);

    const char* text = reinterpret_cast<const char*>(pattern);
    const int textLength = static_cast<int>(strnlen(text, sizeof(_serialagreementcluster::head)));
    if (textLength == 0) return data;
    if (text[0] != '*') return nullptr;
    int start = 1;
    while (start <= textLength) {
        int stop = start;
        while (stop < textLength && text[stop] != '|') ++stop;
        if (stop > start) {
            const unsigned char* hit =
                strstr818(data, n, reinterpret_cast<const unsigned char*>(text + start), stop - start);
            if (hit) return hit;
        }
        start = stop + 1;
    }
    return nullptr;
}

protocol* UserProtocolManagerService::RevHatchor(unsigned)
{
    if (IsEmptyCache()) return nullptr;
    const int r = readIndex_;
    const int w = writeIndex_;
    const int hl = attributes_.headLength;
    const int tl = attributes_.tailLength;
    auto at = [this](int position) { return CacheAt(position); };
    auto matchesAt = [&](int position, const std::uint8_t* pattern, int length) {
        for (int i = 0; i < length; ++i) {
            if (at(position + i) != pattern[i]) return false;
        }
        return true;
    };

    // Head search.
    int s = -1;
    char type = 'A';
    int expected = -1;   // E: 5 for 'A', L + 6 for 'R'; unknown without a head pattern
    int itemLength = 0;  // L of a read reply
    if (hl == 0) {
        s = r;
    } else {
        for (int p = r; p + hl - 1 <= w; ++p) {
            if (matchesAt(p, attributes_.head, hl)) {
                s = p;
                break;
            }
        }
        if (s < 0) {
            // The cache's last bytes may be the first bytes of a head still on
            // its way: wait for the rest rather than decide on it.
            for (int keep = std::min(hl - 1, w - r + 1); keep > 0; --keep) {
                if (matchesAt(w - keep + 1, attributes_.head, keep)) return nullptr;
            }
            NoteDropped(r, w);
            DiscardCache();
            return nullptr;
        }
        // The type letter and, for a read reply, the length must have arrived.
        if (s + hl > w) return nullptr;
        const unsigned char letter = at(s + hl);
        if (letter == 'A') {
            type = 'A';
            expected = 5;
        } else if (letter == 'R') {
            if (s + hl + 4 > w) return nullptr;
            type = 'R';
            itemLength = (at(s + hl + 3) << 8) | at(s + hl + 4);
            expected = itemLength + 6;
            if (itemLength + 8 > kCacheSize) {
                // No frame is that long: this head byte is noise (or a frame
                // damaged beyond use). The search goes on after it, so a
                // frame behind it is still found.
                NoteDropped(r, s);
                ConsumeThrough(s);
                return nullptr;
            }
        } else {
            // Not the start of a frame: a head byte in noise or inside the
            // rest of a damaged frame. The search goes on after it.
            NoteDropped(r, s);
            ConsumeThrough(s);
            return nullptr;
        }
    }

    // Tail search with the running sum of the bytes passed over.
    unsigned sum = 0;
    int e = -1;
    int firstRejectedEnd = -1;
    for (int t = s + hl; t <= w; ++t) {
        if (tl == 0 || (t + tl - 1 <= w && matchesAt(t, attributes_.tail, tl))) {
            const int end = t + tl - 1;
            const bool sumOk = (sum & 0xFF) == 0;
            const bool accepted = type == 'A' ? sumOk : sumOk && end == s + itemLength + 7;
            if (accepted) {
                e = end;
                break;
            }
            if (firstRejectedEnd < 0) firstRejectedEnd = end;
        }
        sum += at(t);
    }

    // A damaged frame goes alone, whatever its type: what follows it, such as
    // the answer to a repeated request, stays.
    if (e < 0) {
        if (type == 'R' && w >= s + itemLength + 7) {
            // Every byte of this read reply is here and its end was refused (a
            // bad check byte): it can never be accepted.
            NoteDropped(r, s + itemLength + 7);
            ConsumeThrough(s + itemLength + 7);
            NoteRefusedFrame();
        } else if (type == 'A' && expected >= 0 && w - 1 > s + expected) {
            // More bytes than any acknowledgement holds and no end accepted (a
            // bad check byte): the frame ends at its first end byte; without
            // one, its head byte alone goes and the search goes on after it.
            NoteDropped(r, firstRejectedEnd >= 0 ? firstRejectedEnd : s);
            ConsumeThrough(firstRejectedEnd >= 0 ? firstRejectedEnd : s);
            if (firstRejectedEnd >= 0) NoteRefusedFrame();
        }
        return nullptr;
    }

    // Cut the frame out; bytes before its head go with it.
    const int count = std::min(e - s + 1, kFrameBufferSize);
    e = s + count - 1;
    std::vector<unsigned char> frame(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frame[static_cast<std::size_t>(i)] = at(s + i);
    ConsumeThrough(e);
    // A whole frame: what follows it is no rest of anything dropped before.
    // Unless the line ended it inside its password: then what follows may be
    // the password's rest, masked behind the frame as behind dropped bytes.
    if (type == 'R' && PasswordMayRunPastFrame(frame)) dropped_ = frame;
    else dropped_.clear();

    if (type == 'R') LogReadReply(frame, hl, tl);
    return MatchPendingRequest(frame.data(), 0, count);
}

std::vector<unsigned char> UserProtocolManagerService::TakeUnfinished()
{
    return ForLog(ProtocolManagerService::TakeUnfinished());
}

bool UserProtocolManagerService::TakeUnfinishedAnswer(const _serialagreementcluster& request,
                                                      std::vector<unsigned char>& taken)
{
    const std::vector<unsigned char> cached = ProtocolManagerService::TakeUnfinished();
    const bool began = BeganLikeAnswer(request, cached);
    taken = ForLog(cached);
    return began;
}

void UserProtocolManagerService::NoteDropped(int from, int to)
{
    for (int i = from; i <= to; ++i) dropped_.push_back(CacheAt(i));
    KeepLastFrameLength(dropped_);
}

std::vector<unsigned char> UserProtocolManagerService::ForLog(const std::vector<unsigned char>& taken)
{
    if (taken.empty()) return taken;
    std::vector<unsigned char> shown = taken;
    if (!dropped_.empty()) MaskAfterDroppedForLog(dropped_, shown);
    dropped_.insert(dropped_.end(), taken.begin(), taken.end());
    KeepLastFrameLength(dropped_);
    return shown;
}

protocol* UserProtocolManagerService::MatchPendingRequest(const unsigned char* data, int offset, int length)
{
    SyncLockGuard guard(&pendingLock_);
    protocol* request = nullptr;
    if (!pending_.tryPopFront(request) || !request) {
        _serialagreementcluster attributes;
        attributes.flag = 2;
        attributes.last = 0;
        protocol* matched = MatchPendingTextRequest(data, offset, length);
        return matched ? matched : new protocol(data, offset, length, &attributes);
    }

    const unsigned char* frame = data + offset;
    _serialagreementcluster attributes = *request->GetAttribute();
    const unsigned char* head = MatchPattern(frame, attributes.head, length, PatternLength(length, attributes.headLength));
    if (head) {
        attributes.flag = 1;
        request->SetAttribute(&attributes);
        request->setFrameState(protocol::kHeadFound);
    }
    bool tailFound = false;
    if (request->getFrameState() == protocol::kHeadFound &&
        MatchPattern(frame, attributes.tail, length, PatternLength(length, attributes.tailLength))) {
        request->setFrameState(protocol::kComplete);
        tailFound = true;
    }
    int from = offset;
    int count = length;
    if (head && !tailFound) {
        const int skip = static_cast<int>(head - frame);
        from += skip;
        count -= skip;
    }

    switch (request->getFrameState()) {
    case protocol::kHeadFound:
        request->LoadData(data, from, count, true);
        pending_.pushFront(request);
        attributes.flag = 2;
        return new protocol(data, from, count, &attributes);
    case protocol::kComplete:
        request->LoadData(data, from, count, true);
        return request;
    default: {
        attributes.flag = 2;
        attributes.last = 0;
        pending_.pushFront(request);
        protocol* matched = MatchPendingTextRequest(data, offset, length);
        return matched ? matched : new protocol(data, offset, length, &attributes);
    }
    }
}

protocol* UserProtocolManagerService::MatchPendingTextRequest(const unsigned char* data, int offset, int length)
{
    const unsigned char* frame = data + offset;
    for (ProtocolTemplate* t : templates_) {
        _serialagreementcluster attributes = t->attributes;
        const unsigned char* head =
            MatchPattern(frame, attributes.head, length, PatternLength(length, attributes.headLength));
        const bool headHere = head != nullptr;
        if (headHere) t->state = protocol::kHeadFound;
        bool tailFound = false;
        if (t->state == protocol::kHeadFound) {
            tailFound = MatchPattern(frame, attributes.tail, length, PatternLength(length, attributes.tailLength)) != nullptr;
            if (tailFound || !IsASNIVisibleChars(frame, length)) t->state = protocol::kComplete;
        }
        int from = offset;
        int count = length;
        if (t->state == protocol::kComplete && !tailFound) {
            count = 0;   // ended by a character that is no text: this frame is dropped
        } else if (headHere && !tailFound) {
            const int skip = static_cast<int>(head - frame);
            from += skip;
            count -= skip;
        }

        if (t->state == protocol::kHeadFound) {
            t->frame.LoadData(data, from, count, !headHere);
            return nullptr;
        }
        if (t->state == protocol::kComplete) {
            t->frame.LoadData(data, from, count, true);
            t->state = protocol::kIdle;
            attributes.flag = 2;
            auto* made = new protocol(t->frame.getData(), 0, t->frame.getLength(), &attributes);
            t->frame.PurgeData();
            return made;
        }
    }
    return nullptr;
}

bool UserProtocolManagerService::BeganLikeAnswer(const _serialagreementcluster& request,
                                                 const std::vector<unsigned char>& bytes) const
{
    if (BeginsWithAwaitedHead(request, bytes)) return true;
    // The head and the type letter first, then the first end byte: the check
    // byte stands right before it. (A check byte that happens to equal the
    // end byte ends the comparison one byte early, still past the letter.)
    const std::size_t head = attributes_.headLength;
    const std::size_t tail = attributes_.tailLength;
    const std::size_t pattern = request.headLength;
    const std::size_t lead = head + 1;
    if (head == 0 || tail == 0 || pattern < lead || pattern > sizeof request.head || bytes.size() < lead + tail)
        return false;
    const auto end = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(lead), bytes.end(), attributes_.tail,
                                 attributes_.tail + tail);
    if (end == bytes.end()) return false;
    const auto check = static_cast<std::size_t>(end - bytes.begin()) - 1;
    return check >= lead && std::memcmp(bytes.data(), request.head, std::min(pattern, check)) == 0;
}

protocol* User4720KProtocolManagerService::RevHatchor(unsigned)
{
    std::vector<unsigned char> line;
    if (!CutLine(line)) return nullptr;
    if (dropRestOfLine_) {
        // Counted already when its beginning was taken.
        dropRestOfLine_ = false;
        LogBytes("丢弃被截断的应答行余下部分: ", line);
        return nullptr;
    }

    const int length = static_cast<int>(line.size());
    const int tail = std::min(TailLength(attributes_), length);
    const int body = length - tail;
    const unsigned char* bytes = line.data();
    const LineText read = ReadLineText(bytes, body, false);
    if (read.damaged) {
        // Noise inside the line: no answer can be read from it.
        LogBytes("丢弃含有非文本字节的应答行: ", line);
        CountStrayLine(true);
        return nullptr;
    }
    const int start = read.start;
    const int end = read.end;
    if (start > read.echoEnd)
        LogBytes("丢弃应答行前的噪声字节: ",
                 std::vector<unsigned char>(line.begin() + read.echoEnd, line.begin() + start));

    const std::string text =
        text4720k::TrimWhiteSpace(std::string(reinterpret_cast<const char*>(bytes + start), static_cast<std::size_t>(end - start)));
    if (text.empty()) return nullptr;   // a blank line carries nothing
    if (text == sent_) return nullptr;  // the echo of the request just sent
    if (sentBefore_.count(text)) {
        LogBytes("丢弃先前命令的回显行: ", line);
        CountStrayLine(false);
        return nullptr;
    }
    if (text4720k::IsErrorLine(text)) return AnswerOldest(bytes, start, length - start);
    return MatchPendingRequest(bytes, start, length - start);
}

protocol* User4720KProtocolManagerService::AnswerOldest(const unsigned char* data, int offset, int length)
{
    SyncLockGuard guard(&pendingLock_);
    protocol* request = nullptr;
    if (pending_.tryPopFront(request) && request) {
        request->LoadData(data, offset, length, true);
        request->setFrameState(protocol::kComplete);
        return request;
    }
    _serialagreementcluster attributes = attributes_;
    attributes.flag = 2;
    attributes.last = 0;
    return new protocol(data, offset, length, &attributes);
}

void User4720KProtocolManagerService::NoteRequest(const unsigned char* data, int length)
{
    if (!sent_.empty()) sentBefore_.insert(sent_);
    sent_ = data && length > 0
                ? text4720k::TrimWhiteSpace(std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)))
                : std::string();
}

std::vector<unsigned char> User4720KProtocolManagerService::TakeUnfinished()
{
    std::vector<unsigned char> bytes;
    // A line, or the beginning of one, that no request took.
    if (TakeCutLine(bytes)) CountStrayLine(MayBecomeAnswer(bytes));
    return bytes;
}

bool User4720KProtocolManagerService::FrameMayAnswer(const protocol& frame) const
{
    const std::string text = text4720k::TrimWhiteSpace(
        std::string(reinterpret_cast<const char*>(frame.getData()), static_cast<std::size_t>(frame.getLength())));
    return text4720k::IsErrorLine(text) || text4720k::IsAcknowledgement(text);
}

bool User4720KProtocolManagerService::TakeUnfinishedAnswer(const _serialagreementcluster&,
                                                           std::vector<unsigned char>& taken)
{
    return TakeCutLine(taken);
}

bool User4720KProtocolManagerService::BegunLine(std::vector<unsigned char>& bytes) const
{
    if (IsEmptyCache() || dropRestOfLine_) return false;
    const int n = CachedBytes();
    bytes.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = CacheAt(readIndex_ + i);
    return true;
}

bool User4720KProtocolManagerService::HoldsBegunLine() const
{
    std::vector<unsigned char> bytes;
    return BegunLine(bytes) && HoldsText(bytes);
}

bool User4720KProtocolManagerService::HoldsBegunAnswer() const
{
    std::vector<unsigned char> bytes;
    return BegunLine(bytes) && HoldsText(bytes) && MayBecomeAnswer(bytes);
}

int User4720KProtocolManagerService::EchoEnd(const unsigned char* bytes, int n) const
{
    // A request ended by CR alone comes back as its echo and that CR in front
    // of the answer on the same line.
    const int echo = static_cast<int>(sent_.size());
    if (echo <= 0 || n <= echo || std::memcmp(bytes, sent_.data(), static_cast<std::size_t>(echo)) != 0 ||
        (bytes[echo] != '\r' && bytes[echo] != '\n'))
        return 0;
    int start = echo;
    while (start < n && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
    return start;
}

User4720KProtocolManagerService::LineText User4720KProtocolManagerService::ReadLineText(const unsigned char* bytes,
                                                                                        int n, bool mayBeCut) const
{
    LineText read;
    read.echoEnd = EchoEnd(bytes, n);
    read.start = read.echoEnd;
    while (read.start < n && TextCharLength(bytes + read.start, n - read.start) == 0) ++read.start;
    read.end = n;
    while (read.end > read.start && text4720k::IsWhiteSpace(static_cast<char>(bytes[read.end - 1]))) --read.end;
    for (int i = read.start; i < read.end;) {
        const int k = bytes[i] == '\t' ? 1 : TextCharLength(bytes + i, read.end - i);
        if (k == 0) {
            // The first byte of a double-byte character whose second is
            // still to come is no noise yet.
            read.damaged = !(mayBeCut && i == n - 1 && bytes[i] >= 0x81 && bytes[i] <= 0xFE);
            break;
        }
        i += k;
    }
    return read;
}

bool User4720KProtocolManagerService::MayBecomeAnswer(const std::vector<unsigned char>& begun) const
{
    // Read as RevHatchor reads the whole line; white space at its end (a CR
    // whose LF is still to come) is no part of it.
    const int n = static_cast<int>(begun.size());
    const LineText read = ReadLineText(begun.data(), n, true);
    if (read.damaged) return true;   // the line will come damaged
    const std::string text(reinterpret_cast<const char*>(begun.data() + read.start),
                           static_cast<std::size_t>(read.end - read.start));
    std::size_t lead = 0;
    while (lead < text.size() && text4720k::IsWhiteSpace(text[lead])) ++lead;
    return text4720k::MayBecomeSettingAnswer(text.substr(lead), read.end < n);
}

bool User4720KProtocolManagerService::TakeCutLine(std::vector<unsigned char>& bytes)
{
    bytes = ProtocolManagerService::TakeUnfinished();
    // A line cut short here still has its rest on the way, and that rest
    // would read as a line of its own. Noise alone begins no line (nor ends
    // the rest of one still to come), and after a CR only its LF is still to
    // come, which the next line sheds as noise: were the rest still to be
    // dropped then, that LF would join the next line and the whole of it,
    // an answer perhaps, would go as the rest.
    const bool text = HoldsText(bytes);
    if (!bytes.empty() && bytes.back() == '\r') dropRestOfLine_ = false;
    else if (text) dropRestOfLine_ = true;
    return text;
}

bool User4720KProtocolManagerService::HoldsText(const std::vector<unsigned char>& bytes)
{
    const int n = static_cast<int>(bytes.size());
    for (int i = 0; i < n; ++i) {
        if (TextCharLength(bytes.data() + i, n - i) > 0) return true;
    }
    return false;
}

ProtocolManagerService* CreateUserProtocolManagerService(void*, void* memory, const ProtocolManagerService* prototype)
{
    if (!memory || !prototype) return nullptr;
    return new (memory) UserProtocolManagerService(*prototype);
}

ProtocolManagerService* CreateUser4720KProtocolManagerService(void*, void* memory,
                                                              const ProtocolManagerService* prototype)
{
    if (!memory || !prototype) return nullptr;
    return new (memory) User4720KProtocolManagerService(*prototype);
}
