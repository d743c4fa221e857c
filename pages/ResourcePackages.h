#pragma once
// Installed resource packages as the windows handle them: a package file read
// through the data model's package check, the file name a version is
// installed under, the installation itself (the file copied into the package
// folder and its version recorded for the current language), and the folder
// of the packages the program ships.
#include <filesystem>
#include <memory>
#include <string>

class IDatamodel;
struct ResourceManifest;

// The manifest of a package file, or null when it cannot be read as one.
std::unique_ptr<ResourceManifest> CheckPackageFile(IDatamodel* model, const std::string& path);

// The file name a package of `version` is installed under for the current
// language; empty when the data model names none.
std::string InstalledPackageName(IDatamodel* model, const std::string& version);

// The package version the settings file records for a language; empty when
// it records none.
std::string RecordedPackageVersion(const std::string& language);

// Copies `source` into the package folder as `name` and records `version` as
// the current language's package. False when either failed: the program
// would then not load that package at its next start.
bool InstallPackage(const std::string& source, const std::string& name, const std::string& version);

// The packages the program ships (one per edition and language); empty when
// the folder is missing.
std::filesystem::path ShippedPackageFolder();
