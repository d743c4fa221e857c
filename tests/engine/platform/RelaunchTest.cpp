// Starting a program as a new process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "platform/Relaunch.h"

TEST(ProcessLaunch, StartsTheProgramWithTheGivenArguments)
{
    std::string error;
    // $# counts the arguments after the script name; "sh" becomes $0, so "a" and "b=c" give exit
    // status 2, which shows each argument arrives separately and unsplit.
    pid_t pid = LaunchProcess("/bin/sh", {"sh", "-c", "exit $#", "sh", "a", "b=c"}, &error);
    ASSERT_GT(pid, 0) << error;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(ProcessLaunch, MissingProgramIsReportedNotStarted)
{
    std::string error;
    EXPECT_EQ(LaunchProcess("/nonexistent/pelorn", {"pelorn"}, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(LaunchProcess("", {"x"}, &error), -1);
}
