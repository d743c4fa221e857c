/*
 * Gives each store test its own temporary program folder and points PELORN_HOME at it for the
 * length of the test. Afterwards it restores the earlier value, or removes the variable if there
 * was none, and deletes the folder. WriteBytes and ReadBytes move exact bytes in and out of files
 * there.
 */
#pragma once
// A fresh program folder per test (PELORN_HOME), removed afterwards, and small
// file helpers for the store tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the buffer must be writable, and afterwards it
        // holds the name of the folder that was made.
        char pattern[] = "/tmp/pelorn-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        const char* old = std::getenv("PELORN_HOME");
        hadHome_ = old != nullptr;
        if (old) oldHome_ = old;
        ::setenv("PELORN_HOME", home_.c_str(), 1);
    }

    void TearDown() override
    {
        if (hadHome_) ::setenv("PELORN_HOME", oldHome_.c_str(), 1);
        else ::unsetenv("PELORN_HOME");
        std::error_code ec;
        // The error_code form keeps TearDown from throwing when removal fails.
        std::filesystem::remove_all(home_, ec);
    }

    std::filesystem::path Home() const { return home_; }

    static void WriteBytes(const std::filesystem::path& p, const std::string& bytes)
    {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static std::string ReadBytes(const std::filesystem::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path home_;
    std::string oldHome_;
    bool hadHome_ = false;
};
