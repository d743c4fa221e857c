// Parameter files: both variants written byte for byte against golden files,
// read back, the import rules line by line, and files that must not change
// the record (missing, unreadable, not a parameter file, impossible counts).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/serial/LineFile.h"
#include "device/link/FrameLogMask.h"
#include "pages/ParameterFile.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using V = ParameterFileVariant;

// Reads in binary mode so CR bytes are compared as they stand; a file that cannot be opened gives
// an empty string.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test data folder comes from a macro defined at build time; golden files sit under its cfg
// folder.
fs::path Golden(const std::string& name) { return fs::path(PELORN_TEST_DATA_DIR) / "cfg" / name; }

// A record with every field set, as after a read of a radio with network
// settings. The hardware text carries GBK bytes.
DeviceParameters SampleRecord()
{
    DeviceParameters p;
    p.ModelName = "KT_4730P";
    p.Firmware = "V2.01";
    p.SubFirmware = "S1.00";
    p.ProductSerialNumber = "SN12345";
    p.Hardware = "HW3\xB5\xE7\xCC\xA8";
    p.MinFrequency = "410";
    p.MaxFrequency = "470";
    p.ChannelList = {{0, 433125000u, 433125000u, 1}, {1, 450000000u, 451000000u, 0}};
    p.CurrentChannel = 1;
    p.ProtocolType = 3;
    p.LinkRate = 2;
    p.UartRate = 4;
    p.TxPowerLevel = 1;
    p.TransceiverMode = 0;
    p.PEC = 1;
    p.LowVoltageAlarm = "11.5";
    p.WirelessTransVoltage = "12.0";
    p.ServerType = 2;
    p.Mountpoint = "RTCM32";
    p.ServerAddress = "192.0.2.10";
    p.ServerPort = "2101";
    p.Server_UserID = "user1";
    // The password is what the export tests look for in the written file to show that it is never
    // written.
    p.Server_Psw = "secret";
    p.Server_APN = "cmnet";
    p.Server_Agent = "agent";
    p.Server_CallContent = "BG7ABC";
    p.Server_CallInterval = 10;
    return p;
}

ModelCapabilities Capabilities(bool network, bool baseEditable = true)
{
    ModelCapabilities caps;
    // Relies on the base-field edit indices running in one consecutive range from kEditModelName
    // to kEditMaxFrequency.
    for (int i = kEditModelName; i <= kEditMaxFrequency; ++i) caps.EditableFlags[i] = baseEditable ? 1 : 0;
    caps.EditableFlags[kEditNetwork] = network ? 1 : 0;
    // The call-sign flag is always set, so only the network flag and the base range vary between
    // tests.
    caps.EditableFlags[kEditCallSign] = 1;
    return caps;
}

// Compares entry by entry in order, so the same entries in another order count as different.
bool SameChannels(const std::vector<ChannelEntry>& a, const std::vector<ChannelEntry>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Index != b[i].Index || a[i].TxFrequency != b[i].TxFrequency ||
            a[i].RxFrequency != b[i].RxFrequency || a[i].Bandwidth != b[i].Bandwidth)
            return false;
    }
    return true;
}

// Every field, so that "unchanged" means unchanged.
void ExpectSameRecord(const DeviceParameters& a, const DeviceParameters& b)
{
    EXPECT_EQ(a.ModelName, b.ModelName);
    EXPECT_EQ(a.Firmware, b.Firmware);
    EXPECT_EQ(a.SubFirmware, b.SubFirmware);
    EXPECT_EQ(a.ProductSerialNumber, b.ProductSerialNumber);
    EXPECT_EQ(a.Hardware, b.Hardware);
    EXPECT_EQ(a.MinFrequency, b.MinFrequency);
    EXPECT_EQ(a.MaxFrequency, b.MaxFrequency);
    // The channel list goes through SameChannels, because the entries are compared field by field.
    EXPECT_TRUE(SameChannels(a.ChannelList, b.ChannelList));
    EXPECT_EQ(a.CurrentChannel, b.CurrentChannel);
    EXPECT_EQ(a.ProtocolType, b.ProtocolType);
    EXPECT_EQ(a.LinkRate, b.LinkRate);
    EXPECT_EQ(a.UartRate, b.UartRate);
    EXPECT_EQ(a.TxPowerLevel, b.TxPowerLevel);
    EXPECT_EQ(a.TransceiverMode, b.TransceiverMode);
    EXPECT_EQ(a.PEC, b.PEC);
    EXPECT_EQ(a.LowVoltageAlarm, b.LowVoltageAlarm);
    EXPECT_EQ(a.WirelessTransVoltage, b.WirelessTransVoltage);
    EXPECT_EQ(a.ServerType, b.ServerType);
    EXPECT_EQ(a.Mountpoint, b.Mountpoint);
    EXPECT_EQ(a.ServerAddress, b.ServerAddress);
    EXPECT_EQ(a.ServerPort, b.ServerPort);
    EXPECT_EQ(a.Server_UserID, b.Server_UserID);
    EXPECT_EQ(a.Server_Psw, b.Server_Psw);
    EXPECT_EQ(a.Server_APN, b.Server_APN);
    EXPECT_EQ(a.Server_Agent, b.Server_Agent);
    EXPECT_EQ(a.Server_CallContent, b.Server_CallContent);
    EXPECT_EQ(a.Server_CallInterval, b.Server_CallInterval);
}

// Each test gets its own temporary home; PathOf joins a name under it, so files never leak between
// tests.
class ParameterFiles : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (home.path() / name).string(); }
    TempHome home;
};

struct GoldenCase {
    const char* name;
    V variant;
    bool network;
    const char* golden;
};

TEST_F(ParameterFiles, ExportWritesEachVariantByteForByte)
{
    const GoldenCase cases[] = {
        {"terminal", V::Terminal, true, "terminal.cfg"},
        {"full with network", V::Full, true, "full-network.cfg"},
        {"full without network", V::Full, false, "full-plain.cfg"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(std::string(c.golden));
        // The network flag decides whether the network lines are written, which is what separates
        // the two full golden files.
        ParameterFileResult r = ExportParameterFile(path, c.variant, SampleRecord(), Capabilities(c.network));
        ASSERT_TRUE(r.ok());
        // Byte for byte, including line ends and the hardware text's high bytes.
        EXPECT_EQ(ReadBytes(path), ReadBytes(Golden(c.golden)));
        // The network password never reaches the file.
        EXPECT_EQ(ReadBytes(path).find("secret"), std::string::npos);
    }
}

TEST_F(ParameterFiles, ExportThenImportGivesTheRecordBack)
{
    for (V variant : {V::Terminal, V::Full}) {
        SCOPED_TRACE(variant == V::Full ? "full" : "terminal");
        DeviceParameters sample = SampleRecord();
        if (variant == V::Terminal) {
            // The terminal's file carries only the transmit frequencies.
            for (ChannelEntry& c : sample.ChannelList) c.RxFrequency = c.Bandwidth = 0;
        }
        const std::string path = PathOf("round.cfg");
        ASSERT_TRUE(ExportParameterFile(path, variant, sample, Capabilities(true)).ok());

        // Starts from the sample with the fields the file must restore cleared, so a field only
        // matches afterwards if the import set it. The password is never cleared, since the file
        // does not carry it.
        DeviceParameters target = sample;
        target.ChannelList.clear();
        target.ProtocolType = target.LinkRate = target.UartRate = target.CurrentChannel = 0;
        target.Firmware = target.Hardware = target.ProductSerialNumber = "";
        // Only the full file carries the model name, mountpoint, server address, call content and
        // the power, PEC, server type and interval numbers.
        if (variant == V::Full) {
            target.ModelName = target.Mountpoint = target.ServerAddress = target.Server_CallContent = "";
            target.TxPowerLevel = target.PEC = target.ServerType = target.Server_CallInterval = 0;
        } else {
            // Only the terminal file carries the sub-firmware, so it alone is cleared for that
            // variant.
            target.SubFirmware = "";
        }
        ParameterFileResult r = ImportParameterFile(path, variant, target, Capabilities(true));
        ASSERT_TRUE(r.ok());
        // Everything comes back; the password the record held stays.
        ExpectSameRecord(target, sample);
    }
}

// Entries without an index of their own (appended by a longer channel count,
// or a terminal channel that did not answer) go out under their place in the
// list and come back there: channel 0 is never overwritten.
TEST_F(ParameterFiles, AFileReadBackNeverMovesAChannel)
{
    for (V variant : {V::Terminal, V::Full}) {
        SCOPED_TRACE(variant == V::Full ? "full" : "terminal");
        DeviceParameters sample = SampleRecord();
        // All three entries have index 0; a file that kept indexes would write three "Channel 0"
        // lines and the last would overwrite the first.
        sample.ChannelList = {{0, 410000000u, 0, 0}, {0, 420000000u, 0, 0}, {0, 430000000u, 0, 0}};
        const std::string path = PathOf("places.cfg");
        ASSERT_TRUE(ExportParameterFile(path, variant, sample, Capabilities(true)).ok());
        // The third entry goes out under its place in the list, 2, not under its index, 0.
        EXPECT_NE(home.Get("places.cfg").find("Channel 2 430000000"), std::string::npos);

        DeviceParameters back = SampleRecord();
        back.ChannelList.clear();
        ASSERT_TRUE(ImportParameterFile(path, variant, back, Capabilities(true)).ok());
        ASSERT_EQ(back.ChannelList.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(back.ChannelList[i].TxFrequency, sample.ChannelList[i].TxFrequency) << i;
            // After import each entry's index equals its place: 0, 1, 2.
            EXPECT_EQ(back.ChannelList[i].Index, static_cast<int>(i));
        }
    }
}

TEST_F(ParameterFiles, ImportTakesCrLfLinesInAnyOrderAndSkipsUnknownOnes)
{
    DeviceParameters p = SampleRecord();
    // The golden file has CR LF line ends, lines out of order and unknown keywords; it is imported
    // over a full sample record.
    ParameterFileResult r = ImportParameterFile(Golden("crlf-unordered.cfg").string(), V::Full, p, Capabilities(true));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(p.UartRate, 6);
    ASSERT_EQ(p.ChannelList.size(), 1u);
    EXPECT_EQ(p.ChannelList[0].TxFrequency, 440000000u);
    EXPECT_EQ(p.ChannelList[0].RxFrequency, 441000000u);
    EXPECT_EQ(p.ChannelList[0].Bandwidth, 2);
    // A password written by an older program is still taken, and so is the
    // file's server address.
    EXPECT_EQ(p.Server_Psw, "oldsecret");
    EXPECT_EQ(p.ServerAddress, "198.51.100.7");
    EXPECT_EQ(p.ModelName, "Other");
}

TEST_F(ParameterFiles, AnImportedPasswordNeverReachesTheLog)
{
    // The record now holds the file's password: the log hides it wherever it
    // shows, also in bytes that show no frame around it.
    ForgetLogSecrets();
    DeviceParameters p = SampleRecord();
    ASSERT_TRUE(ImportParameterFile(Golden("crlf-unordered.cfg").string(), V::Full, p, Capabilities(true)).ok());
    ASSERT_EQ(p.Server_Psw, "oldsecret");
    // The password is framed by two bytes that are not part of any frame, to show the masking
    // finds it in raw bytes.
    const std::string noise = "\x55" + p.Server_Psw + "\x13";
    std::vector<unsigned char> bytes(noise.begin(), noise.end());
    MaskFrameForLog(bytes);
    // The nine password bytes become nine '*'; the bytes around them stay.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\x55*********\x13");
    ForgetLogSecrets();
}

// A case is a list of lines, written to a file one per line with LF ends; check is a plain
// function pointer, so each case's lambda captures nothing.
struct LineCase {
    const char* name;
    V variant;
    bool baseEditable;
    std::vector<std::string> lines;
    // Checks the record after the lines (started from SampleRecord()).
    void (*check)(const DeviceParameters&);
};

TEST_F(ParameterFiles, ImportRulesLineByLine)
{
    const LineCase cases[] = {
        {"a shorter channel count drops the tail", V::Full, true, {"ChannelSum 1"},
         [](const DeviceParameters& p) {
             ASSERT_EQ(p.ChannelList.size(), 1u);
             EXPECT_EQ(p.ChannelList[0].TxFrequency, 433125000u);
         }},
        {"a longer count appends zero entries; an index past the end is skipped", V::Full, true,
         {"ChannelSum 4", "Channel 9 1 2 3", "Channel 3 5"},
         [](const DeviceParameters& p) {
             ASSERT_EQ(p.ChannelList.size(), 4u);
             // The second entry, kept from the sample, still has its receive frequency.
             EXPECT_EQ(p.ChannelList[1].RxFrequency, 451000000u);
             EXPECT_EQ(p.ChannelList[2].TxFrequency, 0u);
             EXPECT_EQ(p.ChannelList[2].Index, 0);
             // Missing tokens read as 0.
             EXPECT_EQ(p.ChannelList[3].Index, 3);
             EXPECT_EQ(p.ChannelList[3].TxFrequency, 5u);
             EXPECT_EQ(p.ChannelList[3].RxFrequency, 0u);
             EXPECT_EQ(p.ChannelList[3].Bandwidth, 0);
         }},
        {"the terminal variant sets only the transmit frequency", V::Terminal, true, {"Channel 0 1 2 3"},
         [](const DeviceParameters& p) {
             EXPECT_EQ(p.ChannelList[0].TxFrequency, 1u);
             EXPECT_EQ(p.ChannelList[0].RxFrequency, 433125000u);
             EXPECT_EQ(p.ChannelList[0].Bandwidth, 1);
         }},
        {"a text is cut at its first space; two spaces give an empty value", V::Full, true,
         {"Hardware A B", "Mountpoint  X"},
         [](const DeviceParameters& p) {
             EXPECT_EQ(p.Hardware, "A");
             EXPECT_EQ(p.Mountpoint, "");
         }},
        {"base fields the model does not let the operator edit are not taken", V::Full, false,
         {"ModelName M", "Firmware F", "ProductSerialNumber S", "Hardware H", "MinFrequency 1", "MaxFrequency 2"},
         [](const DeviceParameters& p) {
             EXPECT_EQ(p.ModelName, "KT_4730P");
             EXPECT_EQ(p.Firmware, "V2.01");
             EXPECT_EQ(p.ProductSerialNumber, "SN12345");
             EXPECT_EQ(p.Hardware, "HW3\xB5\xE7\xCC\xA8");
             EXPECT_EQ(p.MinFrequency, "410");
             EXPECT_EQ(p.MaxFrequency, "470");
         }},
        {"the terminal variant skips what the terminal lacks", V::Terminal, true,
         {"ModelName M", "TxPowerLevel 7", "PEC 0", "Mountpoint Z", "Server_CallInterval 99", "SubFirmware S9",
          "MinFrequency 400"},
         [](const DeviceParameters& p) {
             EXPECT_EQ(p.ModelName, "KT_4730P");
             EXPECT_EQ(p.TxPowerLevel, 1);
             EXPECT_EQ(p.PEC, 1);
             EXPECT_EQ(p.Mountpoint, "RTCM32");
             EXPECT_EQ(p.Server_CallInterval, 10);
             EXPECT_EQ(p.SubFirmware, "S9");
             EXPECT_EQ(p.MinFrequency, "400");
         }},
        {"numbers may carry a sign and blanks; a value the variant does not take is not judged", V::Terminal,
         true, {"LinkRate +5", "UartRate \t-2\t", "TxPowerLevel abc", "Server_CallInterval x"},
         [](const DeviceParameters& p) {
             EXPECT_EQ(p.LinkRate, 5);
             EXPECT_EQ(p.UartRate, -2);
             EXPECT_EQ(p.TxPowerLevel, 1);
         }},
        {"the full variant skips the sub-firmware; a later line wins", V::Full, true,
         {"SubFirmware S9", "LinkRate 5", "LinkRate 7", "ProtocolType", "Server_Psw "},
         [](const DeviceParameters& p) {
             EXPECT_EQ(p.SubFirmware, "S1.00");
             EXPECT_EQ(p.LinkRate, 7);
             EXPECT_EQ(p.ProtocolType, 0);  // a missing value reads as 0
             EXPECT_EQ(p.Server_Psw, "secret");
         }},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& line : c.lines) text += line + "\n";
        home.Put("lines.cfg", text);
        DeviceParameters p = SampleRecord();
        // Every case starts from a fresh sample; only baseEditable changes the capabilities
        // between cases.
        ASSERT_TRUE(ImportParameterFile(PathOf("lines.cfg"), c.variant, p, Capabilities(true, c.baseEditable)).ok());
        c.check(p);
    }
}

TEST_F(ParameterFiles, ABadFileIsReportedAndChangesNothing)
{
    struct Case {
        const char* name;
        std::string path;
        ParameterFileStatus status;
    };
    // Each case names the status its cause must give; every case is tried with both variants.
    const Case cases[] = {
        {"missing file", PathOf("missing.cfg"), ParameterFileStatus::ReadFailed},
        {"binary noise", Golden("not-a-parameter-file.cfg").string(), ParameterFileStatus::Invalid},
        {"empty file", (home.Put("empty.cfg", ""), PathOf("empty.cfg")), ParameterFileStatus::Invalid},
        {"huge channel count after good lines", Golden("channel-count-huge.cfg").string(),
         ParameterFileStatus::Invalid},
        {"negative channel count", Golden("channel-count-negative.cfg").string(), ParameterFileStatus::Invalid},
        // A typed name whose extension belongs to a settings store.
        {"settings file", (home.Put("settings.rini", "[a]\nb=1\n"), PathOf("settings.rini")),
         ParameterFileStatus::NoFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (V variant : {V::Terminal, V::Full}) {
            DeviceParameters p = SampleRecord();
            ParameterFileResult r = ImportParameterFile(c.path, variant, p, Capabilities(true));
            EXPECT_EQ(r.status, c.status);
            // Whatever the cause, the record must equal a fresh sample afterwards.
            ExpectSameRecord(p, SampleRecord());
        }
    }
    // Refusing the settings name also leaves that file's bytes untouched.
    EXPECT_EQ(home.Get("settings.rini"), "[a]\nb=1\n");
}

// A number field holding anything but a number makes the whole file bad: it
// is refused with the line, and the record keeps every field.
TEST_F(ParameterFiles, ANumberFieldThatIsNoNumberRefusesTheFile)
{
    struct Case {
        const char* line;
        V variant;
    } cases[] = {
        {"Channel 1 abc def 0", V::Full},
        {"Channel 1 433000000 def 0", V::Full},
        {"Channel 1 433000000 433000000 wide", V::Full},
        {"Channel 1 abc", V::Terminal},
        {"Channel one 433000000", V::Terminal},
        {"Channel 9 x", V::Terminal},  // an index past the end does not excuse the rest
        {"ChannelSum many", V::Full},
        {"UartRate 9600baud", V::Terminal},
        {"CurrentChannel -", V::Full},
        {"LinkRate 99999999999", V::Full},  // no 32-bit field holds it
        {"TxPowerLevel 1.5", V::Full},
        {"Server_CallInterval ten", V::Full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        home.Put("bad.cfg", std::string("Firmware NEW\nChannelSum 2\n") + c.line + "\nLinkRate 9\n");
        DeviceParameters p = SampleRecord();
        ParameterFileResult r = ImportParameterFile(PathOf("bad.cfg"), c.variant, p, Capabilities(true));
        EXPECT_EQ(r.status, ParameterFileStatus::Invalid);
        // Lines count from 1: the Firmware line is 1, ChannelSum is 2.
        EXPECT_EQ(r.line, 3u);
        ExpectSameRecord(p, SampleRecord());
    }
}

// Only a regular file is read, and never by waiting: a FIFO without writer,
// an endless device or a folder is refused at once, and so is a file whose
// line never ends.
TEST_F(ParameterFiles, ImportReadsOnlyRegularFilesAndNeverWaits)
{
    // Opening a FIFO with no writer for reading would block, so it must be refused before any
    // read.
    ASSERT_EQ(::mkfifo(PathOf("pipe.cfg").c_str(), 0600), 0);
    std::filesystem::create_directory(home / "folder.cfg");
    // The second line is one byte over LineFile::kMaxLineBytes, so it is refused even though the
    // lines around it are valid.
    home.Put("endless.cfg", "Firmware NEW\n" + std::string(LineFile::kMaxLineBytes + 1, 'x') + "\nLinkRate 9\n");
    const std::pair<const char*, std::string> cases[] = {
        {"a FIFO", PathOf("pipe.cfg")},
        {"a device without end", "/dev/zero"},
        {"a folder", PathOf("folder.cfg")},
        {"a line without end", PathOf("endless.cfg")},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        DeviceParameters p = SampleRecord();
        // Each case gives ReadFailed, not Invalid, and changes no field.
        EXPECT_EQ(ImportParameterFile(path, V::Full, p, Capabilities(true)).status, ParameterFileStatus::ReadFailed);
        ExpectSameRecord(p, SampleRecord());
    }
}

// The chosen path names the file written and read: a '\' in it is part of
// the file name, and what stands under the name is replaced only when it is
// a regular file.
TEST_F(ParameterFiles, AChosenPathIsTakenAsItIs)
{
    std::filesystem::create_directory(home / "a");
    // The backslash is an ordinary file-name byte here, so the file is made in the home folder,
    // not in folder a.
    const std::string path = PathOf("a\\b.cfg");
    ASSERT_TRUE(ExportParameterFile(path, V::Full, SampleRecord(), Capabilities(true)).ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "a\\b.cfg"));
    EXPECT_FALSE(std::filesystem::exists(home / "a" / "b.cfg"));
    DeviceParameters back = SampleRecord();
    back.Firmware = "";
    ASSERT_TRUE(ImportParameterFile(path, V::Full, back, Capabilities(true)).ok());
    EXPECT_EQ(back.Firmware, "V2.01");

    ASSERT_EQ(::mkfifo(PathOf("pipe.cfg").c_str(), 0600), 0);
    // A FIFO under the name is not replaced: the export fails and the FIFO is still there.
    EXPECT_EQ(ExportParameterFile(PathOf("pipe.cfg"), V::Full, SampleRecord(), Capabilities(true)).status,
              ParameterFileStatus::WriteFailed);
    EXPECT_TRUE(std::filesystem::is_fifo(home / "pipe.cfg"));
}

TEST_F(ParameterFiles, AFailedExportLeavesTheOldFile)
{
    // A settings file is never overwritten through a typed name.
    home.Put("settings.rini", "[a]\nb=1\n");
    EXPECT_EQ(ExportParameterFile(PathOf("settings.rini"), V::Full, SampleRecord(), Capabilities(true)).status,
              ParameterFileStatus::NoFile);
    EXPECT_EQ(home.Get("settings.rini"), "[a]\nb=1\n");

    // A folder we may not write to: the old file stays as it was.
    if (::geteuid() != 0) {
        home.Put("locked/old.cfg", "Firmware OLD\n");
        fs::permissions(home.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(ExportParameterFile(PathOf("locked/old.cfg"), V::Full, SampleRecord(), Capabilities(true)).status,
                  ParameterFileStatus::WriteFailed);
        // Permissions are restored so the file can be read and the temporary home removed.
        fs::permissions(home.path() / "locked", fs::perms::owner_all);
        EXPECT_EQ(home.Get("locked/old.cfg"), "Firmware OLD\n");
    }
    // A folder that does not exist: no file object.
    EXPECT_EQ(ExportParameterFile(PathOf("nowhere/new.cfg"), V::Full, SampleRecord(), Capabilities(true)).status,
              ParameterFileStatus::NoFile);
    // The missing folder is not created.
    EXPECT_FALSE(fs::exists(home.path() / "nowhere"));
}

// An export the system refused carries the system's reason, whether the
// folder was missing before any file was made or the writing failed; a
// refusal of our own (a name of the program's files, something that is no
// regular file under the name) carries none.
TEST_F(ParameterFiles, AnExportTheSystemRefusedCarriesItsReason)
{
    home.Put("plain.cfg", "Firmware A\n");
    ASSERT_EQ(::mkfifo(PathOf("pipe.cfg").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        ParameterFileStatus status;
        int error;
    };
    // error holds the system's error number; 0 marks a refusal that comes from the export's own
    // checks.
    std::vector<Case> cases = {
        {"no such folder", PathOf("nowhere/new.cfg"), ParameterFileStatus::NoFile, ENOENT},
        {"a file where the folder should be", PathOf("plain.cfg/new.cfg"), ParameterFileStatus::NoFile, ENOTDIR},
        {"no regular file under the name", PathOf("pipe.cfg"), ParameterFileStatus::WriteFailed, 0},
        {"a name of the program's own files", PathOf("new.rini"), ParameterFileStatus::NoFile, 0},
    };
    // Added only when not running as root, where a folder without write permission still refuses.
    if (::geteuid() != 0) {
        home.Put("locked/old.cfg", "Firmware OLD\n");
        fs::permissions(home.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"a folder we may not write to", PathOf("locked/old.cfg"), ParameterFileStatus::WriteFailed,
                         EACCES});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterFileResult r = ExportParameterFile(c.path, V::Full, SampleRecord(), Capabilities(true));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
    }
    // The error_code overload does not throw when "locked" was never made, as happens when running
    // as root.
    std::error_code ec;
    fs::permissions(home.path() / "locked", fs::perms::owner_all, ec);
}

TEST_F(ParameterFiles, ATextCannotAddALineOfItsOwn)
{
    DeviceParameters p = SampleRecord();
    p.ModelName = "X\nServer_Psw injected\r\nY";
    ASSERT_TRUE(ExportParameterFile(PathOf("inj.cfg"), V::Full, p, Capabilities(true)).ok());
    // A LF becomes one space and a CR LF two, so the text stays on the ModelName line.
    EXPECT_NE(home.Get("inj.cfg").find("ModelName X Server_Psw injected  Y\n"), std::string::npos);
    DeviceParameters back = SampleRecord();
    ASSERT_TRUE(ImportParameterFile(PathOf("inj.cfg"), V::Full, back, Capabilities(true)).ok());
    // Import cuts at the first space, so only "X" comes back and the text after it sets no
    // password.
    EXPECT_EQ(back.ModelName, "X");
    EXPECT_EQ(back.Server_Psw, "secret");
}

// A file whose current channel is none of its channels would leave the pages
// without a current channel, and every write refused: it is refused whole,
// naming its line. Without a CurrentChannel line, or without channels, there
// is nothing to judge.
TEST_F(ParameterFiles, ACurrentChannelThatIsNoneOfTheFilesChannelsRefusesTheFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::size_t badLine;  // 0: imported
        long long current;
        long long channels;
    };
    const Case cases[] = {
        {"one past the last", {"ChannelSum 2", "Channel 0 433000000", "CurrentChannel 2"}, 3, 2, 2},
        {"negative", {"CurrentChannel -1", "ChannelSum 2"}, 1, -1, 2},
        {"the later line wins", {"CurrentChannel 0", "ChannelSum 3", "CurrentChannel 7"}, 3, 7, 3},
        {"a count that drops it", {"CurrentChannel 4", "ChannelSum 5", "ChannelSum 4"}, 1, 4, 4},
        {"the last channel", {"CurrentChannel 4", "ChannelSum 5"}, 0, 0, 0},
        {"no channels", {"ChannelSum 0", "CurrentChannel 0"}, 0, 0, 0},
        {"no CurrentChannel line", {"ChannelSum 1"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (V variant : {V::Terminal, V::Full}) {
            std::string text;
            for (const std::string& line : c.lines) text += line + "\n";
            home.Put("current.cfg", text);
            DeviceParameters p = SampleRecord();
            const ParameterFileResult r = ImportParameterFile(PathOf("current.cfg"), variant, p, Capabilities(true));
            if (c.badLine == 0) {
                EXPECT_TRUE(r.ok());
                continue;
            }
            EXPECT_EQ(r.status, ParameterFileStatus::Invalid);
            EXPECT_EQ(r.fault, ParameterFileFault::CurrentChannelNotListed);
            EXPECT_EQ(r.line, c.badLine);
            // value is the current channel asked for, limit the channel count it had to stay
            // under.
            EXPECT_EQ(r.value, c.current);
            EXPECT_EQ(r.limit, c.channels);
            ExpectSameRecord(p, SampleRecord());
        }
    }
}

// What a refused file reports besides its line: the keyword of a number field
// that is no number, the count asked for and the most a file may set.
TEST_F(ParameterFiles, ARefusedFileSaysWhatIsWrong)
{
    struct Case {
        const char* content;
        ParameterFileStatus status;
        ParameterFileFault fault;
        std::size_t line;
        const char* keyword;
        long long value;
        long long limit;
    };
    const Case cases[] = {
        {"Firmware A\nChannelSum 2\nLinkRate fast\n", ParameterFileStatus::Invalid, ParameterFileFault::NotANumber, 3,
         "LinkRate", 0, 0},
        {"ChannelSum 100\n", ParameterFileStatus::Invalid, ParameterFileFault::ChannelCountOutOfRange, 1, "ChannelSum",
         100, kMaxTerminalFileChannels},
        {"Unknown 1\n\n", ParameterFileStatus::Invalid, ParameterFileFault::NoParameterLine, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        home.Put("refused.cfg", c.content);
        DeviceParameters p = SampleRecord();
        const ParameterFileResult r = ImportParameterFile(PathOf("refused.cfg"), V::Terminal, p, Capabilities(true));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.keyword, c.keyword);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.limit, c.limit);
    }
    DeviceParameters p = SampleRecord();
    // A missing file reports the Unreadable fault.
    EXPECT_EQ(ImportParameterFile(PathOf("missing.cfg"), V::Full, p, Capabilities(true)).fault,
              ParameterFileFault::Unreadable);
}

// A name whose extension belongs to one of the program's own stores is
// refused before anything is opened: a refused export leaves nothing on disk,
// and an existing file of that name stays as it was.
TEST_F(ParameterFiles, ANameOfTheProgramsOwnFilesIsRefusedAndNothingIsLeftOnDisk)
{
    // "new.RINI" shows the extension is matched without regard to case.
    for (const char* name : {"new.rini", "new.RINI", "new.lgb", "new.reg"}) {
        SCOPED_TRACE(name);
        const ParameterFileResult r = ExportParameterFile(PathOf(name), V::Full, SampleRecord(), Capabilities(true));
        EXPECT_EQ(r.status, ParameterFileStatus::NoFile);
        EXPECT_EQ(r.fault, ParameterFileFault::OwnStoreName);
        // The reported keyword is the extension without its dot, in the name's own case.
        EXPECT_EQ(r.keyword, fs::path(name).extension().string().substr(1));
        EXPECT_FALSE(fs::exists(home.path() / name));
        DeviceParameters p = SampleRecord();
        // Import is refused the same way and creates nothing under the name.
        EXPECT_EQ(ImportParameterFile(PathOf(name), V::Full, p, Capabilities(true)).fault,
                  ParameterFileFault::OwnStoreName);
        EXPECT_FALSE(fs::exists(home.path() / name));
    }
}

// The line limit counts what a line holds, never its line end, whether that
// is LF or CR LF.
TEST_F(ParameterFiles, TheLineLimitCountsNoLineEnd)
{
    // "Note" is an unknown keyword and is skipped; its line is exactly LineFile::kMaxLineBytes
    // long, line end not counted.
    const std::string longest = "Note " + std::string(LineFile::kMaxLineBytes - 5, 'x');
    ASSERT_EQ(longest.size(), LineFile::kMaxLineBytes);
    struct Case {
        const char* name;
        std::string body;
        const char* end;
        bool ok;
    };
    const Case cases[] = {
        {"longest, LF", longest, "\n", true},
        {"longest, CR LF", longest, "\r\n", true},
        {"one byte more, LF", longest + "x", "\n", false},
        {"one byte more, CR LF", longest + "x", "\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.Put("long.cfg", std::string("Firmware NEW") + c.end + c.body + c.end + "LinkRate 9" + c.end);
        DeviceParameters p = SampleRecord();
        const ParameterFileResult r = ImportParameterFile(PathOf("long.cfg"), V::Full, p, Capabilities(true));
        if (c.ok) {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(p.Firmware, "NEW");
            EXPECT_EQ(p.LinkRate, 9);
        } else {
            EXPECT_EQ(r.status, ParameterFileStatus::ReadFailed);
            EXPECT_EQ(r.fault, ParameterFileFault::LineTooLong);
            EXPECT_EQ(r.line, 2u);
            ExpectSameRecord(p, SampleRecord());
        }
    }
}

TEST(ParameterFileNumbers, DecimalTextAsTheReaderTakesIt)
{
    // The reader skips leading blanks, takes a sign, stops at the first non-digit and saturates at
    // the 32-bit limits: "99999999999" gives 2147483647, while "abc", "" and "-" give 0.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"42", 42}, {"  -17", -17}, {"+8", 8}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-", 0},
        {"2147483647", 2147483647}, {"99999999999", 2147483647}, {"-99999999999", INT32_MIN},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParameterFileNumber(text), value) << text;
}

TEST(ParameterFileNumbers, WhatCountsAsANumber)
{
    // Stricter than the reader: blanks may surround the digits and an empty text counts, but a
    // blank-only text, trailing text, a lone sign, hex, a decimal point or a value outside 32 bits
    // does not.
    const std::pair<const char*, bool> cases[] = {
        {"42", true}, {"-17", true}, {"+8", true}, {" \t5\t", true}, {"", true},  // missing: reads as 0
        {"-2147483648", true}, {"2147483647", true}, {"2147483648", false}, {"-2147483649", false},
        {"12abc", false}, {"abc", false}, {"-", false}, {"+", false}, {"\t", false}, {"1 2", false}, {"0x10", false},
        {"1.5", false},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(IsParameterFileNumber(text), number) << text;
}

TEST(ParameterFileNames, DefaultNameByVariantAndEdition)
{
    // With edition 3 the full variant's name is the model's display name; with edition 5 each
    // variant gets its own fixed name, whatever the display name.
    DeviceData data;
    data.Manifest.ModelDisplayName = u"ZAL K7P";
    data.Capabilities.EditionCode = 3;
    EXPECT_EQ(DefaultParameterFileName(V::Full, data), u"ZAL K7P");
    data.Capabilities.EditionCode = 5;
    EXPECT_EQ(DefaultParameterFileName(V::Full, data), u"UI-VX3");
    EXPECT_EQ(DefaultParameterFileName(V::Terminal, data), u"R250");
}

} // namespace
