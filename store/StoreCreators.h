#pragma once
// The store creators that the program registers with the store factory, by
// file extension:
//   "reg"  RegTable (the registry; the file name is the root key's name)
//   "rini" RiniFile, read-write: the settings file; created when missing
//   "lgb"  RiniFile, read-only: language files
//   "res"  RiniFile, read-only
//   "sdb"  RiniFile, read-only: unscrambled resource packages
//   "main" RiniFile, read-only: the manifest
// Only settings files ("rini") are ever created or rewritten by a store that
// the factory makes; a read-only store never creates its file, and its Write
// answers false.
#include "core/serial/IIOProxyService.h"

IIOProxyService* CreateRegTable(const char* path);
IIOProxyService* CreateRiniStore(const char* path);
IIOProxyService* CreateLgbStore(const char* path);
IIOProxyService* CreateResStore(const char* path);
IIOProxyService* CreateSdbStore(const char* path);
IIOProxyService* CreateMainStore(const char* path);

// Registers the six creators in the order "reg", "rini", "lgb", "res", "sdb",
// "main"; called once while the program's static objects are built. Answers
// the number registered.
int RegisterStoreCreators();
