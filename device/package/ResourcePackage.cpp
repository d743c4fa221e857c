// Resource packages: the installed package read at start-up into the model's
// capabilities, and the two package commands of the upgrade dialog.
#include <cstring>
#include <memory>
#include <string>

#include "core/app/ServiceManager.h"
#include "core/app/TextTokenizer.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/Log.h"
#include "core/serial/Paths.h"
#include "core/serial/StoreFactory.h"
#include "core/serial/Text.h"
#include "device/model/DataModel.h"
#include "device/package/PackageText.h"
#include "device/record/DeviceData.h"
#include "platform/TempFolder.h"
#include "store/language/Language.h"
#include "store/PermissionTable.h"
#include "store/XorEncryption.h"

namespace {

// The size of the zeroed buffer that ReadText hands to ReadW for one section or key.
constexpr std::size_t kSectionBufferSize = 1024;  // UTF-16 units of one read

// Closes a store when leaving a scope.
struct StoreHandle {
    // The store is closed exactly once, when the scope ends, including through early returns.
    // Copying is deleted so that no second handle can close it again.
    IIOProxyService* store;
    explicit StoreHandle(IIOProxyService* s) : store(s) {}
    ~StoreHandle() { StopRemoteLogSystemService(store); }
    StoreHandle(const StoreHandle&) = delete;
    StoreHandle& operator=(const StoreHandle&) = delete;
};

// The whole text of a section (its plain lines, each followed by '\n'), or
// the key's value. False when the section or key is missing.
bool ReadText(IIOProxyService* store, const std::u16string& section, const char16_t* key,
              const std::u16string& path, std::u16string* out)
{
    // The buffer starts zeroed, so *out is set from a terminated text even when the read leaves it
    // unwritten. A missing section then yields the empty default.
    char16_t buffer[kSectionBufferSize] = {};
    bool found = store->ReadW(section.c_str(), key, buffer, kSectionBufferSize, u"",
                              path.empty() ? nullptr : path.c_str());
    *out = buffer;
    return found;
}

// The result of ReadText is ignored here: a missing section gives an empty text, hence no lines,
// and the list is left as it was. Parsed items are appended, never cleared.
void ReadDefinitions(IIOProxyService* store, const char16_t* section, OptionList& list)
{
    std::u16string text;
    ReadText(store, section, nullptr, u"", &text);
    for (const std::u16string& line : SectionLines(text)) {
        OptionItem item;
        if (ParseDefinitionLine(line, &item)) list.push_back(item);
        else Log("Pelorn", ("package: value is not hexadecimal: " + ToGbk(line)).c_str());
    }
}

// Each allowed line is kept only if its name is defined, and it takes the value of the first
// definition with that name. For example, definition "Low" packed 0x00100000 and allowed line
// "Low:Low power" give {Low, "Low power", 0x00100000}. Undefined names are dropped without a log.
void ReadAllowed(IIOProxyService* store, const char16_t* field, const OptionList& definitions, OptionList& list)
{
    std::u16string text;
    ReadText(store, field, nullptr, u"activity", &text);
    for (const std::u16string& line : SectionLines(text)) {
        std::u16string name, optionText;
        ParseAllowedLine(line, &name, &optionText);
        for (const OptionItem& def : definitions) {
            if (def.Name == name) {
                list.push_back(OptionItem{name, optionText, def.Value});
                break;
            }
        }
    }
}

// Unlike Trim in PackageText, this keeps '\n'. The lines it gets come from SectionLines, which has
// already removed it.
std::u16string TrimBlanks(const std::u16string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
    return s.substr(b, e - b);
}

// Manifest field names of the editable flags, in the order they are read.
struct FlagField {
    // The slot in EditableFlags that this field sets. The read order given by this table differs
    // from the order of these indices.
    int index;
    const char16_t* name;
};
const FlagField kFlagFields[kEditableFlagCount] = {
    {13, u"bandWidth"},       {8, u"protocolType"},
    {9, u"linkRate"},         {10, u"uartRate"},
    {11, u"powerLevel"},      {12, u"transceiverMode"},
    {0, u"modelName"},        {1, u"firmware"},
    {2, u"productSN"},        {3, u"hardware"},
    {4, u"minFrequency"},     {5, u"maxFrequency"},
    {6, u"channelList"},      {7, u"currentChannel"},
    {14, u"lowVoltageAlarm"}, {15, u"wirelessTransVoltage"},
    {16, u"inputVoltageCalibration"}, {17, u"UINetwork"},
    {18, u"subfirmware"},     {19, u"CallSign"},
};

// Unscrambles `package` into `plain`; false when that failed.
bool UnscramblePackage(const std::string& package, const std::string& plain)
{
    XorEncryption unscrambler("Wendax", kPackageKeyStreamFile);
    return unscrambler.Unscramble(package.c_str(), plain.c_str());
}

// The edition a package brings: each line of its theme permission section in
// turn names it, so the last one decides; without a line *edition stays.
void ReadEdition(IIOProxyService* store, int* edition)
{
    std::u16string theme;
    ReadText(store, u"Theme/uses-permission", nullptr, u"Theme", &theme);
    for (const std::u16string& line : SectionLines(theme)) *edition = PermissionIdByName(TrimBlanks(line).c_str());
}

}  // namespace

// Any null argument leaves the manifest untouched. The language is stored as GBK text while the
// version code stays UTF-16, and the "what" text comes from a section named "what" read with
// `section` as its path.
void DataModel::ReadManifestSection(IIOProxyService* store, const char16_t* section, ResourceManifest* manifest)
{
    if (!store || !section || !manifest) return;
    std::u16string text;
    ReadText(store, section, u"vask:language", u"", &text);
    manifest->Language = ToGbk(text);
    ReadText(store, section, u"vask:versionCode", u"", &text);
    manifest->VersionCode = text;
    ReadText(store, u"what", nullptr, section, &text);
    manifest->What = text;
}

int DataModel::ParseManifest(const char* path)
{
    IIOProxyService* opened = GetRemoteLogSystemService(path);
    // A package store that cannot be opened still answers 1, so the caller cannot tell it from a
    // package that was read; the record stays as it was.
    if (!opened) return 1;
    StoreHandle handle(opened);
    IIOProxyService* store = handle.store;
    DeviceData& data = g_DeviceData;
    ModelCapabilities& caps = data.Capabilities;

    ReadManifestSection(store, u"manifest", &data.Manifest);

    // Every definition list has to be filled before the allowed lists below, because ReadAllowed
    // looks names up in them.
    ReadDefinitions(store, u"define-persionality-protocolType", caps.ProtocolTypeDefinitions);
    ReadDefinitions(store, u"define-persionality-linkRate", caps.LinkRateDefinitions);
    ReadDefinitions(store, u"define-persionality-uartRate", caps.UartRateDefinitions);
    ReadDefinitions(store, u"define-persionality-powerLevel", caps.PowerLevelDefinitions);
    ReadDefinitions(store, u"define-persionality-transceiverMode", caps.TransceiverModeDefinitions);
    ReadDefinitions(store, u"define-channelinfo-bandWidth", caps.BandWidthDefinitions);
    ReadDefinitions(store, u"define-channelinfo-channelSize", caps.ChannelSizeDefinitions);
    ReadDefinitions(store, u"define-networkType-serverType", caps.ServerTypeDefinitions);

    ReadAllowed(store, u"protocolType", caps.ProtocolTypeDefinitions, caps.ProtocolTypeAllowed);
    ReadAllowed(store, u"linkRate", caps.LinkRateDefinitions, caps.LinkRateAllowed);
    ReadAllowed(store, u"uartRate", caps.UartRateDefinitions, caps.UartRateAllowed);
    ReadAllowed(store, u"powerLevel", caps.PowerLevelDefinitions, caps.PowerLevelAllowed);
    ReadAllowed(store, u"transceiverMode", caps.TransceiverModeDefinitions, caps.TransceiverModeAllowed);
    ReadAllowed(store, u"bandWidth", caps.BandWidthDefinitions, caps.BandWidthAllowed);
    ReadAllowed(store, u"serverType", caps.ServerTypeDefinitions, caps.ServerTypeAllowed);

    // Each allowed server type may have a section of its own, named after it. A type gets a text
    // only when that section is found.
    for (const OptionItem& type : caps.ServerTypeAllowed) {
        std::u16string text;
        if (ReadText(store, type.Name, nullptr, u"activity", &text))
            caps.ServerTypeTexts.push_back(ServerTypeText{type.Name, ToGbk(text)});
    }

    const std::u16string modify = FromGbk(kPermissionModifyDevice);
    for (const FlagField& field : kFlagFields) {
        std::u16string text;
        std::u16string section = std::u16string(field.name) + u"/uses-permission";
        ReadText(store, section, nullptr, u"activity$" + std::u16string(field.name), &text);
        for (const std::u16string& line : SectionLines(text)) {
            // A flag is set to 1 when any line of its permission section matches the modify
            // permission. It is never reset to 0 here, so flags set earlier stay set.
            if (PermissionMatches(modify.c_str(), TrimBlanks(line).c_str())) caps.EditableFlags[field.index] = 1;
        }
    }

    // Without a theme line EditionCode keeps its prior value. That value is then copied to the
    // manifest and to the model's edition.
    ReadEdition(store, &caps.EditionCode);
    data.Manifest.EditionCode = caps.EditionCode;
    SetEdition(caps.EditionCode);

    data.Manifest.ModelDisplayName = ModelDisplayNameForEdition(caps.EditionCode);
    return 1;
}

int DataModel::LoadResources()
{
    DeviceData& data = g_DeviceData;
    char name[CLanguage::kNameSize] = {};
    // Without a language service the name stays empty. The forced terminator keeps a full-length
    // name within the buffer.
    if (language_) language_->GetName(name);
    name[sizeof(name) - 1] = '\0';
    data.Language = name;

    // Language "en" with recorded version "1.2" reads key "vask:SdbVersion:en" and later builds
    // "Wendax-PermissionsData-Secret-en_1.2.sdb.esdb".
    const std::string key = PackageVersionKey(data.Language);
    char version[128] = {};
    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    // No settings store, or no recorded version, means that no package is read; the answer is 0
    // and edition stays -1.
    if (!settings) return 0;
    bool recorded = settings->Read("Wendax", key.c_str(), version, sizeof(version), "", "Resourse-Version");
    StopRemoteLogSystemService(settings);
    if (!recorded) return 0;

    // The name is stored in the manifest before it is checked, so a refused name is recorded there
    // as an empty text.
    std::string fileName = BuildPackageFileName(version);
    data.Manifest.PackageFileName = fileName;
    if (fileName.empty()) {
        Log("Pelorn", "package refused: its language or version is no file name");
        return 0;
    }

    // The package is unscrambled into a folder of our own, removed afterwards.
    PrivateTempFolder folder("pelorn-package");
    if (!folder.IsValid()) {
        Log("Pelorn", "1");
        return 0;
    }
    std::string plain = folder.File("KORU.sdb").string();
    std::string package = ObtainModulPathFile(nullptr, (std::string(kInstalledPackageFolder) + fileName).c_str()).string();
    if (!UnscramblePackage(package, plain)) {
        // Nothing trustworthy to read.
        Log("Pelorn", "1");
        return 0;
    }
    // The folder is still alive during ParseManifest, because it is removed only when this
    // function returns.
    return ParseManifest(plain.c_str());
}

void DataModel::CheckEsdbFile(IThreadAffair*, TextTokenizer* items, std::intptr_t* result)
{
    *result = 0;
    std::string path = items ? items->NextToken() : std::string();
    // The single item is the package path; an empty or missing item gives result 0.
    if (path.empty()) return;

    PrivateTempFolder folder("pelorn-package");
    if (!folder.IsValid()) {
        Log("Pelorn", "11");
        return;
    }
    std::string plain = folder.File(".Wendax-PermissionsData.sdb").string();
    std::string package = ObtainModulPathFile(nullptr, path.c_str()).string();
    if (!UnscramblePackage(package, plain)) {
        Log("Pelorn", "11");
        return;
    }
    // The store is closed at the end of the inner block, before the manifest is checked.
    IIOProxyService* opened = GetRemoteLogSystemService(plain.c_str());
    if (!opened) return;
    // The unique_ptr frees a refused manifest; only the final release hands it to the caller.
    auto manifest = std::make_unique<ResourceManifest>();
    {
        StoreHandle handle(opened);
        ReadManifestSection(handle.store, u"manifest", manifest.get());
        ReadEdition(handle.store, &manifest->EditionCode);
    }
    // A package must say which language and version it is, in texts that can
    // name its file.
    if (!IsSafeFileNamePart(manifest->Language) || !IsSafeFileNamePart(ToGbk(manifest->VersionCode))) {
        // IsSafeFileNamePart refuses empty texts, so a package without a language or version code
        // is refused here too, even though BuildPackageFileName accepts an empty language.
        Log("Pelorn", "11");
        return;
    }
    *result = reinterpret_cast<std::intptr_t>(manifest.release());
}

