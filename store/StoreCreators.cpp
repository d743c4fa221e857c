/*
 * Builds the store object for each file kind and registers those builders with the store factory
 * by extension. A registry file becomes a RegTable named by its file name, a settings file becomes
 * a read-write RiniFile, and the other four kinds become read-only RiniFiles.
 */
#include "store/StoreCreators.h"

#include <string>

#include "core/serial/StoreFactory.h"
#include "store/RegTable.h"
#include "store/RiniFile.h"

IIOProxyService* CreateRegTable(const char* path)
{
    // The factory hands over the path resolved against the program folder;
    // the root is named by the file name alone, as in "\.\HKEY_CURRENT_USER.reg".
    std::string p = path ? path : "";
    // This keeps the text after the last slash or backslash, or all of it when there is none.
    // "C:/app/HKEY_CURRENT_USER.reg" gives the root "\.\HKEY_CURRENT_USER.reg", and a null path
    // gives "\.\".
    std::size_t slash = p.find_last_of("/\\");
    return new RegTable(("\\.\\" + p.substr(slash == std::string::npos ? 0 : slash + 1)).c_str());
}

IIOProxyService* CreateRiniStore(const char* path)
{
    return new RiniFile(path, "r+b");
}

IIOProxyService* CreateLgbStore(const char* path)
{
    return new RiniFile(path, "rb");
}

IIOProxyService* CreateResStore(const char* path)
{
    return new RiniFile(path, "rb");
}

IIOProxyService* CreateSdbStore(const char* path)
{
    return new RiniFile(path, "rb");
}

IIOProxyService* CreateMainStore(const char* path)
{
    return new RiniFile(path, "rb");
}

int RegisterStoreCreators()
{
    int n = 0;
    n += RegisterIISObject_API("reg", CreateRegTable);
    n += RegisterIISObject_API("rini", CreateRiniStore);
    n += RegisterIISObject_API("lgb", CreateLgbStore);
    n += RegisterIISObject_API("res", CreateResStore);
    n += RegisterIISObject_API("sdb", CreateSdbStore);
    n += RegisterIISObject_API("main", CreateMainStore);
    return n;
}
