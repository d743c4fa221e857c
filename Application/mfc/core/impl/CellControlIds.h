#pragma once
// The control ids of cell windows. A notification carries only the low 16
// bits of an id, so ids stay within 16 bits: they count up from
// kFirstCellControlId and past kLastCellControlId start again at the first,
// skipping every id still held, so that no two live cell windows share one.
#include <unordered_set>

constexpr int kFirstCellControlId = 2001;
constexpr int kLastCellControlId = 0xFFFF;

class CellControlIds {
public:
    // The next id not held, held from now on; 0 when every id is held.
    int Take();
    // Gives a held id back; the count takes it again once it comes round.
    void Release(int id);

private:
    int next_ = kFirstCellControlId;
    std::unordered_set<int> held_;
};
