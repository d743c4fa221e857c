// Every engine test process gets a program folder of its own: when
// PELORN_HOME is not set, it points at a fresh temporary folder for the run,
// removed afterwards, so that nothing a test makes the program write (the log
// above all) lands in the build's runtime folder. Tests that need particular
// files set up their own folder with TempHome.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TempHome.h"

namespace {

class ProgramFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!std::getenv("PELORN_HOME")) home_ = new TempHome;
    }
    void TearDown() override
    {
        delete home_;
        home_ = nullptr;
    }

private:
    TempHome* home_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ProgramFolderEnvironment);

} // namespace
