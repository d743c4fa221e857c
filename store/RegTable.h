#pragma once
// The store that keeps values in the registry (the stand-in of
// platform/Registry.h). It is made for a name "\.\" + root key name + ".reg";
// the section argument of its operations is the key path below that root,
// the key argument the value name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/serial/IIOProxyService.h"

class RegTable : public IIOProxyService {
public:
    // Root key values of the names RegTable knows.
    static constexpr std::uint32_t kClassesRoot = 0x80000000u;
    static constexpr std::uint32_t kCurrentUser = 0x80000001u;
    static constexpr std::uint32_t kLocalMachine = 0x80000002u;
    static constexpr std::uint32_t kUsers = 0x80000003u;
    static constexpr std::uint32_t kPerformanceData = 0x80000004u;
    static constexpr std::uint32_t kCurrentConfig = 0x80000005u;
    static constexpr std::uint32_t kDynData = 0x80000006u;
    static constexpr std::uint32_t kCurrentUserLocalSettings = 0x80000007u;
    static constexpr std::uint32_t kPerformanceText = 0x80000050u;
    static constexpr std::uint32_t kPerformanceNlsText = 0x80000060u;

    // The root key for a name such as "\.\HKEY_CURRENT_USER.reg" (exact
    // comparison, letter case included); 0 for any other name.
    static std::uint32_t RootForName(const char* name);

    // Keeps the name (up to 255 bytes) and selects its root. A store without
    // root answers false to every read and write.
    explicit RegTable(const char* name);
    ~RegTable() override = default;

    bool IsValid() override { return true; }
    bool Truncate(long a, long b, long c) override;
    bool Reserved2(long a, long b) override;

    // Reads a text value (REG_SZ or REG_MULTI_SZ) of `subkey` as stored (UTF-16
    // bytes) into out, which holds outSize bytes; *size, when given, receives
    // the byte count (also when out is too small, in which case the answer is
    // false). Subkey and value name are GBK text.
    bool Read(const char* subkey, const char* valueName, char* out, std::size_t outSize, int* size);
    // Stores the *size bytes of data as a REG_SZ value, creating the key as
    // needed. With subkey and value name given and both data and size null,
    // deletes the value and then the whole key with everything below it. A
    // null size with data answers false, as does a deletion of the root.
    bool Write(const char* subkey, const char* valueName, const char* data, int* size);

    // The store interface: Read without a byte count; Write without a size,
    // which can only delete.
    bool Read(const char* section, const char* key, char* out, std::size_t outSize, const char* defaultText,
              const char* sectionPath) override;
    bool Write(const char* section, const char* keys, const char* value, const char* sectionPath) override;

    std::uint32_t Root() const { return root_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::uint32_t root_ = 0;
};
