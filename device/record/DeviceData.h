#pragma once
// The device record: what the radio reported or the operator entered, what
// the installed resource package allows, and what the package says about
// itself. There is exactly one instance, g_DeviceData, shared by the data model
// and every window without a lock (all writers run on the UI thread, except
// the package reading at start-up, which runs before any window exists).
#include <cstdint>
#include <string>
#include <vector>

// This build carries the FEC setting (field PEC; frame items 'I' and 'J').
inline constexpr bool kHasFecSetting = true;

// The edition code of the 4720K terminal: it selects the text-command model
// (its page, framing, commands and shutdown command) and the reduced layouts
// of the parameter pages.
inline constexpr int kEditionTextTerminal = 9;

// One row of the channel table.
struct ChannelEntry {
    std::int32_t Index = 0;          // position as the reply decoder numbers it
    std::uint32_t TxFrequency = 0;   // Hz
    std::uint32_t RxFrequency = 0;   // Hz
    std::int32_t Bandwidth = 0;      // device value
};

// One option of a capability list. Value packs the device value in its high
// 16 bits and a second number (such as a protocol's mask bit) in its low 16.
struct OptionItem {
    std::u16string Name;
    std::u16string Text;
    std::int32_t Value = 0;
};

// The manifest text of one allowed server type (lines key:visible:editable).
struct ServerTypeText {
    std::u16string Name;
    std::string Text;
};

using OptionList = std::vector<OptionItem>;

inline constexpr int kEditableFlagCount = 20;
inline constexpr int kNetworkFieldFlagCount = 9;

// Indexes of ModelCapabilities::EditableFlags.
enum EditableFlag : int {
    kEditModelName = 0,
    kEditFirmware = 1,
    kEditProductSN = 2,
    kEditHardware = 3,
    kEditMinFrequency = 4,
    kEditMaxFrequency = 5,
    kEditChannelList = 6,
    kEditCurrentChannel = 7,
    kEditProtocolType = 8,
    kEditLinkRate = 9,
    kEditUartRate = 10,
    kEditPowerLevel = 11,
    kEditTransceiverMode = 12,
    kEditBandWidth = 13,
    kEditLowVoltageAlarm = 14,
    kEditWirelessTransVoltage = 15,
    kEditInputVoltageCalibration = 16,
    kEditNetwork = 17,          // the radio has network settings
    kEditSubFirmware = 18,
    kEditCallSign = 19,         // the radio has a call sign
};

// Indexes of ModelCapabilities::NetworkFieldFlags.
enum NetworkFieldFlag : int {
    kNetMountpoint = 0,
    kNetHostName = 1,
    kNetHostPort = 2,
    kNetUserID = 3,
    kNetPassword = 4,
    kNetAPN = 5,
    kNetAgent = 6,
};

// The radio's parameters. Texts are 8-bit (GBK) text.
struct DeviceParameters {
    std::string ModelName;
    std::string Firmware;
    std::string SubFirmware;
    std::string Hardware;
    std::string ProductSerialNumber;
    std::string MinFrequency;          // whole MHz, decimal text
    std::string MaxFrequency;
    std::int32_t ProtocolMask = 0;     // travels as two bytes, high first
    std::int32_t TxPowerLevel = 255;
    std::int32_t LinkRate = 255;
    std::int32_t UartRate = 255;
    std::int32_t ProtocolType = 12;
    std::int32_t TransceiverMode = 255;
    std::int32_t PEC = 0;              // FEC: 1 on, 0 off
    std::vector<ChannelEntry> ChannelList;
    std::int32_t CurrentChannel = 0;   // zero-based position in ChannelList
    std::string LowVoltageAlarm;       // volts, decimal text
    std::string WirelessTransVoltage;  // volts, decimal text
    std::int32_t ServerType = 0;
    std::string Mountpoint;
    std::string ServerAddress;
    std::string ServerPort;
    std::string Server_UserID;
    std::string Server_Psw;
    std::string Server_APN;
    std::string Server_Agent;
    std::string Server_CallContent;
    std::int32_t Server_CallInterval = 0;  // minutes
};

// What the installed package allows. Definition lists hold every option the
// package defines, in manifest order; allowed lists the options the model
// offers, in the order of the package's "activity" lines.
struct ModelCapabilities {
    std::int32_t EditionCode = -1;
    OptionList ChannelSizeDefinitions;
    OptionList ProtocolTypeDefinitions;
    OptionList ProtocolTypeAllowed;
    OptionList LinkRateDefinitions;
    OptionList LinkRateAllowed;
    OptionList UartRateDefinitions;
    OptionList UartRateAllowed;
    OptionList PowerLevelDefinitions;
    OptionList PowerLevelAllowed;
    OptionList TransceiverModeDefinitions;
    OptionList TransceiverModeAllowed;
    OptionList BandWidthDefinitions;
    OptionList BandWidthAllowed;
    OptionList ServerTypeDefinitions;
    OptionList ServerTypeAllowed;
    std::vector<ServerTypeText> ServerTypeTexts;
    unsigned char EditableFlags[kEditableFlagCount] = {};
    unsigned char NetworkFieldFlags[kNetworkFieldFlagCount] = {};
};

// What a package says about itself.
struct ResourceManifest {
    std::string Language;             // "vask:language"
    std::string PackageFileName;      // installed package's file name (global instance only)
    std::u16string VersionCode;       // "vask:versionCode"
    std::u16string ModelDisplayName;  // from the edition: "VX3", "ZAL K7P" or "KT_4730P"
    std::u16string What;              // the package's description text
    std::u16string InstanceName;      // "Pelorn" + version text (global instance only)
    int EditionCode = -1;             // the edition the package brings (its theme permission)
};

struct DeviceData {
    std::string Language;  // current user-interface language, such as "Chinese"
    DeviceParameters Parameters;
    ModelCapabilities Capabilities;
    ResourceManifest Manifest;
};

// The model name the windows show for an edition code.
std::u16string ModelDisplayNameForEdition(int editionCode);

// The one device record, built among the program's static objects
// (core/app/StaticObjects.cpp).
extern DeviceData g_DeviceData;
