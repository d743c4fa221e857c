#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "core/serial/LineFile.h"
#include "core/serial/StoreFactory.h"
#include "support/TempHome.h"

namespace {

// A store that counts how many of it are alive.
class CountingStore : public IIOProxyService {
public:
    explicit CountingStore(const char* path) : path(path) { ++alive; }
    ~CountingStore() override { --alive; }
    bool IsValid() override { return true; }
    std::string path;
    static inline std::atomic<int> alive = 0;
    static inline std::atomic<int> built = 0;
};

IIOProxyService* CreateCounting(const char* path)
{
    ++CountingStore::built;
    return new CountingStore(path);
}
IIOProxyService* CreateNothing(const char*) { return nullptr; }

// Registered by a static object, before main, as the program's creators are.
const int earlyRegistration = RegisterIISObject_API("early", CreateCounting);

class StoreFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterIISObject_API("tstore", CreateCounting), 1);
        ASSERT_EQ(RegisterIISObject_API(".nothing", CreateNothing), 1);
        CountingStore::alive = 0;
        CountingStore::built = 0;
    }
    TempHome home;
};

TEST_F(StoreFactoryTest, RegistrationsMadeBeforeMainAreFound)
{
    ASSERT_EQ(earlyRegistration, 1);
    IIOProxyService* s = GetRemoteLogSystemService("settings.early");
    ASSERT_NE(dynamic_cast<CountingStore*>(s), nullptr);
    EXPECT_EQ(StopRemoteLogSystemService(s), 0);
    EXPECT_EQ(CountingStore::alive, 0);
}

TEST_F(StoreFactoryTest, OneObjectPerPathWhateverItsSpelling)
{
    std::filesystem::create_directories(home / "sub");
    const std::string abs = (home / "a.tstore").string();
    const char* spellings[] = {"a.tstore", abs.c_str(), "sub/../a.tstore", "sub\\..\\a.tstore", "./a.TSTORE"};
    std::vector<IIOProxyService*> got;
    for (const char* p : spellings) got.push_back(GetRemoteLogSystemService(p));
    // "a.TSTORE" is another file (names are case-sensitive) with the same creator.
    ASSERT_NE(got[0], nullptr);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], got[0]) << spellings[i];
    EXPECT_NE(got[4], got[0]);
    EXPECT_EQ(CountingStore::built, 2);
    EXPECT_EQ(static_cast<CountingStore*>(got[0])->path, abs);

    // Each request is undone once; the object goes with the last.
    EXPECT_EQ(StopRemoteLogSystemService(got[0]), 3);
    EXPECT_EQ(StopRemoteLogSystemService(got[0]), 2);
    EXPECT_EQ(StopRemoteLogSystemService(got[0]), 1);
    EXPECT_EQ(CountingStore::alive, 2);
    EXPECT_EQ(StopRemoteLogSystemService(got[0]), 0);
    EXPECT_EQ(CountingStore::alive, 1);
    EXPECT_EQ(StopRemoteLogSystemService(got[4]), 0);
    EXPECT_EQ(CountingStore::alive, 0);

    // Once closed, the path gets a new object.
    IIOProxyService* again = GetRemoteLogSystemService("a.tstore");
    EXPECT_EQ(CountingStore::built, 3);
    StopRemoteLogSystemService(again);
}

TEST_F(StoreFactoryTest, StopIgnoresNullAndObjectsItDidNotHandOut)
{
    EXPECT_EQ(StopRemoteLogSystemService(nullptr), 0);
    CountingStore foreign("x");
    EXPECT_EQ(StopRemoteLogSystemService(&foreign), 0);
    EXPECT_EQ(CountingStore::alive, 1);  // not deleted
    IIOProxyService* s = GetRemoteLogSystemService("b.tstore");
    EXPECT_EQ(StopRemoteLogSystemService(s), 0);
    EXPECT_EQ(StopRemoteLogSystemService(s), 0);  // a second stop of a freed object is ignored
}

TEST_F(StoreFactoryTest, RefusesWhatCannotBeMade)
{
    EXPECT_EQ(GetRemoteLogSystemService(nullptr), nullptr);
    EXPECT_EQ(GetRemoteLogSystemService(""), nullptr);
    EXPECT_EQ(GetRemoteLogSystemService("c.nothing"), nullptr);  // the creator answered null
    EXPECT_EQ(GetRemoteLogSystemService("no-such-folder/params.cfg"), nullptr);
    EXPECT_EQ(RegisterIISObject_API(nullptr, CreateCounting), 0);
    EXPECT_EQ(RegisterIISObject_API("x", nullptr), 0);
}

using StoreFactoryConcurrency = StoreFactoryTest;

TEST_F(StoreFactoryConcurrency, RequestsFromSeveralThreadsShareOneObjectAndCountExactly)
{
    IIOProxyService* held = GetRemoteLogSystemService("shared.tstore");
    ASSERT_NE(held, nullptr);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (GetRemoteLogSystemService("shared.tstore") != held) ++mismatches;
                // Other paths come and go meanwhile.
                std::string own = "own" + std::to_string(t) + ".tstore";
                IIOProxyService* mine = GetRemoteLogSystemService(own.c_str());
                StopRemoteLogSystemService(mine);
                StopRemoteLogSystemService(held);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(CountingStore::alive, 1);
    EXPECT_EQ(StopRemoteLogSystemService(held), 0);
    EXPECT_EQ(CountingStore::alive, 0);
}

// --- the line file of other extensions -------------------------------------

class LineFileTest : public ::testing::Test {
protected:
    // Reads every line through the store interface, as an import does:
    // the reported length counts the line end, which is dropped.
    std::vector<std::string> ReadAll(IIOProxyService* f)
    {
        std::vector<std::string> lines;
        char length[32];
        char line[1024];
        for (;;) {
            std::strcpy(length, "1023");
            if (!f->Read("\n", length, line, sizeof line, nullptr, nullptr)) break;
            int n = std::atoi(length);
            EXPECT_GE(n, 1);
            EXPECT_EQ(line[n - 1], '\n');
            lines.emplace_back(line, static_cast<std::size_t>(n - 1));
            if (lines.size() > 100) break;
        }
        return lines;
    }
    bool WriteLine(IIOProxyService* f, const std::string& text)
    {
        std::string length = std::to_string(text.size());
        return f->Write("\n", length.c_str(), text.c_str(), nullptr);
    }
    // Entries of the program folder other than the log folder.
    int FilesBesideTheLog()
    {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(home.path())) n += e.path().filename() != "logs-pelorn";
        return n;
    }
    TempHome home;
};

TEST_F(LineFileTest, ExportReplacesTheFileOnlyWhenClosed)
{
    home.Put("p.cfg", "old line\n");
    IIOProxyService* f = GetRemoteLogSystemService("p.cfg");
    ASSERT_NE(dynamic_cast<LineFile*>(f), nullptr);
    EXPECT_TRUE(WriteLine(f, "ModelName KT"));
    EXPECT_TRUE(WriteLine(f, "Channel 0 4500000 4500000 1"));
    EXPECT_TRUE(WriteLine(f, ""));
    EXPECT_EQ(home.Get("p.cfg"), "old line\n");  // nothing replaced yet
    EXPECT_EQ(StopRemoteLogSystemService(f), 0);
    EXPECT_EQ(home.Get("p.cfg"), "ModelName KT\nChannel 0 4500000 4500000 1\n\n");
    // No temporary file is left behind.
    EXPECT_EQ(FilesBesideTheLog(), 1);
}

TEST_F(LineFileTest, WriteTakesTheGivenLengthAndStopsAtAZeroByte)
{
    IIOProxyService* f = GetRemoteLogSystemService("q.cfg");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Write("\n", "3", "abcdef", nullptr));
    EXPECT_TRUE(f->Write("\n", "10", "xy", nullptr));
    EXPECT_TRUE(f->Write("\n", nullptr, "whole", nullptr));
    StopRemoteLogSystemService(f);
    EXPECT_EQ(home.Get("q.cfg"), "abc\nxy\nwhole\n");
}

TEST_F(LineFileTest, ImportReadsEveryKindOfLine)
{
    std::string longLine(1500, 'x');
    const std::string content = "Hardware V1 2\r\n\nFirmware 3.0\n" + longLine + "\nlast";
    home.Put("in.cfg", content);
    IIOProxyService* f = GetRemoteLogSystemService("in.cfg");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Write(nullptr, nullptr, nullptr, "r"));
    std::vector<std::string> lines = ReadAll(f);
    // CR LF ends a line like LF; a long line is cut to fit and its rest
    // skipped; a last line without line end keeps every byte.
    EXPECT_EQ(lines, (std::vector<std::string>{"Hardware V1 2", "", "Firmware 3.0", std::string(1022, 'x'), "last"}));
    StopRemoteLogSystemService(f);
    EXPECT_EQ(home.Get("in.cfg"), content);  // reading leaves the file alone
}

TEST_F(LineFileTest, AMissingFileReadsNothing)
{
    IIOProxyService* f = GetRemoteLogSystemService("missing.cfg");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->Write(nullptr, nullptr, nullptr, "r"));
    EXPECT_TRUE(ReadAll(f).empty());
    StopRemoteLogSystemService(f);
    EXPECT_FALSE(std::filesystem::exists(home / "missing.cfg"));
}

TEST_F(LineFileTest, AFailedReplaceIsReportedAndLeavesTheTarget)
{
    // The target is a folder: the rename over it fails.
    std::filesystem::create_directories(home / "blocked.cfg" / "inside");
    auto* f = dynamic_cast<LineFile*>(GetRemoteLogSystemService("blocked.cfg"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(WriteLine(f, "Firmware 1"));
    EXPECT_FALSE(f->Finish());
    EXPECT_FALSE(f->IsValid());
    EXPECT_FALSE(WriteLine(f, "Firmware 2"));
    StopRemoteLogSystemService(f);
    EXPECT_TRUE(std::filesystem::is_directory(home / "blocked.cfg" / "inside"));
    EXPECT_EQ(FilesBesideTheLog(), 1);  // the temporary file is gone
}

} // namespace
