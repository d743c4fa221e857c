#pragma once
// How the byte-frame tests name what a section event carried instead of a
// reply.
#include <string>

#include "core/affair/IThreadAffair.h"

// "-" when nothing came in time, else the reason's name.
inline std::string ReasonName(BroadcastValue reason)
{
    switch (reason) {
    case 0: return "-";
    case kFinishCut: return "cut";
    case kFinishLinkLost: return "lost";
    case kSectionAnswerUnusable: return "unusable";
    case kSectionAnswerInDoubt: return "in doubt";
    case kSectionAnswerOverLimit: return "over limit";
    default: return "reason " + std::to_string(reason);
    }
}
