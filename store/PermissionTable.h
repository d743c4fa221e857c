#pragma once
// The permission names that resource packages use, with their ids. The id of
// the name under a package's theme is the program's edition code.
#include <cstdint>

struct PermissionEntry {
    std::int32_t id;
    const char16_t* name;
};

// The 11 rows, in id order.
const PermissionEntry* PermissionTableRows(int* count);

// True when `listed` is one of the table's names and equals `required`
// (exact comparison, letter case included).
bool PermissionMatches(const char16_t* required, const char16_t* listed);
// The id of the row named `name`; -1 when there is none.
int PermissionIdByName(const char16_t* name);
