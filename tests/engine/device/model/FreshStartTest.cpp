// A program folder as the build lays it out: the service manager starts in
// the language the settings file names, with that language's shipped package
// loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app/ServiceManager.h"
#include "core/serial/StoreFactory.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

TEST(FreshStartTest, StartsInTheSettingsLanguageWithItsPackage)
{
    // The test stores are registered before any settings file is opened.
    RegisterRiniStoresForTest();
    // g_DeviceData is global, so it is saved here and put back after the loop for later tests.
    const DeviceData saved = g_DeviceData;
    for (const char* language : {"Chinese", "English", "Russian"}) {
        SCOPED_TRACE(language);
        // Each language gets a fresh temporary home, into which the runtime folders are copied
        // beside a settings file built from the defaults.
        TempHome home;
        const fs::path runtime = PELORN_RUNTIME_DIR;
        for (const char* dir : {"languages-pelorn", "MainFrame-pelorn", "assets-pelorn"})
            fs::copy(runtime / dir, home / dir, fs::copy_options::recursive);
        fs::create_directories(home / "configs-pelorn");
        fs::copy_file(fs::path(PELORN_SOURCE_DIR) / "resources/runtime/configs-pelorn/settings.default.rini",
                      home / "configs-pelorn/settings.rini");
        if (std::string(language) != "Chinese") {  // the shipped settings start in Chinese
            // The language is written through the settings service, which is stopped before the
            // services start and read the file.
            IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
            ASSERT_NE(settings, nullptr);
            ASSERT_TRUE(settings->Write("language", "lan", language, nullptr));
            StopRemoteLogSystemService(settings);
        }

        g_DeviceData = DeviceData{};
        ServiceOps ops = DefaultServiceOps();
        ops.makeController = nullptr;  // no radio here
        ServiceManager services(ops);
        // CreateServices reads the settings, picks the language and loads its package into
        // g_DeviceData.
        services.CreateServices();
        ASSERT_NE(services.language, nullptr);
        char name[CLanguage::kNameSize];
        services.language->GetName(name);
        EXPECT_STREQ(name, language);
        char16_t title[CLanguage::kTextSize];
        // Translating the id 00000000 must succeed, which shows the language package was loaded.
        EXPECT_TRUE(services.language->Translate(u"00000000", title, u""));
        EXPECT_EQ(g_DeviceData.Language, language);
        EXPECT_EQ(g_DeviceData.Manifest.Language, language);
        EXPECT_EQ(g_DeviceData.Capabilities.EditionCode, 1);
        EXPECT_EQ(services.dataModel->Edition(), 1);
        // The package name joins the language and the shipped version 2.0.1.
        EXPECT_EQ(g_DeviceData.Manifest.PackageFileName,
                  std::string("Wendax-PermissionsData-Secret-") + language + "_2.0.1.sdb.esdb");
        EXPECT_FALSE(g_DeviceData.Capabilities.ProtocolTypeAllowed.empty());
        // The services are shut down while the temporary home still exists.
        services.Shutdown();
    }
    g_DeviceData = saved;
}

}  // namespace
