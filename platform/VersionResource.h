#pragma once
// Stand-in for the executable's fixed version information: the product
// version is the CMake project version the program was built from (the fourth
// number, which nothing shows, is 0).
#include <cstdint>

struct ProductVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t patch = 0;
    std::uint16_t build = 0;
};

// The running program's product version.
ProductVersion GetProductVersion();
