#pragma once
// The serial library's receive side of one open link: a ring cache that the
// link's receive thread fills, the link's frame attributes, the queue of
// requests whose replies are awaited and the template list. Concrete
// recognisers derive from it and override RevHatchor (and the matchers).
//
// Cache positions: a position i stands at ring byte i % kCacheSize. The read
// index is the first unread position, the write index the last written one
// (inclusive); both are -1 when the cache is empty. The read index is kept
// below kCacheSize; the write index may lie up to kCacheSize - 1 beyond it.
//
// Threads: the cache and the templates belong to the link, which touches them
// under its own lock only (the receive thread cuts frames there, and a submit
// clears out what came before its request). The pending queue is shared with
// the submitting threads; matching against it happens under PendingLock().
//
// The object is also the link's receive thread (a CHandlerThread): its owner
// is the IReceiveHost that reads the port, and Runx runs the host's loop.
#include <algorithm>
#include <cstdint>
#include <list>
#include <new>
#include <vector>

#include "core/serial/DeviceUnit.h"
#include "core/serial/Link.h"
#include "core/serial/Protocol.h"
#include "core/serial/Thread.h"
#include "core/sync/SyncList.h"
#include "core/sync/SyncLock.h"

class ProtocolManagerService;

// The link side of a receive thread: the loop that reads the port and feeds
// the recogniser until the link closes.
class IReceiveHost {
public:
    virtual ~IReceiveHost() = default;
    virtual void ReceiveLoop(ProtocolManagerService* recogniser) = 0;
};

// A text template: frames that no request claimed are offered to it; it
// collects lines from its head pattern to its tail pattern.
struct ProtocolTemplate {
    _serialagreementcluster attributes;
    int state = protocol::kIdle;
    protocol frame{0};
};

class ProtocolManagerService : public CHandlerThread {
public:
    static constexpr int kCacheSize = 4096;

    // A prototype for the link: host (may be null) runs the receive loop,
    // attributes (may be null) describe frames on the link.
    ProtocolManagerService(IReceiveHost* host, const _serialagreementcluster* attributes);
    // Copies the prototype's host, name and attributes; the cache, the pending
    // queue and the templates start empty, and no thread runs.
    ProtocolManagerService(const ProtocolManagerService& prototype);
    ProtocolManagerService& operator=(const ProtocolManagerService&) = delete;
    ~ProtocolManagerService() override;

    // Runs the host's receive loop on this thread.
    void Runx() override;

    // Cuts the next frame out of the cache. The library's own form cuts text
    // lines at the link's tail pattern and offers each to MatchPendingRequest.
    // Answers the frame to act on, or null when nothing complete is cached.
    virtual protocol* RevHatchor(unsigned arg);
    // One complete frame: the pending request now holding the reply (frame
    // state 2), or a new frame flagged 2. The library's own form treats every
    // frame as one that answers no request.
    virtual protocol* MatchPendingRequest(const unsigned char* data, int offset, int length);
    // Offers a frame to the template list; a new frame flagged 2 when a
    // template completed, else null. The library's own form offers nothing.
    virtual protocol* MatchPendingTextRequest(const unsigned char* data, int offset, int length);

    // 1 when nothing waits in the cache.
    int IsEmptyCache() const { return readIndex_ < 0 || writeIndex_ < readIndex_ ? 1 : 0; }
    // Number of cached bytes and the room left.
    int CachedBytes() const { return IsEmptyCache() ? 0 : writeIndex_ - readIndex_ + 1; }
    int CacheRoom() const { return kCacheSize - CachedBytes(); }
    // Appends up to CacheRoom() bytes; answers how many were taken.
    int FillCache(const unsigned char* bytes, int count);
    // Drops everything cached (both indexes -1).
    void DiscardCache();
    // Takes what the cache holds once every complete frame has been cut (a
    // frame cut short, noise) out of it and answers those bytes; the cache is
    // then empty. The link calls it when a request is sent and when one timed
    // out: such bytes can answer no request any more.
    virtual std::vector<unsigned char> TakeUnfinished();
    // Whether the cache holds the beginning of a frame or line still on its
    // way, one that would answer nobody if an answer was just taken. The
    // library's own form knows none.
    virtual bool HoldsBegunLine() const { return false; }
    // At a request's time-out: takes what the cache holds as TakeUnfinished
    // does (into `taken`) and answers whether it began like the answer that
    // request awaited, which then came but was cut short and cannot be used.
    // Such bytes are that request's, not a line nobody asked for.
    virtual bool TakeUnfinishedAnswer(const _serialagreementcluster& request, std::vector<unsigned char>& taken);
    // The request about to go out; the link calls it under its lock before
    // writing the request's bytes. A text recogniser tells its echo by it.
    virtual void NoteRequest(const unsigned char* data, int length)
    {
        (void)data;
        (void)length;
    }
    // Lines that came on this link and that no request took as its answer
    // (reported as unasked, dropped cut short or damaged), counted from the
    // link's opening. Blank lines and the echo of a request are not counted.
    unsigned StrayLines() const { return strayLines_; }
    // Counts such a line: the link each frame RevHatchor handed it that no
    // request took; the recogniser counts the lines it drops itself.
    void CountStrayFrame(const protocol& frame) { CountStrayLine(FrameMayAnswer(frame)); }
    // Whether a line that StrayLines() counted after its first `counted`
    // could have been an answer, or could not. A recogniser that cannot
    // tell answers from other lines takes every line for a possible answer.
    bool AnswerLikeLineAfter(unsigned counted) const { return CountedAfter(lastAnswerLike_, counted); }
    bool OtherLineAfter(unsigned counted) const { return CountedAfter(lastOther_, counted); }
    // Whether the line begun in the cache (HoldsBegunLine) could still turn
    // out to be an answer, by what came of it so far.
    virtual bool HoldsBegunAnswer() const { return HoldsBegunLine(); }
    // How many frames the recogniser refused once all their bytes had come
    // (a bad check byte): an answer came, but none that can be used. Counted
    // under the link's lock, as the recogniser runs.
    unsigned RefusedFrames() const { return refused_; }
    int ReadIndex() const { return readIndex_; }
    int WriteIndex() const { return writeIndex_; }
    unsigned char CacheAt(int position) const { return cache_[Ring(position)]; }

    const _serialagreementcluster& LinkAttributes() const { return attributes_; }
    SyncList<protocol*>& PendingRequests() { return pending_; }
    SyncLock& PendingLock() { return pendingLock_; }
    // Adds a template (the list owns it).
    void AddTemplate(const _serialagreementcluster& attributes);

    // Frees a recogniser that a PlacementnewConstructor built.
    static void Destroy(ProtocolManagerService* recogniser);

protected:
    // Line number `line` of StrayLines() was counted after its first `counted`.
    bool CountedAfter(unsigned line, unsigned counted) const
    {
        // Modulo 2^32, as the count runs round.
        return line - counted - 1u < strayLines_ - counted;
    }
    // The library's line cutting: takes the first line (up to and including
    // the link's tail pattern) out of the cache into `line`. False, the cache
    // unchanged, when no whole line is cached.
    bool CutLine(std::vector<unsigned char>& line);
    static int Ring(int position) { return ((position % kCacheSize) + kCacheSize) % kCacheSize; }
    // Moves the read index past `lastConsumed`; empties the cache when that
    // passes the write index; keeps the read index below kCacheSize.
    void ConsumeThrough(int lastConsumed);
    void NoteRefusedFrame() { ++refused_; }
    // Counts a line that no request took, which could have been an answer
    // (`mayAnswer`) or could not.
    void CountStrayLine(bool mayAnswer);
    // Whether a frame RevHatchor handed over could have been an answer. The
    // library's own form cannot tell: any frame could.
    virtual bool FrameMayAnswer(const protocol& frame) const
    {
        (void)frame;
        return true;
    }
    // The bytes begin with the request's awaited head (given with its length).
    static bool BeginsWithAwaitedHead(const _serialagreementcluster& request, const std::vector<unsigned char>& bytes);

    unsigned char cache_[kCacheSize] = {};
    int readIndex_ = -1;
    int writeIndex_ = -1;
    int nextPosition_ = 0;   // where writing resumes once the cache ran empty
    unsigned strayLines_ = 0;
    // The count of StrayLines() at the last line of each kind (0: none yet).
    unsigned lastAnswerLike_ = 0;
    unsigned lastOther_ = 0;
    unsigned refused_ = 0;
    _serialagreementcluster attributes_;
    SyncList<protocol*> pending_;
    SyncLock pendingLock_;
    std::list<ProtocolTemplate*> templates_;
};

// A creator of a recogniser class: (ignored, memory, prototype) -> the class
// built in that memory as a copy of the prototype; null memory gives null.
using ProtocolManagerCreator = ProtocolManagerService* (*)(void* ignored, void* memory,
                                                            const ProtocolManagerService* prototype);

// The factory of one recogniser class T (derived from Base), holding its
// creator. The link asks it for a recogniser while it opens; the object
// belongs to whoever created it.
template <typename T, typename Base>
class PlacementnewConstructor : public PlacementnewConstructorBase {
public:
    explicit PlacementnewConstructor(ProtocolManagerCreator creator) : creator_(creator) {}

    Base* Create(const ProtocolManagerService* prototype) override
    {
        if (!creator_ || !prototype) return nullptr;
        void* memory = ::operator new(sizeof(T), std::nothrow);
        if (!memory) return nullptr;
        Base* made = static_cast<Base*>(creator_(nullptr, memory, prototype));
        if (!made) ::operator delete(memory);
        return made;
    }

    ProtocolManagerCreator creator_;
};
