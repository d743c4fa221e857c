#pragma once
// The data model: the named device commands that the windows request through
// command scripts, the resource package read at start-up, and the decoders
// that turn replies into the device record.
#include <cstdint>
#include <string>

#include "core/controller/IDatamodel.h"
#include "device/model/CommandCut.h"

class CLanguage;
class IController;
class IIOProxyService;
class IThreadAffair;
class TextTokenizer;
class protocol;
struct DeviceData;
struct ResourceManifest;

class DataModel : public IDatamodel {
public:
    // A command handler: (unit of work or null, the script's items, result).
    // Results that carry a package description or a text are addresses, so
    // the result is pointer-sized; failures are -1.
    using Handler = void (DataModel::*)(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    struct CommandRow {
        char name[64];
        Handler handler;
    };
    static constexpr int kCommandCount = 10;
    // The command table, kCommandCount rows, searched in order.
    static const CommandRow* CommandTable();

    // controllerSlot is the address of the field that holds the controller;
    // the current controller is read through it at every use (it may be null).
    explicit DataModel(IController** controllerSlot);
    ~DataModel() override;
    DataModel(const DataModel&) = delete;
    DataModel& operator=(const DataModel&) = delete;

    // IDatamodel
    int LoadResources() override;
    void OnConnected() override {}
    // Before the link is closed: a byte-frame command in flight is cut, stops
    // asking, sends the exit frame once and ends (waited for, bounded).
    void OnClosing() override;
    void OnClosed() override;
    std::intptr_t ExecuteCommand(IThreadAffair* unit, const char* text, unsigned length, const char* name) override;
    // kind 1 byte-frame reply, kind 2 4720K text reply; other kinds answer 0.
    int ParseReply(protocol* reply, DeviceData* record, int kind) override;

    IController* Controller() const { return controllerSlot_ ? *controllerSlot_ : nullptr; }
    // The cut of the byte-frame command in flight.
    CommandCut& Cut() { return cut_; }
    // Copy of the edition code, -1 until the package was read.
    int Edition() const { return edition_; }
    void SetEdition(int edition) { edition_ = edition; }
    // The language service LoadResources asks for the current language; the
    // service manager sets it once both exist (null: no language).
    void SetLanguageService(CLanguage* language) { language_ = language; }

    // --- command handlers (rows 0 to 9 of the command table) ---------------
    // Byte-frame radios (device/byteframe/).
    void OnDeviceConnected(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    void OnReadAll(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    void OnWriteAll(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    // Resource packages (device/package/). The whole text is the one item.
    // Result: a new ResourceManifest (caller owns it) or 0.
    void CheckEsdbFile(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    // Result: a new std::string holding the package file name (caller owns
    // it), or 0 for an empty version.
    void OnKT4730PEncryptedFileName(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    void OnWriteInputVoltageCal(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    // 4720K terminal (device/text4720k/).
    void OnEnterConfigMode_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    void OnQuitConfigMode_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    void OnReadAll_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);
    void OnWriteAll_QV_KT4720K(IThreadAffair* unit, TextTokenizer* items, std::intptr_t* result);

    // --- resource packages (device/package/) --------------------------------
    // Reads the unscrambled package at `path` into the global record; 1.
    int ParseManifest(const char* path);
    // The manifest keys of `section` ("manifest") and its child "what".
    static void ReadManifestSection(IIOProxyService* store, const char16_t* section, ResourceManifest* manifest);
    // "Wendax-PermissionsData-Secret[-language][_version].sdb.esdb" with the
    // language of the global record.
    static std::string BuildPackageFileName(const char* version);

    // --- byte-frame replies (device/byteframe/) -----------------------------
    static bool CheckFrame(protocol* frame);
    int ParseFrameReply(protocol* reply, DeviceData* record);
    int ParseAckReply(protocol* reply);
    int ParseReadReply(protocol* reply, DeviceData* record);
    static std::uint8_t CheckByte(const std::uint8_t* bytes, unsigned count);
    // Sends one request frame synchronously and stores the reply (or null);
    // answers 1 when a reply came, else 0.
    int Transact(const std::uint8_t* frame, unsigned length, protocol** reply, IThreadAffair* unit,
                 const std::uint8_t* expectedHead, const std::uint8_t* expectedTail);
    // Byte-frame requests: each builds its frame and sends it through
    // Transact, storing the reply (caller owns it) or null. The write builders
    // take their values from `items`, a tokenizer over the script section
    // (name first); the others use it only to refuse a null tokenizer, which
    // sends nothing and stores null, as does a section whose values cannot be
    // framed.
    using ByteFrameRequest = void (DataModel::*)(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void SendHandshake1(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void SendHandshake2(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void SendHandshake3(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void RequestBaseInfo(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void RequestChannelList(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void RequestCurrentChannel(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void RequestPersonality(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void RequestPower(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void RequestNetwork(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void RequestCallSign(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WritePersonality(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WriteChannelList(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WriteCurrentChannel(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WriteBaseInfo(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WritePower(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WriteCallSign(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WriteNetwork(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void WriteCalibration(IThreadAffair* unit, TextTokenizer* items, protocol** reply);
    void SendSave(IThreadAffair* unit, TextTokenizer* items, protocol** reply);

    // --- 4720K text replies (device/text4720k/) -----------------------------
    // Sends one command line; stores the reply frame (caller owns it) or 0.
    void SendTextCommand(const char* line, const char* expected, const char* tail, std::intptr_t* result);
    int ParseTextReply(const unsigned char* text, unsigned length, DeviceData* record);
    // The exchange ~DataModel runs for edition 9: open the link when none is
    // open, then leave the terminal's configuration mode, waiting at most
    // lockWaitMs for lock 1. A link that is held but no longer alive (one the
    // shutdown closed and could not take back) carries no command: the step
    // is left, logged. Opening and closing the link wait for lock 2 as the
    // controller's connect and disconnect do (bounded once the shutdown began).
    void QuitConfigModeAtShutdown(std::uint32_t lockWaitMs);
    // How long the exchange at the end waits for lock 1 (on the protocols'
    // time scale, which tests shrink).
    static constexpr std::uint32_t kShutdownLockWaitMs = 5000;

private:
    IController** controllerSlot_;
    CommandCut cut_;
    int edition_ = -1;
    CLanguage* language_ = nullptr;
};
