#pragma once
// Registers the program's store creators by extension, as its static objects
// do, for tests that read language files, settings and packages through the
// store factory. Registering again is harmless.
#include "store/StoreCreators.h"

inline void RegisterRiniStoresForTest()
{
    static const int registered = RegisterStoreCreators();
    (void)registered;
}
