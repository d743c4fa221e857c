/*
 * Takes the version from the PELORN_VERSION_* macros, and build stays 0.
 */
#include "platform/VersionResource.h"

ProductVersion GetProductVersion()
{
    ProductVersion v;
    v.major = PELORN_VERSION_MAJOR;
    v.minor = PELORN_VERSION_MINOR;
    v.patch = PELORN_VERSION_PATCH;
    return v;
}
