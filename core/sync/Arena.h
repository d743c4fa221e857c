#pragma once
// A process-wide pool of fixed-size memory blocks. A released block stays in
// the pool, marked free, and is handed out again to the next request of exactly
// the same size; once the pool holds more than kCapBytes, released blocks go
// back to the heap instead. The controller places its two long-lived workers
// in such blocks (constructed in place, destroyed with ArenaDelete).
//
// One class serves as the list head and as the node of each block: the head
// has no buffer; nodes are linked from it, newest first. Arena::Instance() is
// the program's head; a local head (default constructed) is a separate pool.
#include <cstdint>
#include <mutex>
#include <new>

class Arena {
public:
    static constexpr std::int32_t kCapBytes = 0x2000000;  // 32 MiB

    // The program's list head, built at first use and never destroyed (a
    // worker left running at exit still lives in its block).
    static Arena* Instance();

    // A list head with an empty chain.
    Arena();
    // A node holding a block of size bytes (plus 4 spare bytes), not in use.
    explicit Arena(int size);
    // A node frees its block; a head deletes every node of its chain.
    virtual ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A block of at least size bytes from the chain of this object's head (a
    // free block of exactly that size, else a new node). Null for a negative
    // size or when the heap is exhausted.
    virtual void* Allocate(int size);
    // Called on the node that holds block: marks it free, and frees it at once
    // when the pool holds more than kCapBytes. A block this node does not hold
    // is left alone.
    virtual void Release(void* block);

    // The node of this head's chain whose block is `block`, or null.
    Arena* FindNode(const void* block);

    // Introspection for diagnostics and tests (head only).
    std::int32_t Total() const { return total_; }
    int NodeCount() const;
    bool InUse() const { return inUse_; }
    int Size() const { return size_; }

private:
    Arena* Head();
    void DeleteChain();

    Arena* next_ = nullptr;      // next node of the chain; null at the end
    std::int32_t total_ = 0;     // sum of the sizes of the pooled blocks (head only)
    bool inUse_ = false;         // true while the block is handed out
    unsigned char* buffer_ = nullptr;  // size + 4 bytes; null in the head
    std::int32_t size_ = 0;      // the size asked for
    Arena* head_ = nullptr;      // the head whose chain holds this node; null in a head
    // Guards the chain of a head. The pool is meant for one thread at a time;
    // the lock only keeps a misuse from corrupting the chain.
    std::recursive_mutex* lock_ = nullptr;
};

// arena->Allocate(size), or Arena::Instance()->Allocate(size) for a null arena.
void* ArenaAllocate(int size, Arena* arena);

// Destroys an object constructed in an Arena block (without freeing it) and
// releases its block to the pool of `arena` (the program's pool when null). An
// address that no node holds has only its destructor run. Null is ignored.
template <typename T>
void ArenaDelete(T* object, Arena* arena = nullptr)
{
    if (!object) return;
    void* address = static_cast<void*>(object);
    object->~T();
    Arena* head = arena ? arena : Arena::Instance();
    if (Arena* node = head->FindNode(address)) node->Release(address);
}
