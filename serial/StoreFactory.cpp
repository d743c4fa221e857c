#include "core/serial/StoreFactory.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "core/serial/LineFile.h"
#include "core/serial/Log.h"
#include "core/serial/Paths.h"

namespace fs = std::filesystem;

namespace {

struct OpenStore {
    IIOProxyService* object = nullptr;
    int count = 0;
};

// Creators by extension and the stores now open. A function-local static, so
// that registrations made by static objects before main find it built. The
// lock is re-entrant: a creator or a store's destructor may open or stop
// another store.
struct Registry {
    std::recursive_mutex mutex;
    std::map<std::string, StoreCreator> creators;
    std::map<std::string, OpenStore> open;            // canonical path -> store
    std::map<IIOProxyService*, std::string> byObject; // store -> canonical path
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The key of an open path: the canonical form of the resolved path (symbolic
// links and ".." resolved as far as the path exists).
std::string CanonicalKey(const fs::path& resolved)
{
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(resolved, ec);
    return (ec ? resolved.lexically_normal() : canonical).string();
}

IIOProxyService* Build(StoreCreator creator, const fs::path& resolved)
{
    if (creator) {
        try {
            return creator(resolved.c_str());
        } catch (const std::exception& e) {
            Log("Pelorn", {"store creator failed for ", LogPath(resolved), ": ", LogNative(e.what())});
            return nullptr;
        }
    }
    // No creator: a line file, when its folder exists.
    std::error_code ec;
    fs::path dir = resolved.parent_path();
    if (!fs::is_directory(dir.empty() ? fs::path(".") : dir, ec)) return nullptr;
    return new LineFile(resolved);
}

} // namespace

int RegisterIISObject_API(const char* extension, StoreCreator creator)
{
    if (!extension || !creator) return 0;
    std::string ext = extension;
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    if (ext.empty()) return 0;
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> g(r.mutex);
    r.creators[LowerAscii(ext)] = creator;
    return 1;
}

std::string StoreExtensionOf(const char* path)
{
    if (!path || !*path) return {};
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (ext.empty()) return {};
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> g(r.mutex);
    return r.creators.count(LowerAscii(ext)) ? ext : std::string();
}

IIOProxyService* GetRemoteLogSystemService(const char* path)
{
    if (!path || !*path) return nullptr;
    fs::path resolved = ObtainModulPathFile(nullptr, path);
    std::string key = CanonicalKey(resolved);
    Registry& r = TheRegistry();
    std::lock_guard<std::recursive_mutex> g(r.mutex);
    if (auto it = r.open.find(key); it != r.open.end()) {
        ++it->second.count;
        return it->second.object;
    }
    std::string ext = resolved.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    StoreCreator creator = nullptr;
    if (auto it = r.creators.find(LowerAscii(ext)); !ext.empty() && it != r.creators.end()) creator = it->second;
    IIOProxyService* object = Build(creator, resolved);
    if (!object) return nullptr;
    // A creator may have opened the same path meanwhile; keep the first.
    if (auto it = r.open.find(key); it != r.open.end()) {
        delete object;
        ++it->second.count;
        return it->second.object;
    }
    r.open[key] = OpenStore{object, 1};
    r.byObject[object] = key;
    return object;
}

int StopRemoteLogSystemService(IIOProxyService* store)
{
    if (!store) return 0;
    Registry& r = TheRegistry();
    IIOProxyService* doomed = nullptr;
    int left = 0;
    {
        std::lock_guard<std::recursive_mutex> g(r.mutex);
        auto byObject = r.byObject.find(store);
        // Not handed out by the factory (or already freed): leave it alone.
        if (byObject == r.byObject.end()) return 0;
        auto it = r.open.find(byObject->second);
        left = --it->second.count;
        if (left <= 0) {
            doomed = it->second.object;
            r.open.erase(it);
            r.byObject.erase(byObject);
            left = 0;
        }
    }
    // Freed outside the lock: closing a file may take time, and a store's
    // destructor may stop other stores.
    delete doomed;
    return left;
}
