#include "Application/PelornApp.h"

#include "Application/mfc/core/PelornDlg.h"
#include "Application/mfc/core/UIMessage.h"
#include "Application/mfc/core/WindowServices.h"
#include "core/app/AppUtilities.h"
#include "core/app/ServiceManager.h"
#include "device/record/DeviceData.h"
#include "pages/ModelPageRegistration.h"
#include "platform/Relaunch.h"

namespace {

MainWindowFactory& TheMainWindowFactory()
{
    static MainWindowFactory factory;
    return factory;
}

} // namespace

CPelornApp::CPelornApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // The key under which the framework keeps its own profile.
    setOrganizationName(QStringLiteral("Vask.Pelorn.2018-03-19"));
}

CPelornApp::~CPelornApp() { FontConfigWarmUp::Join(); }

void CPelornApp::SetMainWindowFactory(MainWindowFactory factory) { TheMainWindowFactory() = std::move(factory); }

std::u16string BuildInstanceName()
{
    // Built before any package is read, so the version text always has its
    // numeric form.
    return u"Pelorn" + GetVersionText();
}

void RunPelorn(ServiceManager& manager, const std::vector<std::string>& commandLine,
               const MainWindowFactory& makeMainWindow)
{
    // The versions given on the command line reach the settings file before
    // the services read the resource package.
    std::vector<std::u16string> wide;
    for (const std::string& arg : commandLine) wide.push_back(QString::fromLocal8Bit(arg.c_str()).toStdU16String());
    std::vector<const char16_t*> argv;
    for (const std::u16string& arg : wide) argv.push_back(arg.c_str());
    manager.RecordResourceVersions(argv.data(), static_cast<int>(argv.size()), "Wendax");

    g_DeviceData.Manifest.InstanceName = BuildInstanceName();
    if (!manager.Init(g_DeviceData.Manifest.InstanceName.c_str())) return;
    UseServiceManagerServices(manager);
    InstallMessageWindowFactory();

    std::unique_ptr<IMainWindowHost> host = makeMainWindow ? makeMainWindow() : nullptr;
    if (!host) host = std::make_unique<PlainMainWindowHost>();
    manager.SetMainWindowHost(host.get());
    manager.RunMainWindow();

    // A requested restart happens here, once the services are gone.
    manager.Shutdown();
    UseServiceManagerServices(manager);
    manager.SetMainWindowHost(nullptr);
    host.reset();
}

bool CPelornApp::InitInstance()
{
    // The program's own main window unless another one was set.
    RegisterModelPages();
    MainWindowFactory makeMainWindow = TheMainWindowFactory();
    if (!makeMainWindow) makeMainWindow = [] { return std::make_unique<CPelornDlgHost>(); };
    RunPelorn(TheServiceManager(), SavedCommandLine(), makeMainWindow);
    return false;
}
