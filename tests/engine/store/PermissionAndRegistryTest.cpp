// The permission table, the registry store's root names, and its reads and
// writes over the registry stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/Registry.h"
#include "store/PermissionTable.h"
#include "store/RegTable.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(PermissionTable, IdsByExactName)
{
    struct { const char16_t* name; int id; } cases[] = {
        {u"vask.permission.admin", 0},
        {u"vask.permission.MODIFY_DEVICE", 4},
        {u"vask.permission.nav", 8},
        {u"vask.permission.pendri20K", 9},
        {u"vask.permission.ZALK7P", 10},
        {u"vask.permission.zalk7p", -1},
        {u"vask.permission.ZALK7P ", -1},
        {u"vask.permission.", -1},
        {u"", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PermissionIdByName(c.name), c.id);
    }
    int count = 0;
    const PermissionEntry* rows = PermissionTableRows(&count);
    ASSERT_EQ(count, 11);
    for (int i = 0; i < count; ++i) EXPECT_EQ(PermissionIdByName(rows[i].name), i);
}

TEST(PermissionTable, MatchesOnlyNamesOfTheTable)
{
    struct { const char16_t* required; const char16_t* listed; bool match; } cases[] = {
        {u"vask.permission.MODIFY_DEVICE", u"vask.permission.MODIFY_DEVICE", true},
        {u"vask.permission.MODIFY_DEVICE", u"vask.permission.READ_DEVICE", false},
        {u"vask.permission.MODIFY_DEVICE", u"vask.permission.modify_device", false},
        {u"vask.permission.OTHER", u"vask.permission.OTHER", false},
        {nullptr, u"vask.permission.user", false},
        {u"vask.permission.user", nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PermissionMatches(c.required, c.listed), c.match);
}

TEST(RegTableRoot, NamesSelectTheirRootExactly)
{
    struct { const char* name; std::uint32_t root; } cases[] = {
        {"\\.\\HKEY_CLASSES_ROOT.reg", 0x80000000u},
        {"\\.\\HKEY_CURRENT_USER.reg", 0x80000001u},
        {"\\.\\HKEY_LOCAL_MACHINE.reg", 0x80000002u},
        {"\\.\\HKEY_USERS.reg", 0x80000003u},
        {"\\.\\HKEY_PERFORMANCE_DATA.reg", 0x80000004u},
        {"\\.\\HKEY_CURRENT_CONFIG.reg", 0x80000005u},
        {"\\.\\HKEY_DYN_DATA.reg", 0x80000006u},
        {"\\.\\HKEY_CURRENT_USER_LOCAL_SETTINGS.reg", 0x80000007u},
        {"\\.\\HKEY_PERFORMANCE_TEXT.reg", 0x80000050u},
        {"\\.\\HKEY_PERFORMANCE_NLSTEXT.reg", 0x80000060u},
        {"\\.\\hkey_current_user.reg", 0},
        {"HKEY_CURRENT_USER.reg", 0},
        {"\\.\\HKEY_CURRENT_USER", 0},
        {"\\.\\HKEY_CURRENT_USER.reg ", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(RegTable(c.name).Root(), c.root);
    }
}

using RegTableStore = ProgramFolderTest;
int* const kNoSize = nullptr;

std::string Utf16Bytes(const std::u16string& s, bool withZero = true)
{
    std::string out(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    if (withZero) out.append(2, '\0');
    return out;
}

TEST_F(RegTableStore, WriteCreatesTheKeyAndReadGivesTheBytesBack)
{
    RegTable reg("\\.\\HKEY_CURRENT_USER.reg");
    const std::string value = Utf16Bytes(u"Pelorn 上海");
    int size = static_cast<int>(value.size());
    ASSERT_FALSE(RegistryKeyExists(RegTable::kCurrentUser, u"Software\\Vask\\Pelorn"));
    ASSERT_TRUE(reg.Write("Software\\Vask\\Pelorn", "Name", value.data(), &size));
    EXPECT_TRUE(RegistryKeyExists(RegTable::kCurrentUser, u"Software\\Vask"));

    // A second store over the same root sees the value: it lives in the file.
    RegTable again("\\.\\HKEY_CURRENT_USER.reg");
    char out[64];
    int got = -1;
    ASSERT_TRUE(again.Read("Software\\Vask\\Pelorn", "Name", out, sizeof out, &got));
    EXPECT_EQ(got, static_cast<int>(value.size()));
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(got)), value);
    // Key and value names compare without regard to ASCII case, as the registry does.
    EXPECT_TRUE(again.Read("software\\VASK\\pelorn\\", "NAME", out, sizeof out, nullptr));
    // Another root does not share the key.
    EXPECT_FALSE(RegTable("\\.\\HKEY_LOCAL_MACHINE.reg").Read("Software\\Vask\\Pelorn", "Name", out, sizeof out,
                                                              nullptr));
    EXPECT_TRUE(fs::exists(Home() / "registry.rini"));
}

TEST_F(RegTableStore, RefusalsAnswerFalse)
{
    RegTable reg("\\.\\HKEY_CURRENT_USER.reg");
    const char data[] = "x\0y";
    int size = 4;
    ASSERT_TRUE(reg.Write("Software\\T", "v", data, &size));
    ASSERT_EQ(RegistrySetValue(RegTable::kCurrentUser, u"Software\\T", u"n", kRegDword, std::string(4, '\1')),
              RegistryStatus::Ok);
    char out[8];
    int got = -1;
    EXPECT_FALSE(reg.Write("Software\\T", "v", data, kNoSize));  // data without a size
    int negative = -1;
    EXPECT_FALSE(reg.Write("Software\\T", "v", data, &negative));
    EXPECT_FALSE(reg.Read("Software\\T", "n", out, sizeof out, &got));  // not a text value
    EXPECT_FALSE(reg.Read("Software\\T", "missing", out, sizeof out, &got));
    EXPECT_FALSE(reg.Read("Software\\T", "v", out, 3, &got));  // too small: the size needed is given
    EXPECT_EQ(got, 4);
    EXPECT_FALSE(reg.Write("", "v", nullptr, kNoSize));        // never the root itself
    IIOProxyService& store = reg;  // the store form carries no size
    EXPECT_FALSE(store.Write("Software\\T", "v", "a", nullptr));
    RegTable none("\\.\\HKEY_NOWHERE.reg");
    EXPECT_TRUE(none.IsValid());
    EXPECT_FALSE(none.Write("Software\\T", "v", data, &size));
    EXPECT_FALSE(none.Read("Software\\T", "v", out, sizeof out, &got));
    // The value written first is still there.
    EXPECT_TRUE(reg.Read("Software\\T", "v", out, sizeof out, &got));
    EXPECT_EQ(std::string(out, 4), std::string(data, 4));
}

// A null data and size deletes the value and then the whole key below it,
// leaving the keys beside and above.
TEST_F(RegTableStore, NullDataAndSizeDeleteTheKeyTree)
{
    RegTable reg("\\.\\HKEY_CURRENT_USER.reg");
    int size = 2;
    ASSERT_TRUE(reg.Write("Software\\Vask\\Pelorn\\Sub", "a", "ab", &size));
    ASSERT_TRUE(reg.Write("Software\\Vask\\Pelorn", "b", "cd", &size));
    ASSERT_TRUE(reg.Write("Software\\Vask\\PelornOther", "c", "ef", &size));
    EXPECT_TRUE(reg.Write("Software\\Vask\\Pelorn", "b", nullptr, kNoSize));
    EXPECT_FALSE(RegistryKeyExists(RegTable::kCurrentUser, u"Software\\Vask\\Pelorn"));
    EXPECT_FALSE(RegistryKeyExists(RegTable::kCurrentUser, u"Software\\Vask\\Pelorn\\Sub"));
    EXPECT_TRUE(RegistryKeyExists(RegTable::kCurrentUser, u"Software\\Vask\\PelornOther"));
    EXPECT_TRUE(RegistryKeyExists(RegTable::kCurrentUser, u"Software\\Vask"));
    // Deleting what is no longer there answers false.
    EXPECT_FALSE(reg.Write("Software\\Vask\\Pelorn", "b", nullptr, kNoSize));
}

} // namespace
