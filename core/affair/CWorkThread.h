#pragma once
// A handler thread that runs one member routine of its owner. For every
// instance in the program the owner is the object itself: the broadcast worker
// runs its Loop, a unit of work its Work.
#include "core/serial/Thread.h"

template <typename T>
class CWorkThread : public CHandlerThread {
public:
    using Routine = void (T::*)();

    CWorkThread(T* owner, Routine routine, const char* name) : CHandlerThread(owner, name), routine_(routine) {}

    // Runs the routine on the owner; called by Run on the thread.
    void Runx() override
    {
        T* owner = static_cast<T*>(GetOwner());
        if (owner && routine_) (owner->*routine_)();
    }

private:
    Routine routine_;
};
