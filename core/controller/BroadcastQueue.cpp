/*
 * Empties the broadcast queue in one take, freeing every record and skipping stop markers.
 */
#include "core/controller/BroadcastQueue.h"

int DropQueuedBroadcasts()
{
    int freed = 0;
    for (CBRCAST* record : BroadcastQueue().takeAll()) {
        if (!record) continue;
        FreeBroadcast(record);
        ++freed;
    }
    return freed;
}
