// The permission table, the registry store's root names, and its reads and
// writes over the registry stand-in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/serial/Log.h"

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

// The permissions of an ordinary user while the object lives: the superuser
// reads every file whatever its mode.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (::geteuid() == 0) dropped_ = ::seteuid(65534) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (dropped_) (void)::seteuid(0);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    bool Active() const { return ::geteuid() != 0; }

private:
    bool dropped_ = false;
};

// A registry file that exists but cannot be read is never taken for an empty
// registry: a value set then fails, is logged, and the file keeps every key.
TEST_F(RegTableStore, AnUnreadableRegistryFileIsNeverWrittenOver)
{
    const fs::path file = Home() / "registry.rini";
    struct Case {
        const char* name;
        std::function<void()> spoil;    // makes the file unreadable
        std::function<void()> restore;  // makes it readable again
        const char* logged;
    } cases[] = {
        {"no permission to read", [&] { fs::permissions(file, fs::perms::none); },
         [&] { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); }, "registry: cannot read "},
        // A FIFO under the name must not hold the caller either.
        {"a FIFO",
         [&] {
             fs::rename(file, Home() / "kept.rini");
             ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
         },
         [&] {
             fs::remove(file);
             fs::rename(Home() / "kept.rini", file);
         },
         "registry: not a regular file "},
    };
    fs::permissions(Home(), fs::perms::all);  // an ordinary user may make files here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegTable reg("\\.\\HKEY_CURRENT_USER.reg");
        int size = 2;
        ASSERT_TRUE(reg.Write("Software\\Kept", "a", "ab", &size));
        const std::string before = ReadBytes(file);
        std::vector<std::string> log;
        SetLogSink([&](const std::string&, const std::string& text) { log.push_back(text); });
        c.spoil();
        {
            AsOrdinaryUser user;
            ASSERT_TRUE(user.Active());
            EXPECT_FALSE(reg.Write("Software\\New", "b", "cd", &size));
            EXPECT_EQ(RegistrySetValue(RegTable::kCurrentUser, u"Software\\New", u"b", kRegSz, "cd"),
                      RegistryStatus::Failed);
            EXPECT_EQ(RegistryDeleteTree(RegTable::kCurrentUser, u"Software\\Kept"), RegistryStatus::Failed);
            char out[8];
            EXPECT_FALSE(reg.Read("Software\\Kept", "a", out, sizeof out, nullptr));
        }
        SetLogSink({});
        c.restore();
        EXPECT_EQ(ReadBytes(file), before);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log[0].find(c.logged + file.string()), std::string::npos) << log[0];
    }
}

} // namespace
