// The factory of link objects: the termios link for the serial kinds, or what
// a test installed in its place.
#include <memory>
#include <mutex>

#include "core/serial/Link.h"
#include "serial/link/SerialLink.h"

struct SerialObject {
    std::unique_ptr<IRemoteLinkService> link;
};

namespace {
struct MakerState {
    std::mutex mutex;
    RemoteLinkMaker maker;
};

MakerState& Maker()
{
    static MakerState state;
    return state;
}

// 1 is the serial kind; 0 is the controller's default, opened as 1.
bool IsSerialKind(unsigned kind) { return kind == 0 || kind == 1; }
} // namespace

void SetRemoteLinkMaker(RemoteLinkMaker maker)
{
    std::lock_guard<std::mutex> g(Maker().mutex);
    Maker().maker = std::move(maker);
}

COBJECT GetRemoteServicefromFactory(unsigned kind)
{
    RemoteLinkMaker maker;
    {
        std::lock_guard<std::mutex> g(Maker().mutex);
        maker = Maker().maker;
    }
    std::unique_ptr<IRemoteLinkService> link;
    if (maker) link = maker(kind);
    else if (IsSerialKind(kind)) link = std::make_unique<SerialLink>();
    if (!link) return nullptr;
    return new SerialObject{std::move(link)};
}

void CloseRemoteServicefromFactory(COBJECT service)
{
    // The link object closes itself when it goes.
    delete service;
}

IRemoteLinkService* AsRemoteLinkService(COBJECT service) { return service ? service->link.get() : nullptr; }
