// Writing the rini format: byte-exact golden files, and the ways a write must
// fail without touching the file.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>

#include "store/RiniFile.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace {

namespace fs = std::filesystem;

struct WriteOp {
    const char* section;
    const char* keys;
    const char* value;  // null: a plain line
    const char* path;
};

struct WriteCase {
    const char* name;  // tests/data/store/write/<name>.in.rini and .expected.rini
    std::vector<WriteOp> ops;  // all through one open store
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<WriteCase> kWriteCases = {
    {"no-tags", {{"Wendax", "vask:SdbVersion:Chinese", "2.0", "Resourse-Version"}}},
    {"replace-in-place", {{"language", "lan", "English", nullptr}}},
    {"add-to-section-end", {{"language", "font", "Song", nullptr}, {"other", "y", "2", ""}}},
    {"new-section-under-path",
     {{"Wendax", "vask:SdbVersion:Chinese", "2.0.1", "Resourse-Version"},
      {"Wendax", "vask:SdbVersion:English", "1.0", "Resourse-Version"}}},
    {"missing-levels-no-closing-tag", {{"s", "k", "v", "A$B"}}},
    {"section-at-end-no-closing-tag", {{"s", "b", "2", nullptr}}},
    {"plain-lines",
     {{"languages", "English", nullptr, nullptr},
      {"languages", "Chinese", nullptr, nullptr},
      {"languages", "Russian\nEnglish", nullptr, nullptr}}},
};

class RiniWrite : public ProgramFolderTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RiniWrite, MatchesGoldenFile)
{
    const WriteCase& c = GetParam();
    const fs::path data = fs::path(PELORN_TEST_DATA_DIR) / "store" / "write";
    const std::string input = ReadBytes(data / (std::string(c.name) + ".in.rini"));
    const std::string expected = ReadBytes(data / (std::string(c.name) + ".expected.rini"));
    ASSERT_FALSE(expected.empty());
    WriteBytes(Home() / "settings.rini", input);
    {
        RiniFile store("settings.rini", "r+b");
        for (const WriteOp& op : c.ops) EXPECT_TRUE(store.Write(op.section, op.keys, op.value, op.path)) << op.keys;
    }
    EXPECT_EQ(ReadBytes(Home() / "settings.rini"), expected);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Home()), fs::directory_iterator()), 1);
}

std::string WriteCaseName(const ::testing::TestParamInfo<WriteCase>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Golden, RiniWrite, ::testing::ValuesIn(kWriteCases), WriteCaseName);

using RiniStore = ProgramFolderTest;

TEST_F(RiniStore, MissingSettingsFileIsCreatedAndGivesTheDefault)
{
    RiniFile store("settings.rini", "r+b");
    EXPECT_TRUE(fs::exists(Home() / "settings.rini"));
    char out[64];
    EXPECT_FALSE(store.Read("language", "lan", out, sizeof out, "Chinese", nullptr));
    EXPECT_STREQ(out, "Chinese");
}

TEST_F(RiniStore, ReadOnlyStoreNeverCreatesOrWritesItsFile)
{
    {
        RiniFile missing("Manifest.main", "rb");
        EXPECT_FALSE(missing.IsValid());
        EXPECT_FALSE(missing.Write("s", "k", "v", nullptr));
        char out[8];
        EXPECT_FALSE(missing.Read("s", "k", out, sizeof out, "d", nullptr));
        EXPECT_STREQ(out, "d");
    }
    EXPECT_FALSE(fs::exists(Home() / "Manifest.main"));

    const std::string text = "<vask name=rini>\r\n[s]\r\nk=v\r\n</vask>\r\n";
    WriteBytes(Home() / "English.lgb", text);
    RiniFile present("English.lgb", "rb");
    EXPECT_FALSE(present.Write("s", "k", "changed", nullptr));
    EXPECT_FALSE(present.Truncate(0, 0, 0));
    EXPECT_EQ(ReadBytes(Home() / "English.lgb"), text);
}

// Every write after the first sees what the first wrote, through the same
// open store, and reads see the newest file.
TEST_F(RiniStore, WritesThroughOneOpenStoreAllLandAndReadBack)
{
    RiniFile store("settings.rini", "r+b");
    ASSERT_TRUE(store.Write("language", "lan", "English", nullptr));
    ASSERT_TRUE(store.Write("Wendax", "vask:SdbVersion:Chinese", "2.0", "Resourse-Version"));
    ASSERT_TRUE(store.Write("language", "lan", "Russian", nullptr));
    char out[64];
    EXPECT_TRUE(store.Read("language", "lan", out, sizeof out, "", nullptr));
    EXPECT_STREQ(out, "Russian");
    EXPECT_TRUE(store.Read("Wendax", "vask:SdbVersion:Chinese", out, sizeof out, "", "Resourse-Version"));
    EXPECT_STREQ(out, "2.0");
    EXPECT_EQ(ReadBytes(Home() / "settings.rini"),
              "<vask name=rini>\r\n    [language]\r\n        lan=Russian\r\n    [Resourse-Version]\r\n"
              "        [Wendax]\r\n            vask:SdbVersion:Chinese=2.0\r\n</vask>\r\n");
}

// Texts that would change the file's structure are refused, and the file
// stays as it was.
TEST_F(RiniStore, WriteRefusesTextsThatBreakTheLineStructure)
{
    const std::string text = "<vask name=rini>\r\n    [s]\r\n        k=v\r\n</vask>\r\n";
    WriteBytes(Home() / "settings.rini", text);
    RiniFile store("settings.rini", "r+b");
    const std::string tooLong(1020, 'x');
    struct { const char* section; const char* keys; const char* value; const char* path; } refused[] = {
        {"s", "k", "1.0\r\n</vask>", nullptr},  // a line break in the value
        {"s", "k", "x\n[language]", nullptr},
        {"s", "k", "</vask>", nullptr},         // a tag inside the key line
        {"s", "k", "[x]", nullptr},             // would read back as a section line
        {"s", "a=b", "v", nullptr},             // '=' inside a key
        {"s", ";k", "v", nullptr},              // would be a comment
        {"s", " k", "v", nullptr},              // would never be found again
        {"s", "bad=\nk", "v", nullptr},         // one bad key refuses the whole write
        {"s]x", "k", "v", nullptr},             // ']' inside a section name
        {" s", "k", "v", nullptr},
        {"s", "k", "v", "A$B]"},
        {"s\r\n", "k", "v", nullptr},
        {"s", "k", tooLong.c_str(), nullptr},  // key line above 1023 bytes
        {nullptr, "k", "v", nullptr},
        {"s", nullptr, "v", nullptr},
        {"s", "", "v", nullptr},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.keys ? r.keys : "(null keys)");
        EXPECT_FALSE(store.Write(r.section, r.keys, r.value, r.path));
    }
    EXPECT_EQ(ReadBytes(Home() / "settings.rini"), text);
}

// When the new file cannot be made, the write fails and the store keeps
// answering from the old file.
TEST_F(RiniStore, FailedRewriteAnswersFalse)
{
    fs::create_directory(Home() / "configs-pelorn");
    WriteBytes(Home() / "configs-pelorn" / "settings.rini", "<vask name=rini>\r\n[s]\r\nk=v\r\n</vask>\r\n");
    RiniFile store("configs-pelorn/settings.rini", "r+b");
    fs::remove_all(Home() / "configs-pelorn");  // the folder for the temporary file is gone
    EXPECT_FALSE(store.Write("s", "k", "new", nullptr));
    char out[16];
    EXPECT_TRUE(store.Read("s", "k", out, sizeof out, "", nullptr));
    EXPECT_STREQ(out, "v");
}

// A store whose opens of its file can be made to fail, as when the process
// has run out of descriptors just after a rewrite was renamed in place.
class ReopenFailingRini : public RiniFile {
public:
    using RiniFile::RiniFile;
    int failingOpens = 0;

protected:
    FILE* OpenForReading(const std::filesystem::path& path) override
    {
        if (failingOpens > 0) {
            --failingOpens;
            errno = EMFILE;
            return nullptr;
        }
        return RiniFile::OpenForReading(path);
    }
};

// The rename decides whether a write happened; the store then reads the file
// on disk, never the one it replaced.
TEST_F(RiniStore, AWriteWhoseReopenFailsHasHappenedAndIsReadFromDisk)
{
    const std::string text = "<vask name=rini>\r\n[s]\r\nk=v\r\n</vask>\r\n";
    char out[16];
    {
        SCOPED_TRACE("the reopen fails once: the next use opens the new file");
        WriteBytes(Home() / "settings.rini", text);
        ReopenFailingRini store("settings.rini", "r+b");
        store.failingOpens = 1;
        EXPECT_TRUE(store.Write("s", "k", "new", nullptr));
        EXPECT_TRUE(store.Read("s", "k", out, sizeof out, "", nullptr));
        EXPECT_STREQ(out, "new");
        EXPECT_TRUE(store.Write("s", "j", "2", nullptr));  // builds on the new file
        EXPECT_EQ(ReadBytes(Home() / "settings.rini"), "<vask name=rini>\r\n[s]\r\n        k=new\r\n        j=2\r\n</vask>\r\n");
    }
    {
        SCOPED_TRACE("the file cannot be opened again at all");
        WriteBytes(Home() / "settings.rini", text);
        ReopenFailingRini store("settings.rini", "r+b");
        store.failingOpens = 1000;
        EXPECT_TRUE(store.Write("s", "k", "new", nullptr));
        // No answer from the replaced file, and no write built on nothing.
        EXPECT_FALSE(store.Read("s", "k", out, sizeof out, "default", nullptr));
        EXPECT_STREQ(out, "default");
        EXPECT_FALSE(store.Write("s", "j", "2", nullptr));
        EXPECT_EQ(ReadBytes(Home() / "settings.rini"), "<vask name=rini>\r\n[s]\r\n        k=new\r\n</vask>\r\n");
    }
}

// A write that leaves the file as it is (the program names its language
// again at every start) does not replace the file; what the store reads
// afterwards is still what the file holds.
TEST_F(RiniStore, AWriteThatChangesNothingLeavesTheFileAlone)
{
    const auto inodeOf = [](const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto inode = [&] { return inodeOf(Home() / "settings.rini"); };
    RiniFile store("settings.rini", "r+b");
    ASSERT_TRUE(store.Write("language", "lan", "English", nullptr));
    const std::string written = ReadBytes(Home() / "settings.rini");
    // A second name keeps each file alive while it is compared with what
    // follows it, so that the file system cannot hand its number on.
    const fs::path kept = Home() / "kept.rini";
    fs::create_hard_link(Home() / "settings.rini", kept);
    EXPECT_TRUE(store.Write("language", "lan", "English", nullptr));
    EXPECT_EQ(inode(), inodeOf(kept));
    EXPECT_EQ(ReadBytes(Home() / "settings.rini"), written);

    // Another program put the same settings in place meanwhile: the store
    // reads that file from now on, not the one it had open.
    WriteBytes(Home() / "other.rini", ReadBytes(Home() / "settings.rini"));
    RiniFile other("other.rini", "r+b");
    ASSERT_TRUE(other.Write("language", "lan", "Russian", nullptr));
    fs::rename(Home() / "other.rini", Home() / "settings.rini");
    EXPECT_TRUE(store.Write("language", "lan", "Russian", nullptr));
    char out[16];
    EXPECT_TRUE(store.Read("language", "lan", out, sizeof out, "", nullptr));
    EXPECT_STREQ(out, "Russian");

    const fs::path replaced = Home() / "replaced.rini";
    fs::create_hard_link(Home() / "settings.rini", replaced);
    EXPECT_TRUE(store.Write("language", "lan", "Chinese", nullptr));
    EXPECT_NE(inode(), inodeOf(replaced));
    EXPECT_TRUE(store.Read("language", "lan", out, sizeof out, "", nullptr));
    EXPECT_STREQ(out, "Chinese");
}

TEST_F(RiniStore, TruncateEmptiesAWritableStore)
{
    WriteBytes(Home() / "settings.rini", "<vask name=rini>\r\n[s]\r\nk=v\r\n</vask>\r\n");
    RiniFile store("settings.rini", "r+b");
    EXPECT_FALSE(store.Truncate(1, 0, 0));
    EXPECT_TRUE(store.IsValid());
    EXPECT_TRUE(store.Truncate(0, 0, 0));
    EXPECT_FALSE(store.IsValid());
    EXPECT_EQ(fs::file_size(Home() / "settings.rini"), 0u);
}

} // namespace

namespace {

// Readers on other threads (the language file is read wherever a text is
// translated) see the old or the new file while the store is rewritten, never
// a missing or partial one.
using RiniStoreConcurrency = ProgramFolderTest;

TEST_F(RiniStoreConcurrency, ReadersSeeWholeFilesDuringWrites)
{
    RiniFile store("settings.rini", "r+b");
    ASSERT_TRUE(store.Write("s", "k", "0", nullptr));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    auto reader = [&] {
        char out[16];
        while (!done.load()) {
            if (!store.Read("s", "k", out, sizeof out, "missing", nullptr)) ++bad;
        }
    };
    std::thread a(reader), b(reader);
    for (int i = 1; i <= 50; ++i) ASSERT_TRUE(store.Write("s", "k", std::to_string(i).c_str(), nullptr));
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
    char out[16];
    EXPECT_TRUE(store.Read("s", "k", out, sizeof out, "", nullptr));
    EXPECT_STREQ(out, "50");
}

} // namespace
