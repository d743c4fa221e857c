/*
 * Hands out cell-window control ids in turn over the 16-bit range, skipping held ones, and takes
 * released ids back.
 */
#include "Application/mfc/core/impl/CellControlIds.h"

int CellControlIds::Take()
{
    const int span = kLastCellControlId - kFirstCellControlId + 1;
    for (int tried = 0; tried < span; ++tried) {
        const int id = next_;
        next_ = id == kLastCellControlId ? kFirstCellControlId : id + 1;
        if (held_.insert(id).second) return id;
    }
    return 0;
}

void CellControlIds::Release(int id) { held_.erase(id); }
