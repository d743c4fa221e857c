#pragma once
// The data model's interface, as the controller and the pages reach it.
#include <cstdint>

class IThreadAffair;
class protocol;
struct DeviceData;

class IDatamodel {
public:
    virtual ~IDatamodel() = default;
    // Reads the installed resource package; the answer is not used.
    virtual int LoadResources() = 0;
    // Hooks around the link's life.
    virtual void OnConnected() = 0;
    virtual void OnClosing() = 0;
    virtual void OnClosed() = 0;
    // Runs a named command of the command table with the script `text`.
    // Answers the handler's result (pointer-sized: some results carry the
    // address of a package description or a text), or -1 when no row has the
    // name.
    virtual std::intptr_t ExecuteCommand(IThreadAffair* unit, const char* text, unsigned length, const char* name) = 0;
    // Decodes a reply into the record: kind 1 byte frame, kind 2 text reply.
    virtual int ParseReply(protocol* reply, DeviceData* record, int kind) = 0;
};
