#pragma once
// Registers the rini stores by extension, as the program's static objects do,
// for tests that read language files, settings and packages through the store
// factory. Registering again is harmless.
#include "core/serial/StoreFactory.h"
#include "store/RiniFile.h"

inline void RegisterRiniStoresForTest()
{
    static const bool done = [] {
        for (const char* ext : {"rini", "lgb", "res", "sdb", "main"})
            RegisterIISObject_API(ext, [](const char* path) -> IIOProxyService* { return new RiniFile(path, "r+b"); });
        return true;
    }();
    (void)done;
}
