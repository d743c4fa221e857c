#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/serial/Log.h"
#include "core/sync/Arena.h"
#include "support/TempHome.h"

namespace {

// Runs after the statics first used below have met their end of the process,
// as a worker that shutdown had to leave running would: it logs and takes a
// pooled block. It leaves with its own code so that a quiet failure shows.
void LateUser()
{
    Log("Pelorn", "a line from a thread left running at exit");
    Arena* pool = Arena::Instance();
    void* block = pool->Allocate(96);
    pool->Release(block);
    std::error_code ec;
    if (const char* home = std::getenv("PELORN_HOME")) std::filesystem::remove_all(home, ec);
    ::_exit(block ? 7 : 8);
}

TEST(ExitPathDeathTest, LogAndPoolServeWhatRunsAfterTheStaticsAreGone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempHome home;
            // Registered before the log and the pool are first used, so it
            // runs after whatever they would tear down at exit.
            std::atexit(LateUser);
            Log("Pelorn", "first line");
            Arena::Instance()->Release(Arena::Instance()->Allocate(96));
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
