#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/serial/LineFile.h"
#include "core/serial/Log.h"
#include "core/serial/Paths.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { SetLogSink(nullptr); }
    std::vector<std::string> FileLines()
    {
        std::ifstream in(home / "logs-pelorn/pelorn.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    TempHome home;
};

TEST_F(LogTest, WritesOneUtf8LinePerCallAndFeedsTheSink)
{
    std::vector<std::pair<std::string, std::string>> seen;
    SetLogSink([&](const std::string& tag, const std::string& text) { seen.emplace_back(tag, text); });
    Log("Pelorn", "成功接收02 41 ");
    Log("Pelorn", "reply\r\ninto config");
    Log(nullptr, nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"Pelorn", "成功接收02 41 "}));  // GBK, as given
    std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 3u);  // the line end inside the text does not split the entry
    EXPECT_NE(lines[0].find("[Pelorn] \xE6\x88\x90\xE5\x8A\x9F\xE6\x8E\xA5\xE6\x94\xB6" "02 41 "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("reply\\r\\ninto config"), std::string::npos) << lines[1];
    // A time stamp leads each line: YYYY-MM-DD hh:mm:ss.mmm
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_EQ(lines[0][19], '.');
}

// Paths and system texts are UTF-8 already and go into the file unconverted;
// the program's GBK texts around them are still converted. The sink gets the
// pieces joined as given.
TEST_F(LogTest, NativePiecesGoIntoTheFileAsTheyAre)
{
    std::vector<std::string> seen;
    SetLogSink([&](const std::string&, const std::string& text) { seen.push_back(text); });
    const fs::path folder = "/home/\xE7\x94\xA8\xE6\x88\xB7/\xE9\x85\x8D\xE7\xBD\xAE";  // /home/用户/配置 in UTF-8
    Log("Pelorn", {"打开失败: ", LogPath(folder), " ", std::to_string(7)});
    // Bytes that are no UTF-8 (a stray GBK name on disk) become escapes.
    Log("Pelorn", {"file ", LogPath("/tmp/\xB5\xE7.cfg"), ": ", LogNative("\xE6\xB2\xA1\xE6\x9C\x89")});

    std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string opened = "\xE6\x89\x93\xE5\xBC\x80\xE5\xA4\xB1\xE8\xB4\xA5";  // 打开失败 in UTF-8
    EXPECT_NE(lines[0].find("[Pelorn] " + opened + ": " + folder.string() + " 7"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("file /tmp/\\xB5\\xE7.cfg: \xE6\xB2\xA1\xE6\x9C\x89"), std::string::npos) << lines[1];
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "打开失败: " + folder.string() + " 7");
}

// A file that cannot be read is logged with its path as it is on disk.
TEST_F(LogTest, ALineFileFailureNamesItsPathAsItIs)
{
    const fs::path missing = home / "\xE7\x94\xA8\xE6\x88\xB7" / "\xE9\x85\x8D\xE7\xBD\xAE.cfg";
    LineFile file(missing);
    EXPECT_FALSE(file.OpenForReading());
    std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(missing.string() + ": "), std::string::npos) << lines[0];
}

TEST_F(LogTest, RotatesAFullFileOnce)
{
    fs::create_directories(home / "logs-pelorn");
    std::ofstream(home / "logs-pelorn/pelorn.log.1") << "oldest\n";
    std::string full(4 * 1024 * 1024 + 1, 'x');
    std::ofstream(home / "logs-pelorn/pelorn.log") << full;
    Log("Pelorn", "after");
    EXPECT_EQ(fs::file_size(home / "logs-pelorn/pelorn.log.1"), full.size());  // the full file, the oldest gone
    std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("after"), std::string::npos);
}

class PathsTest : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(PathsTest, ResolvesNamesAgainstTheProgramFolderOrABaseFile)
{
    const std::string h = home.path().string();
    struct Case {
        const char* base;
        const char* name;
        std::string expected;
    } cases[] = {
        {nullptr, "Setting.rini", h + "/Setting.rini"},
        {nullptr, "MainFrame-pelorn\\Manifest.main", h + "/MainFrame-pelorn/Manifest.main"},
        {nullptr, "/abs/file.cfg", "/abs/file.cfg"},
        // An absolute path (one the user chose) is taken as it is: '\' is a
        // byte of its file name, not a folder separator.
        {nullptr, "/abs/a\\b.cfg", "/abs/a\\b.cfg"},
        {"/data/pkg\\x/Manifest.main", "lang\\Chinese.lgb", "/data/pkg\\x/lang/Chinese.lgb"},
        {nullptr, "a/../b/./c.lgb", h + "/b/c.lgb"},
        {"/data/pkg/Manifest.main", "Chinese.lgb", "/data/pkg/Chinese.lgb"},
        {"lang\\Chinese.lgb", "English.lgb", h + "/lang/English.lgb"},
    };
    for (const Case& c : cases) {
        char out[260];
        EXPECT_EQ(ObtainModulPathFile(c.base, c.name, out, sizeof out).string(), c.expected) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
    EXPECT_EQ(ProgramFolder(), home.path());
}

TEST_F(PathsTest, APathThatDoesNotFitLeavesTheBufferEmpty)
{
    char out[16] = "unchanged";
    fs::path p = ObtainModulPathFile(nullptr, "a-rather-long-file-name.rini", out, sizeof out);
    EXPECT_EQ(p, home / "a-rather-long-file-name.rini");
    EXPECT_STREQ(out, "");
}

TEST_F(PathsTest, AccessTellsWhetherAFileExists)
{
    home.Put("here.lgb", "x");
    home.Put("a\\b.lgb", "x");
    EXPECT_EQ(AccessMyPath((home / "here.lgb").c_str(), 0), 0);
    EXPECT_EQ(AccessMyPath((home / "a\\b.lgb").c_str(), 0), 0);
    EXPECT_EQ(AccessMyPath((home / "gone.lgb").c_str(), 0), -1);
    EXPECT_EQ(AccessMyPath(nullptr, 0), -1);
}

TEST_F(PathsTest, SerialPortsAreTheDevicesWithHardwareBehindThem)
{
    // A fake /dev and /sys.
    fs::path dev = home / "dev", sys = home / "sys";
    for (const char* n : {"ttyUSB1", "ttyUSB0", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS3", "tty0",
                          "ttyUSBx", "console"}) {
        home.Put(std::string("dev/") + n, "");
    }
    auto port = [&](const char* name, const char* type) {
        fs::create_directories(sys / "class/tty" / name / "device");
        if (type) std::ofstream(sys / "class/tty" / name / "type") << type;
    };
    port("ttyS0", "4\n");  // a real uart
    port("ttyS1", "0\n");  // placeholder without hardware
    port("ttyS3", nullptr);  // a device without a uart type (a USB or platform tty)
    fs::create_directories(dev / "serial/by-id");
    fs::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-Radio_Cable_A1-if00-port0");
    fs::create_symlink("../../ttyUSB1", dev / "serial/by-id/usb-with:colon");

    std::vector<std::string> got = ListSerialPorts(dev, sys);
    const std::string d = dev.string();
    EXPECT_EQ(got, (std::vector<std::string>{d + "/ttyUSB0", d + "/ttyUSB1", d + "/ttyUSB2", d + "/ttyUSB10",
                                              d + "/ttyACM0", d + "/ttyS0", d + "/ttyS3",
                                              d + "/serial/by-id/usb-Radio_Cable_A1-if00-port0"}));
    EXPECT_TRUE(ListSerialPorts(home / "nothing", sys).empty());
}

TEST(SerialPortList, IsOneTextOfNamesEachEndingInAColon)
{
    char narrow[1024];
    char16_t wide[1024];
    int n = GetSerialPorts(narrow, sizeof narrow);
    int w = GetSerialPorts(wide, 1024);
    EXPECT_EQ(n, w);
    std::string text(narrow);
    if (n) {
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), ':');
        EXPECT_EQ(std::u16string(wide).size(), text.size());
    } else {
        EXPECT_TRUE(text.empty());
    }
    char tiny[2] = "x";
    EXPECT_EQ(GetSerialPorts(tiny, sizeof tiny), 0);  // no name fits
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(GetSerialPorts(static_cast<char*>(nullptr), 0), 0);
}

} // namespace
