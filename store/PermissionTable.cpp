/*
 * Holds a fixed table of permission names with their numeric ids and answers lookups by name by
 * scanning the table in order. A listed name matches only when the table contains it and it equals
 * the required name exactly.
 */
#include "store/PermissionTable.h"

#include <iterator>
#include <string_view>

namespace {

const PermissionEntry kPermissions[] = {
    {0, u"vask.permission.admin"},
    {1, u"vask.permission.user"},
    {2, u"vask.permission.WRITE_DEVICE"},
    {3, u"vask.permission.READ_DEVICE"},
    {4, u"vask.permission.MODIFY_DEVICE"},
    {5, u"vask.permission.lorvi"},
    {6, u"vask.permission.tesmar"},
    {7, u"vask.permission.factory"},
    {8, u"vask.permission.nav"},
    {9, u"vask.permission.pendri20K"},
    {10, u"vask.permission.ZALK7P"},
};

} // namespace

const PermissionEntry* PermissionTableRows(int* count)
{
    // count may be null when only the row pointer is wanted.
    if (count) *count = static_cast<int>(std::size(kPermissions));
    return kPermissions;
}

int PermissionIdByName(const char16_t* name)
{
    if (!name) return -1;
    for (const PermissionEntry& row : kPermissions)
        if (std::u16string_view(row.name) == name) return row.id;
    return -1;
}

bool PermissionMatches(const char16_t* required, const char16_t* listed)
{
    // The table lookup runs before the comparison, so a name outside the table never matches, even
    // if it equals required.
    return required && PermissionIdByName(listed) >= 0 && std::u16string_view(required) == listed;
}
