// The stores that the factory builds by extension once the program's creators
// are registered: only settings files are created and written.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/serial/Paths.h"
#include "core/serial/StoreFactory.h"
#include "store/RegTable.h"
#include "store/RiniFile.h"
#include "store/StoreCreators.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace {

namespace fs = std::filesystem;
using StoreCreators = ProgramFolderTest;

// Every path goes through the factory by its extension and must give a RiniFile, but only the
// settings path may accept a write and leave a file where its path resolves.
TEST_F(StoreCreators, OnlySettingsFilesAreCreatedAndWritten)
{
    // The test expects registration to report 6 creators.
    ASSERT_EQ(RegisterStoreCreators(), 6);
    // Only the settings folder is made, so a write there has a folder to land in while the other
    // folders stay absent.
    fs::create_directory(Home() / "configs-pelorn");
    // The settings path is spelled with a backslash; the read at the end uses the forward-slash
    // spelling, so it passes only if both name the same file.
    struct { const char* path; bool writable; } cases[] = {
        {"configs-pelorn\\settings.rini", true},
        {"languages-pelorn/English.lgb", false},
        {"MainFrame-pelorn/Manifest.main", false},
        {"KORU.sdb", false},
        {"data.res", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        IIOProxyService* store = GetRemoteLogSystemService(c.path);
        ASSERT_NE(store, nullptr);
        EXPECT_NE(dynamic_cast<RiniFile*>(store), nullptr);
        EXPECT_EQ(store->Write("language", "lan", "English", nullptr), c.writable);
        // ObtainModulPathFile resolves the path inside the program folder, so a refused write must
        // leave no file at that place.
        EXPECT_EQ(fs::exists(ObtainModulPathFile(nullptr, c.path)), c.writable);
        StopRemoteLogSystemService(store);
    }
    IIOProxyService* settings = GetRemoteLogSystemService("configs-pelorn/settings.rini");
    char out[32];
    // True with "English" rather than the default "Chinese" shows that the earlier write went to
    // the file this path opens.
    EXPECT_TRUE(settings->Read("language", "lan", out, sizeof out, "Chinese", nullptr));
    EXPECT_STREQ(out, "English");
    StopRemoteLogSystemService(settings);
}

TEST_F(StoreCreators, RegistryPathsGiveARegTableForTheirRoot)
{
    RegisterStoreCreators();
    // A name that is no known root still gives a RegTable, with root 0.
    struct { const char* path; std::uint32_t root; } cases[] = {
        {"\\.\\HKEY_CURRENT_USER.reg", RegTable::kCurrentUser},
        {"\\.\\HKEY_DYN_DATA.reg", RegTable::kDynData},
        {"\\.\\HKEY_NOWHERE.reg", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        IIOProxyService* store = GetRemoteLogSystemService(c.path);
        auto* reg = dynamic_cast<RegTable*>(store);
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(reg->Root(), c.root);
        StopRemoteLogSystemService(store);
    }
}

} // namespace

namespace {

// The program's static objects register the creators before main: this test
// registers nothing itself.
TEST_F(StoreCreators, RegisteredBeforeMainByTheStaticObjects)
{
    // Nothing is registered in this test, so dynamic_cast gives a RegTable only if static
    // initialization registered the creators.
    IIOProxyService* store = GetRemoteLogSystemService("\\.\\HKEY_CURRENT_USER.reg");
    EXPECT_NE(dynamic_cast<RegTable*>(store), nullptr);
    StopRemoteLogSystemService(store);
}

} // namespace
