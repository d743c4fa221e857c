#pragma once
// What the parameter-page tests share: a controller that keeps the events the
// pages post, a message-window service that records status lines, a data
// model that decodes replies with the device layer's own decoders, and a
// fixture that hands them to the windows and gives every test a fresh device
// record.
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>

#include "core/controller/CBRCAST.h"
#include "core/controller/IDatamodel.h"
#include "core/serial/Protocol.h"
#include "device/byteframe/ByteFrame.h"
#include "device/record/DeviceData.h"
#include "device/text4720k/TextReply.h"
#include "gui/mfc/WindowTestSupport.h"
#include "store/message/PrintMessage.h"
#include "tools/simradio/lib/ByteFrames.h"

namespace pagefixtures {

// Keeps (type, payload) of every posted event and frees the record, as the
// broadcast worker would after delivery.
class PostingController : public FakeController {
public:
    struct Posted {
        unsigned type;
        std::string payload;
        int code() const
        {
            int c = 0;
            if (payload.size() >= sizeof c) std::memcpy(&c, payload.data(), sizeof c);
            return c;
        }
    };
    void PostBroadcast(CBRCAST* record) override
    {
        if (!record) return;
        std::lock_guard<std::mutex> g(mutex);
        posted.push_back({record->GetType(), std::string(reinterpret_cast<const char*>(record->GetPayload()),
                                                         static_cast<std::size_t>(record->GetPayloadLength()))});
        FreeBroadcast(record);
    }
    std::vector<Posted> Snapshot()
    {
        std::lock_guard<std::mutex> g(mutex);
        return posted;
    }
    std::vector<Posted> posted;
};

// Decodes with the device layer's decoders: kind 1 byte frames, kind 2 the
// terminal's text answers.
class DecodingModel : public IDatamodel {
public:
    int LoadResources() override { return 0; }
    void OnConnected() override {}
    void OnClosing() override {}
    void OnClosed() override {}
    std::intptr_t ExecuteCommand(IThreadAffair*, const char*, unsigned, const char*) override { return -1; }
    int ParseReply(protocol* reply, DeviceData* record, int kind) override
    {
        if (!reply) return 0;
        const auto* data = reply->getData();
        const auto length = static_cast<std::size_t>(reply->getLength());
        if (kind == 1) return byteproto::ParseByteFrameReply(data, length, record);
        if (kind == 2) return text4720k::ParseTextAnswers(data, static_cast<unsigned>(length), record);
        return 0;
    }
};

// Status lines as (key, line, level).
using StatusLine = std::tuple<std::string, int, int>;

class StatusRecorder : public IMessage {
public:
    int Show(const char* key, int lineNumber, int state) override
    {
        lines.emplace_back(key ? key : "", lineNumber, state);
        return 0;
    }
    std::vector<StatusLine> lines;
};

inline StatusRecorder& Statuses()
{
    static StatusRecorder recorder;
    return recorder;
}

inline IMessage* RecordingFactory(CWnd*, const char*, int) { return &Statuses(); }

// A read reply frame holding the given items.
inline protocol ReplyFrame(const Bytes& items)
{
    const Bytes bytes = simframe::ReadReply(items);
    return protocol(bytes.data(), 0, static_cast<int>(bytes.size()), nullptr);
}

inline protocol FrameOf(const Bytes& bytes) { return protocol(bytes.data(), 0, static_cast<int>(bytes.size()), nullptr); }

class PageTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        savedRecord_ = g_DeviceData;
        g_DeviceData = DeviceData();
        GetWindowServices().controller = &posting;
        savedModel_ = GetWindowServices().model;
        GetWindowServices().model = &decoder;
        savedFactory_ = RegisterMessageWindowFactory(&RecordingFactory);
        Statuses().lines.clear();
    }
    void TearDown() override
    {
        RegisterMessageWindowFactory(savedFactory_);
        GetWindowServices().model = savedModel_;
        g_DeviceData = savedRecord_;
        WindowTest::TearDown();
    }

    // Runs what the pages posted to themselves.
    static void Deliver()
    {
        ProcessPostedMessages();
        QApplication::processEvents();
    }

    // Sends an event to a page as a sender thread would, then delivers it.
    static void Broadcast(CallBackViewer& page, BroadcastType type, BroadcastValue value)
    {
        page.OnBroadcast(type, value);
        Deliver();
    }
    // The collection request (or any event with a code), as a queued record.
    static void BroadcastCode(CallBackViewer& page, BroadcastType type, int code)
    {
        CBRCAST record(type, code);
        Broadcast(page, type, reinterpret_cast<BroadcastValue>(&record));
    }
    static void BroadcastFrame(CallBackViewer& page, BroadcastType type, protocol* frame)
    {
        Broadcast(page, type, reinterpret_cast<BroadcastValue>(frame));
    }

    PostingController posting;
    DecodingModel decoder;

private:
    DeviceData savedRecord_;
    IDatamodel* savedModel_ = nullptr;
    MessageWindowFactory savedFactory_ = nullptr;
};

} // namespace pagefixtures
