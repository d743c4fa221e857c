/*
 * Keeps a pool of blocks as a singly linked chain hung from a head Arena. Allocate reuses a free
 * node of exactly the requested size, or else links a new node at the front. Release marks a node
 * free, and unlinks and deletes it once the head's total exceeds kCapBytes. FindNode maps a block
 * address back to its node. Every walk or change of a chain runs under the head's recursive lock;
 * nodes have no lock of their own and reach it through head_.
 */
#include "core/sync/Arena.h"

Arena* Arena::Instance()
{
    // Never destroyed: a worker that shutdown had to leave running still lives
    // in its block while the process exits, so the pool must not free it.
    static auto* head = new Arena();
    return head;
}

Arena::Arena() : lock_(new std::recursive_mutex) {}

Arena::Arena(int size) : size_(size < 0 ? 0 : size)
{
    // The block holds size bytes plus 4 spare. A negative size is clamped to 0 above, so Arena(-3)
    // gets a 4-byte block.
    buffer_ = static_cast<unsigned char*>(::operator new(static_cast<std::size_t>(size_) + 4));
}

Arena::~Arena()
{
    if (buffer_) {
        ::operator delete(buffer_);
        buffer_ = nullptr;
    }
    // Only a head has a lock and a chain. A node, whose head_ is set and lock_ null, just frees
    // its block.
    if (!head_ && lock_) {
        DeleteChain();
        delete lock_;
        lock_ = nullptr;
    }
}

void Arena::DeleteChain()
{
    std::lock_guard<std::recursive_mutex> g(*lock_);
    Arena* node = next_;
    while (node) {
        Arena* following = node->next_;
        delete node;
        node = following;
    }
    next_ = nullptr;
    total_ = 0;
}

void* Arena::Allocate(int size)
{
    if (size < 0) return nullptr;
    Arena* head = Head();
    std::lock_guard<std::recursive_mutex> g(*head->lock_);
    for (Arena* node = head->next_; node; node = node->next_) {
        if (!node->inUse_ && node->size_ == size) {
            node->inUse_ = true;
            return node->buffer_;
        }
    }
    Arena* node = nullptr;
    try {
        node = new Arena(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    node->inUse_ = true;
    node->head_ = head;
    node->next_ = head->next_;
    head->next_ = node;
    head->total_ += size;
    return node->buffer_;
}

void Arena::Release(void* block)
{
    if (!head_ || !block || block != buffer_) return;
    Arena* head = head_;
    std::lock_guard<std::recursive_mutex> g(*head->lock_);
    inUse_ = false;
    // Below the cap the node stays linked for reuse. Above it, for example a total of 33554433
    // after a 1-byte node was added past 32 MiB, the node is unlinked, its size is subtracted and
    // the object deletes itself, so nothing may touch it after this call.
    if (head->total_ <= kCapBytes) return;
    for (Arena* prev = head; prev->next_; prev = prev->next_) {
        if (prev->next_ == this) {
            prev->next_ = next_;
            head->total_ -= size_;
            delete this;
            return;
        }
    }
}

Arena* Arena::FindNode(const void* block)
{
    if (!block) return nullptr;
    Arena* head = Head();
    std::lock_guard<std::recursive_mutex> g(*head->lock_);
    for (Arena* node = head->next_; node; node = node->next_) {
        if (node->buffer_ == block) return node;
    }
    return nullptr;
}

Arena* Arena::Head()
{
    // A node works on its head's chain, a head with a lock works on its own chain, and any other
    // object falls back to the program's pool.
    if (head_) return head_;
    if (lock_) return this;
    return Instance();  // a node outside any chain works on the program's pool
}

int Arena::NodeCount() const
{
    const Arena* head = head_ ? head_ : (lock_ ? this : Instance());
    std::lock_guard<std::recursive_mutex> g(*head->lock_);
    int n = 0;
    for (const Arena* node = head->next_; node; node = node->next_) ++n;
    return n;
}

void* ArenaAllocate(int size, Arena* arena)
{
    return (arena ? arena : Arena::Instance())->Allocate(size);
}
