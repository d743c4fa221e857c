// The program's entry point. The command line is kept before Qt sees it (Qt
// takes its own options out of argv), so the versions given on it are
// recorded and a restart passes the operator's arguments on.
#include "Application/PelornApp.h"
#include "platform/Relaunch.h"

int main(int argc, char** argv)
{
    SaveCommandLine(argc, argv);
    CPelornApp app(argc, argv);
    app.InitInstance();
    return 0;
}
