#pragma once
// The process-wide count of units of work whose thread is still running. A
// unit counts from the moment it is committed until its thread has deleted it;
// the service manager waits for the count to reach zero before it deletes the
// services a unit may still be using.
#include <cstdint>

// Called by a unit when it is committed and when it has deleted itself.
void UnitOfWorkStarted();
void UnitOfWorkEnded();

// Units of work now running.
int RunningUnitsOfWork();

// Waits until no unit of work runs, at most timeoutMs; true when none runs.
bool WaitForUnitsOfWork(std::uint32_t timeoutMs);
