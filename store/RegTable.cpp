/*
 * Maps a store name to a registry root key, and reads and writes text values below that root
 * through the platform registry calls, converting key paths and value names from GBK first. The
 * constructor fixes the root once. Every read and write answers false when the root is 0, and
 * otherwise runs under storeLock_. The store-interface overloads forward to the byte-count forms
 * with a null count.
 */
#include "store/RegTable.h"

#include <cstring>

#include "core/serial/Text.h"
#include "platform/Registry.h"

namespace {

struct RootName {
    const char* name;
    std::uint32_t root;
};

const RootName kRoots[] = {
    {"\\.\\HKEY_CLASSES_ROOT.reg", RegTable::kClassesRoot},
    {"\\.\\HKEY_CURRENT_USER.reg", RegTable::kCurrentUser},
    {"\\.\\HKEY_LOCAL_MACHINE.reg", RegTable::kLocalMachine},
    {"\\.\\HKEY_USERS.reg", RegTable::kUsers},
    {"\\.\\HKEY_PERFORMANCE_DATA.reg", RegTable::kPerformanceData},
    {"\\.\\HKEY_CURRENT_CONFIG.reg", RegTable::kCurrentConfig},
    {"\\.\\HKEY_DYN_DATA.reg", RegTable::kDynData},
    {"\\.\\HKEY_CURRENT_USER_LOCAL_SETTINGS.reg", RegTable::kCurrentUserLocalSettings},
    {"\\.\\HKEY_PERFORMANCE_TEXT.reg", RegTable::kPerformanceText},
    {"\\.\\HKEY_PERFORMANCE_NLSTEXT.reg", RegTable::kPerformanceNlsText},
};

std::u16string Wide(const char* text)
{
    return text ? FromGbk(text) : std::u16string();
}

} // namespace

std::uint32_t RegTable::RootForName(const char* name)
{
    if (!name) return 0;
    for (const RootName& r : kRoots)
        if (std::strcmp(r.name, name) == 0) return r.root;
    return 0;
}

RegTable::RegTable(const char* name)
{
    if (name) name_.assign(name, strnlen(name, 255));
    // The lookup uses the cut copy, so a null name gives an empty name and root 0.
    root_ = RootForName(name_.c_str());
}

bool RegTable::Truncate(long, long, long)
{
    if (root_) SyncLockGuard g(&storeLock_);
    return false;
}

bool RegTable::Reserved2(long, long)
{
    if (root_) SyncLockGuard g(&storeLock_);
    return false;
}

bool RegTable::Read(const char* subkey, const char* valueName, char* out, std::size_t outSize, int* size)
{
    if (!root_) return false;
    SyncLockGuard g(&storeLock_);
    std::uint32_t type = 0;
    std::string data;
    if (RegistryQueryValue(root_, Wide(subkey), Wide(valueName), type, data) != RegistryStatus::Ok) return false;
    // Only string-typed values are returned; any other type fails before size is set.
    if (type != kRegSz && type != kRegMultiSz) return false;
    // size is set before the capacity check, so a failed call still tells the caller the byte
    // count it needs.
    if (size) *size = static_cast<int>(data.size());
    if (!out || data.size() > outSize) return false;
    // With 10 data bytes and outSize 12, bytes 10 and 11 are zeroed; with outSize 10, no zero
    // follows.
    std::memcpy(out, data.data(), data.size());
    // A terminating zero unit where there is room, for callers that read text.
    for (std::size_t i = data.size(); i < outSize && i < data.size() + 2; ++i) out[i] = '\0';
    return true;
}

bool RegTable::Write(const char* subkey, const char* valueName, const char* data, int* size)
{
    if (!root_) return false;
    SyncLockGuard g(&storeLock_);
    // The set branch runs unless both names are given and data and size are null; for example, a
    // null subkey with null data lands here and fails on the null size.
    if (data || size || !subkey || !valueName) {
        if (!size || *size < 0 || (!data && *size > 0)) return false;
        std::string_view bytes(data ? data : "", static_cast<std::size_t>(*size));
        return RegistrySetValue(root_, Wide(subkey), Wide(valueName), kRegSz, bytes) == RegistryStatus::Ok;
    }
    // The result of deleting the value is ignored; the answer comes from deleting the key tree.
    RegistryDeleteValue(root_, Wide(subkey), Wide(valueName));
    return RegistryDeleteTree(root_, Wide(subkey)) == RegistryStatus::Ok;
}

bool RegTable::Read(const char* section, const char* key, char* out, std::size_t outSize, const char*, const char*)
{
    return Read(section, key, out, outSize, nullptr);
}

bool RegTable::Write(const char* section, const char* keys, const char* value, const char*)
{
    return Write(section, keys, value, static_cast<int*>(nullptr));
}
