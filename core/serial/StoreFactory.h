#pragma once
// The serial library's store factory: creators registered by file extension,
// one shared object per open path.
#include <string>

#include "core/serial/IIOProxyService.h"

// Builds the store object for a resolved path.
using StoreCreator = IIOProxyService* (*)(const char* path);

// Registers the creator for an extension (without the dot, such as "rini").
// Registrations may happen before main: the registry is a function-local static.
int RegisterIISObject_API(const char* extension, StoreCreator creator);
// The extension of `path` (without the dot, as written) when a store of its
// own is registered for it, else empty: such a path is never a line file, and
// asking the factory for it may create the file (a settings file is created
// when missing).
std::string StoreExtensionOf(const char* path);
// The store for `path` (resolved against the program folder): built by the
// creator of its extension, or a line-file object for other extensions; the
// same object while the path is open (reference counted per canonical path).
// Null when no object can be made.
IIOProxyService* GetRemoteLogSystemService(const char* path);
// Undoes one GetRemoteLogSystemService; the object is freed with the last one.
// Null is accepted. Answers the remaining count (0 when freed or unknown).
int StopRemoteLogSystemService(IIOProxyService* store);
