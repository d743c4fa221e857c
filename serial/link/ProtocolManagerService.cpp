/*
 * Works as the receive-side recogniser: a handler thread whose owner, the IReceiveHost, runs the
 * receive loop. Bytes enter a ring cache through FillCache. CutLine takes out the next line ending
 * in the link's tail, and RevHatchor wraps that line in a protocol frame. The read and write
 * indices keep growing past the cache size, and Ring folds them into a slot. Both indices are set
 * to -1 together when the cache empties. nextPosition_ remembers the slot where the next write
 * begins. Stray line counters and TakeUnfinished let the link judge and drop what has not yet
 * formed a line.
 */
#include "core/serial/ProtocolManagerService.h"

#include <cstring>
#include <vector>

#include "core/serial/Text.h"

ProtocolManagerService::ProtocolManagerService(IReceiveHost* host, const _serialagreementcluster* attributes)
    : CHandlerThread(host, "serial receive")
{
    // A null attribute block keeps the default attributes.
    if (attributes) attributes_ = *attributes;
}

// Only the owner, name and attributes are copied; the templates and the cache start afresh.
ProtocolManagerService::ProtocolManagerService(const ProtocolManagerService& prototype)
    : CHandlerThread(prototype.GetOwner(), prototype.GetName()), attributes_(prototype.attributes_)
{
}

ProtocolManagerService::~ProtocolManagerService()
{
    // The templates are owned and freed here.
    for (ProtocolTemplate* t : templates_) delete t;
    templates_.clear();
}

void ProtocolManagerService::Runx()
{
    // The thread body is the host's receive loop; the thread ends when that loop returns.
    if (auto* host = static_cast<IReceiveHost*>(GetOwner())) host->ReceiveLoop(this);
}

int ProtocolManagerService::FillCache(const unsigned char* bytes, int count)
{
    if (!bytes || count <= 0) return 0;
    // Bytes beyond the free room are not stored, and the return value says how many were: 10
    // offered with room for 4 gives 4.
    int take = std::min(count, CacheRoom());
    if (take <= 0) return 0;
    if (IsEmptyCache()) {
        // Writing goes on where the last consumed byte stood, so the ring is
        // used round and round rather than restarting at 0.
        readIndex_ = nextPosition_;
        // One slot back, so that the first increment lands on nextPosition_.
        writeIndex_ = nextPosition_ - 1;
    }
    for (int i = 0; i < take; ++i) {
        ++writeIndex_;
        cache_[Ring(writeIndex_)] = bytes[i];
    }
    return take;
}

void ProtocolManagerService::DiscardCache()
{
    // Records the slot after the last written byte, so writing resumes there.
    if (!IsEmptyCache()) nextPosition_ = Ring(writeIndex_ + 1);
    readIndex_ = writeIndex_ = -1;
}

void ProtocolManagerService::ConsumeThrough(int lastConsumed)
{
    // lastConsumed is an unwrapped index. If every cached byte is consumed, the cache empties and
    // the next write starts in the following slot.
    readIndex_ = lastConsumed + 1;
    if (readIndex_ > writeIndex_) {
        nextPosition_ = Ring(readIndex_);
        readIndex_ = writeIndex_ = -1;
        return;
    }
    // Both indices drop by the same whole number of cache lengths, which keeps their slots: with a
    // cache of N, read 2N+3 and write 2N+7 become 3 and 7.
    int shift = (readIndex_ / kCacheSize) * kCacheSize;
    readIndex_ -= shift;
    writeIndex_ -= shift;
}

void ProtocolManagerService::AddTemplate(const _serialagreementcluster& attributes)
{
    auto* t = new ProtocolTemplate;
    t->attributes = attributes;
    templates_.push_back(t);
}

void ProtocolManagerService::CountStrayLine(bool mayAnswer)
{
    ++strayLines_;
    // Stores the running count at which each kind of line was last seen, so a later check can
    // compare it with a count taken earlier.
    if (mayAnswer) lastAnswerLike_ = strayLines_;
    else lastOther_ = strayLines_;
}

std::vector<unsigned char> ProtocolManagerService::TakeUnfinished()
{
    const int n = CachedBytes();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
    // Copied in order from the read position, after which the cache is emptied.
    for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = CacheAt(readIndex_ + i);
    DiscardCache();
    return bytes;
}

bool ProtocolManagerService::TakeUnfinishedAnswer(const _serialagreementcluster& request,
                                                  std::vector<unsigned char>& taken)
{
    taken = TakeUnfinished();
    // taken holds all cached bytes, even when the result is false.
    return BeginsWithAwaitedHead(request, taken);
}

bool ProtocolManagerService::BeginsWithAwaitedHead(const _serialagreementcluster& request,
                                                   const std::vector<unsigned char>& bytes)
{
    const auto n = static_cast<std::size_t>(request.headLength);
    // False when no head is set, or when headLength exceeds the head array.
    return n > 0 && n <= sizeof request.head && bytes.size() >= n && std::memcmp(bytes.data(), request.head, n) == 0;
}

bool ProtocolManagerService::CutLine(std::vector<unsigned char>& line)
{
    if (IsEmptyCache()) return false;
    const int n = CachedBytes();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = CacheAt(readIndex_ + i);

    // The line end is the link's tail: bytes when a length is given, else a
    // zero-terminated text; without any tail everything cached is one line.
    int m = attributes_.tailLength;
    // A tail length of 0 means the tail is text ending at its first zero byte.
    if (m == 0) m = static_cast<int>(strnlen(reinterpret_cast<const char*>(attributes_.tail), sizeof attributes_.tail));
    int lineLength = n;
    if (m > 0) {
        const unsigned char* hit = strstr818(bytes.data(), n, attributes_.tail, m);
        // No tail yet: the line is incomplete and the cache stays as it was.
        if (!hit) return false;
        // The line includes the tail: with "AB\r\nC" cached and tail "\r\n", the match is at 2,
        // lineLength is 4, and "C" stays cached.
        lineLength = static_cast<int>(hit - bytes.data()) + m;
    }
    ConsumeThrough(readIndex_ + lineLength - 1);
    bytes.resize(static_cast<std::size_t>(lineLength));
    line.swap(bytes);
    return true;
}

protocol* ProtocolManagerService::RevHatchor(unsigned)
{
    std::vector<unsigned char> line;
    if (!CutLine(line)) return nullptr;
    // Every cut line becomes a frame.
    return MatchPendingRequest(line.data(), 0, static_cast<int>(line.size()));
}

protocol* ProtocolManagerService::MatchPendingRequest(const unsigned char* data, int offset, int length)
{
    _serialagreementcluster attributes = attributes_;
    attributes.flag = 2;
    attributes.last = 0;
    return new protocol(data, offset, length, &attributes);
}

protocol* ProtocolManagerService::MatchPendingTextRequest(const unsigned char*, int, int) { return nullptr; }

void ProtocolManagerService::Destroy(ProtocolManagerService* recogniser)
{
    if (!recogniser) return;
    // dynamic_cast to void* gives the start of the most derived object, so the storage is released
    // at its real address. The object is destroyed explicitly and freed with the global operator
    // delete, not with a delete expression.
    void* memory = dynamic_cast<void*>(recogniser);
    recogniser->~ProtocolManagerService();
    ::operator delete(memory);
}
