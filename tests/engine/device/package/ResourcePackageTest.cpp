/*
 * Tests that DataModel::LoadResources fills the global g_DeviceData record from an installed
 * resource package, and that the "CheckEsdbFile" command reads only a package's manifest. SetUp
 * saves and resets g_DeviceData, points TMPDIR at a folder inside a TempHome, collects log text
 * through SetLogSink and writes minimal language files so CLanguage can load. TearDown undoes each
 * of these. Each test installs packages with the testpackages helpers and calls Load for one
 * language. It then checks the capability lists, the manifest, the editable flags and the edition,
 * the log lines, and that no temporary package folder was left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/serial/Log.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"
#include "support/TestPackages.h"

namespace fs = std::filesystem;

namespace {

// One expected option row. ExpectList compares its name, text and value field by field with an
// OptionList entry.
struct Expected {
    const char16_t* name;
    const char16_t* text;
    std::int32_t value;
};

// Takes `expected` by value so callers can pass a braced list. SCOPED_TRACE names the list in
// every failure, and each field failure also prints its index.
void ExpectList(const OptionList& list, std::vector<Expected> expected, const char* what)
{
    SCOPED_TRACE(what);
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of a shorter list.
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i].Name, expected[i].name) << i;
        EXPECT_EQ(list[i].Text, expected[i].text) << i;
        EXPECT_EQ(list[i].Value, expected[i].value) << i;
    }
}

class ResourcePackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterRiniStoresForTest();
        // The global record is kept for TearDown. Each test then starts from a default-built
        // DeviceData, so its values come only from what the test loads.
        saved_ = g_DeviceData;
        g_DeviceData = DeviceData{};
        // An empty oldTmp_ means TMPDIR was unset, and TearDown then unsets it instead of
        // restoring it.
        if (const char* t = std::getenv("TMPDIR")) oldTmp_ = t;
        // A private TMPDIR under home_, so TmpIsEmpty can look for package folders left in it by
        // the loader.
        fs::create_directories(home_ / "tmp");
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        // The sink keeps only the message text and drops the first argument. The lambda captures
        // `this`, so TearDown must clear the sink before the fixture and log_ go away.
        SetLogSink([this](const std::string&, const std::string& text) { log_.push_back(text); });
        // A UTF-16 language file: a byte-order mark and an empty vask block. It is written as raw
        // bytes, two per char16_t in host byte order, once for each of the three languages the
        // tests load.
        const std::u16string lgb = u"\xFEFF<vask name=rini>\r\n</vask>\r\n";
        for (const char* name : {"English", "Chinese", "Russian"})
            home_.Put(std::string("languages-pelorn/") + name + ".lgb",
                      std::string(reinterpret_cast<const char*>(lgb.data()), lgb.size() * 2));
    }

    void TearDown() override
    {
        // Cleared first, while log_ still exists for the captured lambda.
        SetLogSink({});
        if (oldTmp_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        // Restores the record saved in SetUp, so later tests see the global as it was.
        g_DeviceData = saved_;
    }

    // LoadResources with `language` as the current language.
    void Load(const char* language)
    {
        // The language, the model and everything they hold live only inside Load. Only
        // g_DeviceData and edition_ keep the result.
        CLanguage lang(nullptr);
        lang.Load(language, true);
        DataModel model(nullptr);
        model.SetLanguageService(&lang);
        model.LoadResources();
        // Read after LoadResources so tests can compare the model's own edition with
        // Capabilities.EditionCode.
        edition_ = model.Edition();
    }

    // No private package folder is left in $TMPDIR.
    bool TmpIsEmpty() const
    {
        // Only names starting with "pelorn-package" count: rfind(…, 0) == 0 is a starts-with test.
        // Other entries in tmp are ignored.
        for (const auto& entry : fs::directory_iterator(home_ / "tmp"))
            if (entry.path().filename().string().rfind("pelorn-package", 0) == 0) return false;
        return true;
    }

    // Matches whole log lines only. A line that merely contains `text` does not count.
    bool Logged(const std::string& text) const
    {
        for (const std::string& l : log_)
            if (l == text) return true;
        return false;
    }

    // The state of a record when no package was read: edition -1 in both the record and the model,
    // the listed option lists empty, every editable flag 0, and no version or model name.
    void ExpectNothingLoaded()
    {
        const ModelCapabilities& caps = g_DeviceData.Capabilities;
        EXPECT_EQ(caps.EditionCode, -1);
        EXPECT_EQ(edition_, -1);
        for (const OptionList* list : {&caps.ProtocolTypeDefinitions, &caps.ProtocolTypeAllowed, &caps.LinkRateAllowed,
                                       &caps.UartRateAllowed, &caps.ServerTypeAllowed, &caps.ChannelSizeDefinitions})
            EXPECT_TRUE(list->empty());
        EXPECT_TRUE(caps.ServerTypeTexts.empty());
        for (unsigned char flag : caps.EditableFlags) EXPECT_EQ(flag, 0);
        EXPECT_TRUE(g_DeviceData.Manifest.VersionCode.empty());
        EXPECT_TRUE(g_DeviceData.Manifest.ModelDisplayName.empty());
    }

    TempHome home_;
    DeviceData saved_;
    std::string oldTmp_;
    std::vector<std::string> log_;
    // Stays 0 until Load overwrites it with model.Edition().
    int edition_ = 0;
};

// One package with every list and the awkward lines of each kind.
TEST_F(ResourcePackageTest, FullPackageFillsEveryCapability)
{
    // Install returns the package file name, which must come back as Manifest.PackageFileName.
    std::string file = testpackages::Install(home_, "edition-5", "English", "5.0.2");
    Load("English");

    const DeviceData& d = g_DeviceData;
    const ModelCapabilities& c = d.Capabilities;
    EXPECT_EQ(d.Language, "English");
    EXPECT_EQ(d.Manifest.PackageFileName, file);
    EXPECT_EQ(d.Manifest.Language, "English");
    EXPECT_EQ(d.Manifest.VersionCode, u"5.0.2");
    EXPECT_EQ(d.Manifest.What, u"Test package, edition 5.\nSecond line of the description.\n");
    EXPECT_EQ(d.Manifest.ModelDisplayName, u"VX3");

    // Definitions keep the package's order. Their Text column is empty, and the value is the
    // hexadecimal code from the package.
    ExpectList(c.ProtocolTypeDefinitions,
               {{u"Transparent", u"", 0x1}, {u"Packetmode", u"", 0x20004}, {u"Broadcast", u"", 0xC0020}},
               "protocol definitions");
    // The allowed list keeps its own order, not the definitions' order. Text carries each
    // protocol's rates, e.g. "9600,19200" for Packetmode and an empty text for Transparent.
    ExpectList(c.ProtocolTypeAllowed,
               {{u"Broadcast", u"19200", 0xC0020}, {u"Packetmode", u"9600,19200", 0x20004}, {u"Transparent", u"", 0x1}},
               "protocol allowed");
    // Two definitions share the name 9600, with values 0x10000 and 0x70000, and both are kept.
    ExpectList(c.LinkRateDefinitions,
               {{u"4800", u"", 0}, {u"9600", u"", 0x10000}, {u"9600", u"", 0x70000}, {u"19200", u"", 0x20000}},
               "link definitions");
    // The allowed list keeps a duplicate 9600 entry. Both copies take 0x10000, the first 9600
    // definition's value, not 0x70000.
    ExpectList(c.LinkRateAllowed, {{u"9600", u"", 0x10000}, {u"19200", u"", 0x20000}, {u"9600", u"", 0x10000}},
               "link allowed");
    ExpectList(c.UartRateDefinitions, {{u"9600", u"", 0x30000}, {u"115200", u"", 0x70000}}, "uart definitions");
    ExpectList(c.UartRateAllowed, {{u"115200", u"", 0x70000}, {u"9600", u"", 0x30000}}, "uart allowed");
    ExpectList(c.PowerLevelDefinitions, {{u"1W", u"", 0x10000}, {u"5W", u"", 0x30000}}, "power definitions");
    ExpectList(c.PowerLevelAllowed, {{u"5W", u"", 0x30000}}, "power allowed");
    ExpectList(c.TransceiverModeDefinitions, {{u"Transceive", u"", 0}, {u"Relay", u"", 0x20000}}, "mode definitions");
    ExpectList(c.TransceiverModeAllowed, {{u"Relay", u"", 0x20000}}, "mode allowed");
    ExpectList(c.BandWidthDefinitions, {{u"12.5kHz", u"", 0}, {u"25kHz", u"", 0x10000}}, "bandwidth definitions");
    // A value of 0 is a real option value here (12.5kHz), not a missing one.
    ExpectList(c.BandWidthAllowed, {{u"25kHz", u"", 0x10000}, {u"12.5kHz", u"", 0}}, "bandwidth allowed");
    ExpectList(c.ChannelSizeDefinitions, {{u"16", u"", 0x100000}}, "channel size");
    ExpectList(c.ServerTypeDefinitions,
               {{u"TCP-Client", u"", 0x10000}, {u"Caster-Client", u"", 0x20000}, {u"UDP-Client", u"", 0x30000}},
               "server definitions");
    ExpectList(c.ServerTypeAllowed,
               {{u"Caster-Client", u"", 0x20000}, {u"UDP-Client", u"", 0x30000}, {u"TCP-Client", u"", 0x10000}},
               "server allowed");

    // A server type without a section of its own gets no text.
    ASSERT_EQ(c.ServerTypeTexts.size(), 2u);
    // The texts come out Caster-Client first, although TCP-Client is defined first. UDP-Client,
    // defined third, has none.
    EXPECT_EQ(c.ServerTypeTexts[0].Name, u"Caster-Client");
    EXPECT_EQ(c.ServerTypeTexts[0].Text, "netMountpoint:true:true\nhostName:true:false\n");
    EXPECT_EQ(c.ServerTypeTexts[1].Name, u"TCP-Client");
    EXPECT_EQ(c.ServerTypeTexts[1].Text, "hostName:true:true\nhostPort:true:true\n");

    // Only the exact permission name grants editing; any of a section's lines may.
    std::vector<int> editable;
    // Collects the indices of the set flags, so one comparison lists exactly which flags are
    // editable.
    for (int i = 0; i < kEditableFlagCount; ++i)
        if (c.EditableFlags[i]) editable.push_back(i);
    EXPECT_EQ(editable, (std::vector<int>{kEditProtocolType, kEditPowerLevel, kEditBandWidth, kEditNetwork,
                                          kEditSubFirmware, kEditCallSign}));

    // The theme's last line decides the edition.
    EXPECT_EQ(c.EditionCode, 5);
    // The model's own edition agrees with the record's edition.
    EXPECT_EQ(edition_, 5);
    // The line whose value is not hexadecimal was skipped and reported.
    EXPECT_TRUE(Logged("package: value is not hexadecimal: Broken:zz"));
    // The plain package existed only while it was read.
    EXPECT_TRUE(TmpIsEmpty());
}

// Runs three packages of other editions, languages and versions through the same load. Each case
// checks the edition and model name, and that the protocol and UART allowed lists are not empty.
TEST_F(ResourcePackageTest, EachTestEditionLoads)
{
    struct {
        const char* name;
        const char* language;
        const char* version;
        int edition;
        const char16_t* model;
    } cases[] = {
        {"edition-1", "Chinese", "1.0.0", 1, u"KT_4730P"},
        {"edition-9", "Chinese", "9.0.0", 9, u"KT_4730P"},
        {"edition-10", "Russian", "10.1", 10, u"ZAL K7P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is reset per case, but home_ is not. Earlier installs stay on disk, and Load
        // must pick the package recorded for the case's language.
        g_DeviceData = DeviceData{};
        testpackages::Install(home_, c.name, c.language, c.version);
        Load(c.language);
        EXPECT_EQ(g_DeviceData.Capabilities.EditionCode, c.edition);
        EXPECT_EQ(g_DeviceData.Manifest.ModelDisplayName, c.model);
        EXPECT_FALSE(g_DeviceData.Capabilities.ProtocolTypeAllowed.empty());
        EXPECT_FALSE(g_DeviceData.Capabilities.UartRateAllowed.empty());
    }
}

// A theme whose last permission line is unknown gives edition -1 even though an earlier line names
// a known one. The model display name is still filled.
TEST_F(ResourcePackageTest, ThemeEndingWithAnUnknownNameLeavesNoEdition)
{
    testpackages::InstallText(home_,
                              "<vask name=rini>\n[Theme]\n[Theme/uses-permission]\nvask.permission.lorvi\n"
                              "vask.permission.unknown\n</vask>\n",
                              "English", "1.0");
    Load("English");
    EXPECT_EQ(g_DeviceData.Capabilities.EditionCode, -1);
    EXPECT_EQ(g_DeviceData.Manifest.ModelDisplayName, u"KT_4730P");
}

// Each road on which no package may be read leaves the record as built.
TEST_F(ResourcePackageTest, NothingIsReadWithoutAReadablePackage)
{
    // In each case, `recorded` is the settings entry's version and `logged` is a log line expected
    // verbatim. The case with no version recorded expects an empty log.
    struct {
        const char* what;
        const char* recorded;  // null: no settings entry
        bool installPackage;
        bool installKeyStream;
        bool tmpMissing;
        const char* logged;  // null: nothing logged
    } cases[] = {
        {"no version recorded", nullptr, true, true, false, nullptr},
        {"package file missing", "7.7", false, true, false, "1"},
        {"key stream missing", "2.0", true, false, false, "1"},
        {"no temporary folder", "2.0", true, true, true, "1"},
        {"version leaving the folder", "../../2.0", false, true, false,
         "package refused: its language or version is no file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own TempHome with its own configs folder, so files from an earlier
        // case cannot reach it.
        TempHome home;
        fs::create_directories(home / "configs-pelorn");
        g_DeviceData = DeviceData{};
        log_.clear();
        const std::u16string lgb = u"\xFEFF<vask name=rini>\r\n</vask>\r\n";
        home.Put("languages-pelorn/English.lgb", std::string(reinterpret_cast<const char*>(lgb.data()), lgb.size() * 2));
        if (c.installPackage) testpackages::InstallText(home, testpackages::Source("edition-5"), "English", "2.0");
        // InstallText puts the key stream in place. Removing it makes only the key stream missing.
        if (!c.installKeyStream) fs::remove(home / "assets-pelorn/audio/music.mp3");
        // Without a package install, the key stream is installed on its own, so that case lacks
        // only the package.
        if (c.installKeyStream && !c.installPackage) testpackages::InstallKeyStream(home);
        // Settings hold exactly the case's entry.
        fs::remove(home / "configs-pelorn/settings.rini");
        if (c.recorded) {
            ASSERT_TRUE(testpackages::RecordVersion("English", c.recorded));
        }
        // TMPDIR names a folder that is never created.
        if (c.tmpMissing) ::setenv("TMPDIR", (home / "no-such-folder").c_str(), 1);
        Load("English");
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        ExpectNothingLoaded();
        if (c.logged) EXPECT_TRUE(Logged(c.logged));
        else EXPECT_TRUE(log_.empty());
        EXPECT_TRUE(TmpIsEmpty());
    }
}

// Only the Russian version is recorded. Loading English therefore finds no version and reads
// nothing, yet the record's Language is still set to English.
TEST_F(ResourcePackageTest, VersionIsLookedUpForTheCurrentLanguage)
{
    testpackages::Install(home_, "edition-10", "Russian", "10.1");
    Load("English");  // nothing recorded for English
    ExpectNothingLoaded();
    EXPECT_EQ(g_DeviceData.Language, "English");
}

// Runs the "CheckEsdbFile" command on a file. Its result is an intptr_t: -1 fails the test, 0
// means refused, and anything else is a ResourceManifest pointer.
class CheckEsdbFileTest : public ResourcePackageTest {
protected:
    // CheckEsdbFile on a file below the program folder; the manifest or null.
    std::unique_ptr<ResourceManifest> Check(const std::string& relative)
    {
        DataModel model(nullptr);
        std::string path = (home_ / relative).string();
        // The length passed counts the terminating NUL, so the command receives a C string.
        std::intptr_t r = model.ExecuteCommand(nullptr, path.c_str(), static_cast<unsigned>(path.size() + 1),
                                               "CheckEsdbFile");
        EXPECT_NE(r, -1);
        // The unique_ptr deletes the manifest with `delete`, so the command's result must come
        // from `new`. A result of 0 gives a null unique_ptr.
        return std::unique_ptr<ResourceManifest>(reinterpret_cast<ResourceManifest*>(r));
    }
};

TEST_F(CheckEsdbFileTest, ReadsTheManifestOfAValidPackage)
{
    testpackages::InstallKeyStream(home_);
    // The picked file holds the edition-5 source scrambled with testpackages::Scramble. Unlike
    // Load, the check leaves ModelDisplayName empty.
    home_.Put("picked/p.esdb", testpackages::Scramble(testpackages::Source("edition-5")));
    std::unique_ptr<ResourceManifest> m = Check("picked/p.esdb");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Language, "English");
    EXPECT_EQ(m->VersionCode, u"5.0.2");
    EXPECT_EQ(m->What, u"Test package, edition 5.\nSecond line of the description.\n");
    EXPECT_TRUE(m->ModelDisplayName.empty());
    // The program's own record is untouched.
    EXPECT_EQ(g_DeviceData.Capabilities.EditionCode, -1);
    EXPECT_TRUE(g_DeviceData.Manifest.VersionCode.empty());
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(CheckEsdbFileTest, RefusesWhatIsNoUsablePackage)
{
    testpackages::InstallKeyStream(home_);
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string noise(4000, '\0');
    // mt19937 yields 32-bit values, and the cast keeps only the low byte.
    for (char& ch : noise) ch = static_cast<char>(random());
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"random bytes", noise},
        {"no version", testpackages::Scramble("<vask name=rini>\n[manifest]\nvask:language=English\n</vask>\n")},
        {"no language", testpackages::Scramble("<vask name=rini>\n[manifest]\nvask:versionCode=1.0\n</vask>\n")},
        {"version leaving the folder",
         testpackages::Scramble("<vask name=rini>\n[manifest]\nvask:language=English\nvask:versionCode=../1\n</vask>\n")},
        {"only a key", std::string(63, 'k')},
    };
    // Each case overwrites the same file, and no case may leave a package folder in tmp.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        home_.Put("picked/p.esdb", c.bytes);
        EXPECT_EQ(Check("picked/p.esdb"), nullptr);
        EXPECT_TRUE(TmpIsEmpty());
    }
    // A path with no file behind it is refused as well.
    EXPECT_EQ(Check("picked/missing.esdb"), nullptr);
}

// A fresh program folder as the build lays it out starts with its package.
TEST_F(ResourcePackageTest, ShippedPackagesLoadInEveryLanguage)
{
    // PELORN_RUNTIME_DIR comes from the build. The assert fails clearly when the shipped runtime
    // tree is absent, before fs::copy would throw.
    const fs::path runtime = PELORN_RUNTIME_DIR;
    ASSERT_TRUE(fs::exists(runtime / "MainFrame-pelorn/raw/Wendax"));
    fs::copy(runtime / "MainFrame-pelorn", home_ / "MainFrame-pelorn", fs::copy_options::recursive);
    fs::copy(runtime / "assets-pelorn", home_ / "assets-pelorn", fs::copy_options::recursive);
    fs::create_directories(home_ / "configs-pelorn");
    // The shipped default settings become the settings file, so the versions recorded there pick
    // the package for each language.
    fs::copy_file(fs::path(PELORN_SOURCE_DIR) / "resources/runtime/configs-pelorn/settings.default.rini",
                  home_ / "configs-pelorn/settings.rini");
    for (const char* language : {"Chinese", "English", "Russian"}) {
        SCOPED_TRACE(language);
        g_DeviceData = DeviceData{};
        Load(language);
        const ModelCapabilities& c = g_DeviceData.Capabilities;
        // Every language loads edition 1 with the same list sizes. Network and call sign are
        // editable, and the model name is not.
        EXPECT_EQ(c.EditionCode, 1);
        EXPECT_EQ(g_DeviceData.Manifest.Language, language);
        EXPECT_FALSE(g_DeviceData.Manifest.What.empty());
        EXPECT_EQ(c.ProtocolTypeAllowed.size(), 6u);
        EXPECT_EQ(c.LinkRateAllowed.size(), 4u);
        EXPECT_EQ(c.UartRateAllowed.size(), 5u);
        EXPECT_EQ(c.PowerLevelAllowed.size(), 4u);
        EXPECT_EQ(c.TransceiverModeAllowed.size(), 3u);
        EXPECT_EQ(c.BandWidthAllowed.size(), 2u);
        EXPECT_EQ(c.ServerTypeAllowed.size(), 3u);
        EXPECT_EQ(c.ServerTypeTexts.size(), 3u);
        EXPECT_EQ(c.ChannelSizeDefinitions.size(), 1u);
        EXPECT_EQ(c.EditableFlags[kEditNetwork], 1);
        EXPECT_EQ(c.EditableFlags[kEditCallSign], 1);
        EXPECT_EQ(c.EditableFlags[kEditModelName], 0);
    }
}

}  // namespace
