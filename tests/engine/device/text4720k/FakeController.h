#pragma once
// A controller that records the text requests it is given and answers each
// from a queue of scripted replies (no reply when the queue is empty or the
// scripted reply is nothing).
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/controller/IController.h"
#include "core/serial/SerialTypes.h"
#include "core/serial/DeviceUnit.h"
#include "core/serial/Protocol.h"
#include "core/serial/ProtocolManagerService.h"
#include "device/recognise/UserProtocolManagerService.h"

class FakeTextController : public IController {
public:
    struct Sent {
        std::string line;
        _serialagreementcluster attributes;
    };

    std::vector<Sent> sent;
    std::deque<std::optional<std::string>> replies;
    // Once the queue is empty, the reply to a line, as a terminal gives it
    // each time it is asked.
    std::map<std::string, std::string> answers;
    std::vector<std::string> calls;  // "lock 1", "unlock 1", "disconnect"
    int connected = 1;

    protocol* Send(protocol* request, IThreadAffair*) override
    {
        sent.push_back({std::string(reinterpret_cast<const char*>(request->getData()),
                                    static_cast<std::size_t>(request->getLength())),
                        *request->GetAttribute()});
        protocol* reply = Answer(request);
        // The record a link hands back: a clean line, answered at once.
        ExchangeRecord record;
        record.linkAlive = connected != 0;
        record.answered = reply != nullptr;
        record.handedOver = record.lastByteOut = record.answerBegan = record.answerEnded =
            ExchangeRecord::Clock::now();
        request->SetExchangeRecord(record);
        if (reply) reply->SetExchangeRecord(record);
        return reply;
    }
    bool Lock(int id, int) override
    {
        calls.push_back("lock " + std::to_string(id));
        return true;
    }
    bool Unlock(int id) override
    {
        calls.push_back("unlock " + std::to_string(id));
        return true;
    }
    int IsConnected() override { return connected; }
    int Disconnect(_DeviceUnit*, IThreadAffair*) override
    {
        calls.push_back("disconnect");
        connected = 0;
        return 0;
    }
    // Like the controller, takes the factory of the settings it is given.
    int Connect(_DeviceUnit* unit, IThreadAffair*) override
    {
        bool text = false;
        if (unit) {
            text = dynamic_cast<PlacementnewConstructor<User4720KProtocolManagerService, ProtocolManagerService>*>(
                       unit->factory) != nullptr;
            delete unit->factory;
            unit->factory = nullptr;
        }
        calls.push_back(text ? "connect text" : "connect");
        connected = 1;
        return 1;
    }

    int Execute(char**, IThreadAffair*, bool) override { return 0; }
    int ToggleConnection(_DeviceUnit**, IThreadAffair*, bool) override { return 0; }
    void PostBroadcast(CBRCAST*) override {}
    void SendBroadcast(BroadcastType, BroadcastValue) override {}
    // The query answers whether the link is open and alive, as a link does.
    bool ClientControl(int what, int) override { return what == kLinkControlQuery && connected; }
    QuietRecord ClientAwaitQuiet(const QuietWait&) override { return {connected != 0, false}; }
    void GetDeviceUnit(_DeviceUnit*) override {}
    void RegisterBroadcast(CallBackViewer*, unsigned) override {}
    void UnRegisterBroadcast(CallBackViewer*, unsigned) override {}

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const Sent& s : sent) lines.push_back(s.line);
        return lines;
    }

private:
    protocol* Answer(protocol* request)
    {
        if (replies.empty()) {
            const auto it = answers.find(sent.back().line);
            if (it == answers.end()) return nullptr;
            return new protocol(reinterpret_cast<const unsigned char*>(it->second.data()), 0,
                                static_cast<int>(it->second.size()), request->GetAttribute());
        }
        std::optional<std::string> reply = replies.front();
        replies.pop_front();
        if (!reply) return nullptr;
        return new protocol(reinterpret_cast<const unsigned char*>(reply->data()), 0,
                            static_cast<int>(reply->size()), request->GetAttribute());
    }
};
