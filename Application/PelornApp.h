#pragma once
// The Qt application object. InitInstance runs the whole life of the program:
// it records the package versions given on the command line, names the
// instance, creates the services, runs the main window until it closes, and
// shuts the services down (relaunching the program when a restart was asked
// for).
#include <string>
#include <vector>

#include <QApplication>

#include "Application/FontConfigWarmUp.h"
#include "Application/MainWindowHost.h"

class ServiceManager;

// The font configuration is read ahead from before the Qt application
// exists (hence the first base) until it is gone.
class CPelornApp : private FontConfigWarmUp, public QApplication {
public:
    CPelornApp(int& argc, char** argv);
    ~CPelornApp() override;

    // Always false: the program ends when it returns.
    bool InitInstance();

    // The main window the program runs (a plain window until the program's
    // own main window is set here).
    static void SetMainWindowFactory(MainWindowFactory factory);
};

// The body of InitInstance on a given service manager, with the command line
// as saved before Qt saw it (argv[0] first) and the main window's factory.
void RunPelorn(ServiceManager& manager, const std::vector<std::string>& commandLine,
               const MainWindowFactory& makeMainWindow);

// "Pelorn" followed by the version text: the instance's name, also the name of
// the main window's property.
std::u16string BuildInstanceName();
