#pragma once
// The global queue of posted event records, drained by the broadcast worker. A
// record belongs to the queue once posted. A null element is the worker's stop
// marker. Built with the other static objects (core/app/StaticObjects.cpp).
#include "core/controller/CBRCAST.h"
#include "core/sync/SyncList.h"

SyncList<CBRCAST*>& BroadcastQueue();

// Takes every record out of the queue and frees it (a stop marker frees
// nothing). Answers how many records were freed.
int DropQueuedBroadcasts();
