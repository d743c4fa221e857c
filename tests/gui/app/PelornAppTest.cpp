// The program's life on a service manager: command-line versions recorded,
// the instance named, the main window run until it closes, and a restart that
// closes it and starts the program again once the services are gone.
#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>

#include "Application/PelornApp.h"
#include "core/app/AppUtilities.h"
#include "core/app/ServiceManager.h"
#include "core/serial/StoreFactory.h"
#include "device/record/DeviceData.h"
#include "platform/Relaunch.h"
#include "support/TempHome.h"

TEST(PelornApp, RestartFromTheRunningMainWindowRelaunchesAfterShutdown)
{
    TempHome home;
    std::filesystem::create_directories(home.path() / "configs-pelorn");
    std::vector<std::string> launched;
    int launches = 0;
    ServiceOps ops;  // no services: only the program's own steps run
    ops.launch = [&](const std::string&, const std::vector<std::string>& argv, std::string&) {
        launched = argv;
        ++launches;
        return true;
    };
    ServiceManager manager(ops);

    char a0[] = "pelorn", a1[] = "/lz=2.0.1", a2[] = "-x";
    char* argv[] = {a0, a1, a2};
    SaveCommandLine(3, argv);

    bool hadWindow = false;
    MainWindowFactory factory = [&]() -> std::unique_ptr<IMainWindowHost> {
        auto host = std::make_unique<PlainMainWindowHost>();
        // Once the window runs, the operator asks for a restart.
        QTimer::singleShot(0, [&] {
            hadWindow = manager.MainWindowHost() && manager.MainWindowHost()->HasWindow();
            manager.RequestRestart();
        });
        return host;
    };
    RunPelorn(manager, {"pelorn", "/lz=2.0.1", "-x"}, factory);

    EXPECT_TRUE(hadWindow);
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(launched, (std::vector<std::string>{"pelorn", "-x"}));
    EXPECT_EQ(manager.MainWindowHost(), nullptr);
    EXPECT_EQ(g_DeviceData.Manifest.InstanceName, u"Pelorn" + GetVersionText());

    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    ASSERT_NE(settings, nullptr);
    char version[64] = {};
    EXPECT_TRUE(settings->Read("Wendax", "vask:SdbVersion:Chinese", version, sizeof version, "", "Resourse-Version"));
    StopRemoteLogSystemService(settings);
    EXPECT_STREQ(version, "2.0.1");
}
