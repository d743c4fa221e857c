// pelorn-scramble: makes a resource package (*.esdb) from a rini text.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/scrambler/lib/Scrambler.h"

namespace {

// Printed to standard output for --help or -h, and to standard error after an unknown option or a
// wrong count of file arguments.
const char kUsage[] =
    "Usage: pelorn-scramble [--utf8] KEY-STREAM-FILE INPUT OUTPUT\n"
    "\n"
    "Makes the resource package OUTPUT (*.esdb) from the rini text INPUT with\n"
    "the key-stream file that the program ships (assets-pelorn/audio/music.mp3\n"
    "below the program folder). The program unscrambles the package and reads\n"
    "the result as UTF-16LE text, so INPUT must be UTF-16LE, or UTF-8 with\n"
    "--utf8, which converts it (and puts a byte-order mark in front).\n"
    "The same input and key stream always give the same package.\n"
    "\n"
    "  --utf8     INPUT is UTF-8 text; convert it to UTF-16LE first\n"
    "  --help     show this text\n"
    "\n"
    "Example:\n"
    "  pelorn-scramble --utf8 bin/assets-pelorn/audio/music.mp3 package.rini \\\n"
    "      Wendax-PermissionsData-Secret-English_2.0.sdb.esdb\n";

} // namespace

// Exit status is 0 on success or help, 2 on a usage error and 1 when ScrambleFile fails.
int main(int argc, char** argv)
{
    bool fromUtf8 = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // Help is handled the moment it is met; an unknown option earlier in the list has already
        // ended the run with status 2.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << kUsage;
            return 0;
        }
        if (std::strcmp(argv[i], "--utf8") == 0) {
            fromUtf8 = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::cerr << "pelorn-scramble: unknown option " << argv[i] << "\n\n" << kUsage;
            return 2;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    // Exactly three names are needed, in the order key-stream file, input, output.
    if (files.size() != 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::string error;
    if (!ScrambleFile(files[0], files[1], files[2], fromUtf8, error)) {
        std::cerr << "pelorn-scramble: " << error << "\n";
        return 1;
    }
    return 0;
}
