#pragma once
// How a device command in flight learns that the link is about to be closed
// under it (a disconnect, the program's shutdown or restart), so that it takes
// the radio out of configuration mode before the link goes. One command talks
// to the radio at a time (lock 1).
//
// The command calls Enter before it sends anything and Leave when it is done;
// it asks IsCut before each request, pauses with Pause instead of sleeping, and
// calls Acknowledge once it has seen the cut and stopped asking (before it
// sends its exit frame). The side that closes the link calls BeginClosing
// before the close and EndClosing after it.
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <mutex>

class CommandCut {
public:
    // How long BeginClosing may wait for the command to let go, and how often
    // it ends the command's reply wait again until the command has seen the cut.
    static constexpr std::uint32_t kLetGoTimeoutMs = 3000;
    static constexpr std::uint32_t kEndWaitsEveryMs = 20;

    // False while the link is being closed: the command must send nothing.
    bool Enter();
    void Leave();
    bool IsCut() const;
    // Waits ms; false, at once, when the command is cut.
    bool Pause(std::uint32_t ms);
    void Acknowledge();

    // Cuts the command in flight, when there is one: calls endWaits (which
    // ends the command's wait for a reply) until the command has acknowledged,
    // then waits until it has left; both at most letGoTimeoutMs in all. A
    // link that is already dead (cutCommand false) takes no exit frame: the
    // command is left to find that out by itself, and only no new command may
    // start.
    void BeginClosing(const std::function<void()>& endWaits, bool cutCommand = true,
                      std::uint32_t letGoTimeoutMs = kLetGoTimeoutMs);
    void EndClosing();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int closers_ = 0;
    bool running_ = false;
    bool cut_ = false;
    bool acknowledged_ = false;
};
