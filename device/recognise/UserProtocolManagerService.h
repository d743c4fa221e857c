#pragma once
// The program's receive-side recognisers. UserProtocolManagerService cuts
// byte frames (STX ... check byte, ETX) out of the link's receive cache and
// matches each against the oldest pending request; User4720KProtocolManagerService
// cuts text lines instead, clears them of line noise and matches them the
// same way.
#include <set>
#include <string>
#include <vector>

#include "core/serial/ProtocolManagerService.h"

class UserProtocolManagerService : public ProtocolManagerService {
public:
    explicit UserProtocolManagerService(const ProtocolManagerService& prototype) : ProtocolManagerService(prototype) {}
    ~UserProtocolManagerService() override = default;

    // Cuts the next byte frame: the head pattern, a type letter ('A' for an
    // acknowledgement, 'R' for a read reply with its 16-bit item length at
    // frame offsets 4 and 5), and a tail at which the bytes between head and
    // tail sum to 0 modulo 256 (for 'R' also at the frame's exact length).
    protocol* RevHatchor(unsigned arg) override;
    // What the cache holds, as the base takes it, but ready for the log line
    // the link writes of it: once bytes were dropped since the last frame cut
    // whole (noise, the piece of a frame whose head was lost, a refused frame,
    // bytes taken before), or the last frame cut whole may have been ended
    // inside its password (PasswordMayRunPastFrame), the bytes come masked
    // behind them (MaskAfterDroppedForLog), since they may be the rest of a
    // network reply whose password no shape of their own reveals. Otherwise
    // they come as they were.
    std::vector<unsigned char> TakeUnfinished() override;
    // Judges the bytes as they came, and hands them over as TakeUnfinished.
    // They began like the awaited answer as the library's form says, or they
    // are a whole frame whose check byte lies inside the request's pattern
    // (an acknowledgement's pattern runs up to its end byte) that matches it
    // up to that check byte, since a wrong check byte is the very damage that
    // left the frame unaccepted.
    bool TakeUnfinishedAnswer(const _serialagreementcluster& request, std::vector<unsigned char>& taken) override;
    protocol* MatchPendingRequest(const unsigned char* data, int offset, int length) override;
    protocol* MatchPendingTextRequest(const unsigned char* data, int offset, int length) override;

    // Where `pattern` occurs in the n bytes of data, or null. m > 0: m plain
    // bytes. m == 0: a zero-terminated text; the empty text matches at the
    // start; a text beginning with '*' is a list of alternatives split by '|',
    // tried in the order written, the first that occurs anywhere winning;
    // any other text matches nothing. ('&' and '!' are plain characters.)
    static const unsigned char* MatchPattern(const unsigned char* data, const unsigned char* pattern, int n, int m);

private:
    // The bytes left at a request's time-out began like its answer (see
    // TakeUnfinishedAnswer).
    bool BeganLikeAnswer(const _serialagreementcluster& request, const std::vector<unsigned char>& bytes) const;
    // Keeps the cache bytes at positions from..to, which leave it without a
    // whole frame, for masking what follows them.
    void NoteDropped(int from, int to);
    // The taken bytes for the log; they are dropped too.
    std::vector<unsigned char> ForLog(const std::vector<unsigned char>& taken);

    // Bytes dropped since the last whole frame (the last kCacheSize of them),
    // behind that frame when the line may have ended it inside its password.
    std::vector<unsigned char> dropped_;
};

class User4720KProtocolManagerService : public UserProtocolManagerService {
public:
    explicit User4720KProtocolManagerService(const ProtocolManagerService& prototype)
        : UserProtocolManagerService(prototype)
    {
    }
    // Text lines, cut at the link's tail as the library cuts them, and cleared
    // of line noise before they are matched: bytes that cannot begin text in
    // front of a line are dropped, and so is white space at its end; a line
    // holding such bytes inside is damaged and dropped whole; the rest of a
    // line whose beginning was taken out (TakeUnfinished) is dropped when it
    // comes. A line that carries nothing (blanks alone) and the echo of the
    // request just sent are skipped; the echo of an earlier request is no
    // answer either. A refusal ("ERROR") answers the waiting request, whatever
    // its awaited text, so that the request fails at once.
    protocol* RevHatchor(unsigned arg) override;
    // Also remembers to drop the rest of a line cut short.
    std::vector<unsigned char> TakeUnfinished() override;
    // Text that a request's time-out cuts short is that request's answer
    // (one that never ended as a line should, such as a line ended by LF
    // alone): it came, but cannot be used. It is no line nobody asked for.
    bool TakeUnfinishedAnswer(const _serialagreementcluster& request, std::vector<unsigned char>& taken) override;
    // Text waits in the cache: a line has begun.
    bool HoldsBegunLine() const override;
    // A line has begun that may still become an answer (see
    // FrameMayAnswer): its text so far begins an acknowledgement or a
    // refusal, or noise inside it will leave it damaged.
    bool HoldsBegunAnswer() const override;
    void NoteRequest(const unsigned char* data, int length) override;

protected:
    // What can answer a setting: an acknowledgement or a refusal, and a line
    // damaged by noise (what it said is lost); a line cut short counts when
    // its text so far could still have become one. Any other line (a status
    // line of the terminal's own, the echo of an earlier command) answers no
    // setting. A read's values are told apart by the command awaiting them,
    // not here.
    bool FrameMayAnswer(const protocol& frame) const override;

private:
    // The oldest waiting request completed with this line, or the line as a
    // frame that answers nothing when no request waits.
    protocol* AnswerOldest(const unsigned char* data, int offset, int length);
    // Takes what the cache holds; true when it holds text, the beginning of
    // a line (whose rest is then dropped as it comes).
    bool TakeCutLine(std::vector<unsigned char>& bytes);
    // Some character of the bytes can begin text.
    static bool HoldsText(const std::vector<unsigned char>& bytes);
    // The beginning of a line (text cut short, or still coming) may still
    // become a line that can answer a setting.
    bool MayBecomeAnswer(const std::vector<unsigned char>& begun) const;
    // Where the line's text begins behind the echo of the request just sent
    // and its line end (0 without them), within its first n bytes.
    int EchoEnd(const unsigned char* bytes, int n) const;
    // Where the text of a line's first n bytes lies: behind the echo of the
    // request just sent (echoEnd) and the noise after it (start), up to the
    // white space at its end (end); noise within it leaves it damaged. A line
    // that may be cut short (`mayBeCut`) may end in half a character.
    struct LineText {
        int echoEnd = 0;
        int start = 0;
        int end = 0;
        bool damaged = false;
    };
    LineText ReadLineText(const unsigned char* bytes, int n, bool mayBeCut) const;
    // The line begun in the cache, when one has (not the rest of one dropped).
    bool BegunLine(std::vector<unsigned char>& bytes) const;

    bool dropRestOfLine_ = false;
    std::string sent_;                 // the request just sent, without its line end
    std::set<std::string> sentBefore_;   // the requests sent before it on this link
};

// The length of the character that begins at `data` (n bytes there): 1 for a
// printable ASCII byte, 2 for a GBK double-byte character, 0 for bytes that
// cannot begin text (control bytes, line ends included, 0x7F, and bytes that
// form no GBK character).
int TextCharLength(const unsigned char* data, int n);

// Creators for PlacementnewConstructor: build the class in `memory` as a copy
// of the prototype; null memory gives null. The first argument is ignored.
ProtocolManagerService* CreateUserProtocolManagerService(void* ignored, void* memory,
                                                         const ProtocolManagerService* prototype);
ProtocolManagerService* CreateUser4720KProtocolManagerService(void* ignored, void* memory,
                                                              const ProtocolManagerService* prototype);
