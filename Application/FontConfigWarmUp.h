#pragma once
// Reads the system's font configuration on a thread of its own while the
// application object and the services are being built. Reading it (parsing
// the configuration files and the font caches) is the largest single cost of
// the first text the main window measures, and nothing the program does
// before that needs it. The font library may be initialised from any
// thread: whichever initialisation ends second uses the first one's result.
#include <thread>

class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits for the reading to end. Called before the application object
    // goes, whose font database releases the configuration.
    void Join();

private:
    std::thread thread_;
};
