#pragma once
// What the parameter-page tests give the pages instead of the real services:
// a controller that records what the pages queue and run, a data model whose
// decoding answer and effect each test chooses, and a fixture that hosts a
// page in a shown window with the device record restored afterwards.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include "core/affair/IThreadAffair.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/IDatamodel.h"
#include "core/serial/Protocol.h"
#include "device/record/DeviceData.h"
#include "gui/mfc/WindowTestSupport.h"
#include "support/TempHome.h"

namespace pagetest {

// A queued event as a page posted it.
struct PostedEvent {
    unsigned type = 0;
    int code = 0;          // the first four payload bytes as a number
    std::string payload;   // the payload bytes
};

class RecordingController : public FakeController {
public:
    ~RecordingController() override
    {
        for (IThreadAffair* u : units) delete u;
    }
    void PostBroadcast(CBRCAST* record) override
    {
        std::lock_guard<std::mutex> g(mutex);
        PostedEvent e;
        e.type = record->GetType();
        e.code = record->GetCode();
        e.payload.assign(reinterpret_cast<const char*>(record->GetPayload()), static_cast<std::size_t>(record->GetPayloadLength()));
        posted.push_back(e);
        FreeBroadcast(record);
    }
    // Asynchronous runs are recorded; the test then plays the unit's thread
    // (Deliver, Finish) and the unit stays with the controller.
    int Execute(char** script, IThreadAffair* unit, bool synchronous) override
    {
        scripts.push_back(script && *script ? *script : "");
        if (executeAnswer != 0 && unit && !synchronous) units.push_back(unit);
        return executeAnswer;
    }
    int IsConnected() override { return connected; }

    std::vector<PostedEvent> Posted(unsigned type)
    {
        std::lock_guard<std::mutex> g(mutex);
        std::vector<PostedEvent> out;
        for (const PostedEvent& e : posted) {
            if (e.type == type) out.push_back(e);
        }
        return out;
    }

    std::vector<PostedEvent> posted;
    std::vector<std::string> scripts;
    std::vector<IThreadAffair*> units;
    int executeAnswer = 1;
    int connected = 0;
};

class ScriptedDataModel : public IDatamodel {
public:
    int LoadResources() override { return 0; }
    void OnConnected() override {}
    void OnClosing() override {}
    void OnClosed() override {}
    std::intptr_t ExecuteCommand(IThreadAffair*, const char*, unsigned, const char*) override { return -1; }
    int ParseReply(protocol* reply, DeviceData* record, int kind) override
    {
        Call c;
        c.bytes.assign(reinterpret_cast<const char*>(reply->getData()), static_cast<std::size_t>(reply->getLength()));
        c.intoRecord = record != nullptr;
        c.kind = kind;
        calls.push_back(c);
        if (record && decode) decode(*record);
        return answer;
    }

    struct Call {
        std::string bytes;
        bool intoRecord = false;
        int kind = 0;
    };
    std::vector<Call> calls;
    int answer = 1;
    std::function<void(DeviceData&)> decode;
};

// Status keys turn into their own text, so a shown line names its key.
inline void AddStatusKeys(FakeLanguage& language, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) language.texts[k] = QString::fromLatin1(k);
}

class PageTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        savedRecord_ = g_DeviceData;
        WindowServices& s = GetWindowServices();
        s.controller = &recorder;
        s.model = &model;
        ASSERT_TRUE(host.Create(9001, nullptr));
        host.GetWidget()->resize(800, 600);
        host.GetWidget()->show();
        AfxSetMainWnd(&host);
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        host.DestroyWindow();
        FlushDeferredDeletes();
        g_DeviceData = savedRecord_;
    }

    // Sends an event the way the controller delivers it and lets the page
    // handle what it posted to itself.
    void Deliver(unsigned type, BroadcastValue value)
    {
        recorder.SendBroadcast(type, value);
        ProcessPostedMessages();
    }
    void DeliverCode(unsigned type, int code)
    {
        CBRCAST record(type, code);
        Deliver(type, reinterpret_cast<BroadcastValue>(&record));
    }
    void DeliverText(unsigned type, const std::string& text)
    {
        CBRCAST record(type, text.data(), static_cast<int>(text.size()));
        Deliver(type, reinterpret_cast<BroadcastValue>(&record));
    }
    void DeliverFrame(unsigned type, const std::string& bytes)
    {
        protocol frame(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()), nullptr);
        Deliver(type, reinterpret_cast<BroadcastValue>(&frame));
    }

    // The lines of the shared status window (empty when none is open).
    static QStringList StatusLines()
    {
        auto all = CUIMessage::RegisteredWindows();
        if (all.empty()) return {};
        return all[0]->Text().GetText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Types a text key by key; characters the key simulation cannot make
    // (non-ASCII) are inserted as an input method would.
    static void TypeText(QLineEdit* edit, const QString& text)
    {
        for (QChar ch : text) {
            if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) QTest::keyClicks(edit, QString(ch));
            else edit->insert(QString(ch));
        }
    }

    static void LoseFocus(QWidget* w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }

    TempHome home;
    RecordingController recorder;
    ScriptedDataModel model;
    CUIBaseClassDialog host{9001};

private:
    DeviceData savedRecord_;
};

}  // namespace pagetest
