/*
 * Tests how a package file name is built from the global language and a version, and the command
 * that returns one. An empty language drops the language part, and a null or empty version drops
 * the version part. A language or version holding a path separator, a dot name or a blank is
 * refused with an empty name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"

namespace {

class PackageNameTest : public ::testing::Test {
protected:
    // The global language is saved and put back, since each case overwrites it.
    void SetUp() override { saved_ = g_DeviceData.Language; }
    void TearDown() override { g_DeviceData.Language = saved_; }
    std::string saved_;
};

TEST_F(PackageNameTest, BuildsTheNameOfAVersion)
{
    struct {
        const char* language;
        const char* version;
        const char* name;  // empty: refused
    } cases[] = {
        {"Chinese", "2.0", "Wendax-PermissionsData-Secret-Chinese_2.0.sdb.esdb"},
        {"", "2.0", "Wendax-PermissionsData-Secret_2.0.sdb.esdb"},
        {"English", "", "Wendax-PermissionsData-Secret-English.sdb.esdb"},
        {"", "", "Wendax-PermissionsData-Secret.sdb.esdb"},
        {"Russian", nullptr, "Wendax-PermissionsData-Secret-Russian.sdb.esdb"},
        {"Chinese", "../../etc/x", ""},
        {"Chinese", "..", ""},
        {"../Chinese", "2.0", ""},
        {"Chinese", "2.0 beta", ""},
    };
    for (const auto& c : cases) {
        g_DeviceData.Language = c.language;
        // For example, Chinese with 2.0 becomes the prefix, then -Chinese, then _2.0, then the
        // extension.
        EXPECT_EQ(DataModel::BuildPackageFileName(c.version), c.name) << c.language << " " << (c.version ? c.version : "null");
    }
}

TEST_F(PackageNameTest, CommandAnswersANewNameOrNothing)
{
    DataModel model(nullptr);
    g_DeviceData.Language = "English";
    const char version[] = "3.1";
    std::intptr_t r = model.ExecuteCommand(nullptr, version, sizeof(version), "OnKT4730PEncryptedFileName");
    ASSERT_NE(r, 0);
    std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(r));
    EXPECT_EQ(*name, "Wendax-PermissionsData-Secret-English_3.1.sdb.esdb");

    // Text made of only the terminating byte gives no version, and the command answers 0, as it
    // does for a version holding path parts.
    EXPECT_EQ(model.ExecuteCommand(nullptr, "", 1, "OnKT4730PEncryptedFileName"), 0);
    const char bad[] = "1.0/../../x";
    EXPECT_EQ(model.ExecuteCommand(nullptr, bad, sizeof(bad), "OnKT4730PEncryptedFileName"), 0);
}

}  // namespace
