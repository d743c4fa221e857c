// The process's static objects, in the one place that fixes their order.
//
// Each object is a function-local static behind its accessor, so a use that
// comes before this file's initialiser still finds it built. The initialiser
// at the end of this file touches them in the order below before main runs;
// that fixes the order of construction, and so (in reverse) the order of
// destruction at exit.
//
//  1. The three shared fonts                 - window layer (Qt), built at first use
//  2. The registry of open message windows   - window layer (Qt), built at first use
//  3. The broadcast queue                    - BroadcastQueue() (never destroyed)
//  4. The global device record               - device layer
//  5. The global service manager             - TheServiceManager()
//  6. The registry of link clients           - SerialClientService::Registry()
//  7. The six store creators, by name        - "reg", "rini", "lgb", "res", "sdb", "main"
//  8. The application object                 - built by main: Qt needs the command line
//
// The objects of the window layer (1, 2 and 8) cannot exist before main: they
// are built after the application object and destroyed before main returns or
// right after, so none of them outlives the engine's objects that they use.
// The Arena's list head is built by the controller during start-up and is
// therefore destroyed before all of these.
//
// A subsystem that owns one of these objects adds its line below, in its place.
#include "core/app/ServiceManager.h"
#include "core/app/EditionAccess.h"
#include "core/controller/BroadcastQueue.h"
#include "device/link/SerialClientService.h"
#include "device/record/DeviceData.h"
#include "store/StoreCreators.h"

SyncList<CBRCAST*>& BroadcastQueue()
{
    // Never destroyed: a broadcast worker that the teardown had to leave
    // running may still wait on it while the process ends.
    static auto* queue = new SyncList<CBRCAST*>();
    return *queue;
}

ServiceManager& TheServiceManager()
{
    static ServiceManager manager;
    return manager;
}

namespace {
// 3. Built ahead of the device record that follows.
[[maybe_unused]] const bool kQueueBuilt = (BroadcastQueue(), true);
} // namespace

// 4. The device record: a plain object defined ahead of the initialiser
// below, so it is built before the service manager and destroyed after it.
DeviceData g_DeviceData;

namespace {

int ReadEditionCode() { return g_DeviceData.Capabilities.EditionCode; }

void BuildStaticObjects()
{
    // 3. (above)
    // 4. (the device record, above); code below the device layer reads its
    //    edition through the accessor.
    SetEditionCodeReader(&ReadEditionCode);
    // 5.
    TheServiceManager();
    // 6.
    SerialClientService::Registry();
    SerialClientService::RegistryLock();
    // 7. The store creators, in this order: "reg", "rini", "lgb", "res", "sdb", "main".
    RegisterStoreCreators();
}

[[maybe_unused]] const bool kStaticObjectsBuilt = (BuildStaticObjects(), true);

} // namespace
