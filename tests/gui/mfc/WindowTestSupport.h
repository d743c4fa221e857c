/*
 * Shared support for the window tests. SetUp copies the process-wide window services before
 * pointing them at this fixture's fakes, and registers the dialog templates the tests open.
 * TearDown restores that copy only after message windows are closed, the main window is cleared
 * and deferred deletions have run, so no window outlives the fakes it reaches through the
 * services. WaitFor and FlushDeferredDeletes drive the Qt event loop from the test thread, and
 * PortsListed builds a port lister callback from a fixed string.
 */
#pragma once
// Fakes and helpers shared by the window tests: a controller that records
// viewer registrations, a language made of a key table, and a fixture that
// hands both (and a message-window service) to the windows.
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <gtest/gtest.h>

#include "Application/mfc/core/UIMessage.h"
#include "Application/mfc/core/UiHelpers.h"
#include "Application/mfc/core/WindowServices.h"
#include "Application/mfc/core/stand-in/DialogTemplate.h"
#include "Application/mfc/core/stand-in/Window.h"
#include "core/controller/IController.h"
#include "store/message/PrintMessage.h"

class FakeController : public IController {
public:
    int Execute(char**, IThreadAffair*, bool) override { return 0; }
    int ToggleConnection(_DeviceUnit**, IThreadAffair*, bool) override { return 0; }
    protocol* Send(protocol*, IThreadAffair*) override { return nullptr; }
    void PostBroadcast(CBRCAST*) override {}
    void SendBroadcast(BroadcastType type, BroadcastValue value) override
    {
        // The viewer set is copied under the lock and the viewers are called without it. A viewer
        // that registers or unregisters from inside OnBroadcast would otherwise lock the same
        // non-recursive mutex again, or change the set while it is being iterated.
        std::set<CallBackViewer*> copy;
        {
            std::lock_guard<std::mutex> g(mutex);
            copy = viewers;
        }
        for (CallBackViewer* v : copy) v->OnBroadcast(type, value);
    }
    bool Lock(int, int) override { return true; }
    bool Unlock(int) override { return true; }
    bool ClientControl(int, int) override { return false; }
    int IsConnected() override { return 0; }
    void GetDeviceUnit(_DeviceUnit*) override {}
    void RegisterBroadcast(CallBackViewer* viewer, unsigned mask) override
    {
        std::lock_guard<std::mutex> g(mutex);
        viewers.insert(viewer);
        // Only the mask of the most recent registration is kept; each call overwrites the one
        // before.
        lastMask = mask;
    }
    void UnRegisterBroadcast(CallBackViewer* viewer, unsigned) override
    {
        std::lock_guard<std::mutex> g(mutex);
        viewers.erase(viewer);
    }
    int Connect(_DeviceUnit*, IThreadAffair*) override { return 0; }
    int Disconnect(_DeviceUnit*, IThreadAffair*) override { return 0; }

    bool IsRegistered(CallBackViewer* v)
    {
        std::lock_guard<std::mutex> g(mutex);
        return viewers.count(v) != 0;
    }

    std::mutex mutex;
    std::set<CallBackViewer*> viewers;
    unsigned lastMask = 0;
};

class FakeLanguage : public IWindowLanguage {
public:
    bool Translate(const char* key, QString& out) override
    {
        auto it = texts.find(key);
        // An unknown key answers false and leaves out as it was.
        if (it == texts.end()) return false;
        out = it->second;
        return true;
    }
    std::string CurrentName() override { return name; }

    std::map<std::string, QString> texts;
    std::string name = "English";
};

// A generous deadline for whatever a window test waits for: only a failing
// test ever reaches it.
inline constexpr int kWindowWaitMs = 30000;

// Runs the event loop until cond holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& cond, int deadlineMs = kWindowWaitMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the deadline, so a condition that already holds returns true
    // even with a zero deadline. Each pass lets the loop run for up to 10 ms.
    while (!cond()) {
        if (t.elapsed() > deadlineMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Deletes widgets whose deletion was deferred.
inline void FlushDeferredDeletes()
{
    // Sending the DeferredDelete events runs pending deleteLater requests; the processEvents call
    // after it handles whatever those deletions posted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// A port list of these names ("name:" each).
inline SerialPortLister PortsListed(std::u16string list)
{
    return [list](char16_t* out, int size) {
        // The list and its terminating null must both fit. A list of 9 characters needs a size of
        // at least 10; with a size of 9 the lister answers 0 and writes nothing.
        if (static_cast<int>(list.size()) >= size) return 0;
        std::copy(list.begin(), list.end(), out);
        out[list.size()] = u'\0';
        return 1;
    };
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitWindowDispatcher();
        InstallMessageWindowFactory();
        language.texts = {{"00000012.0003", QStringLiteral("OK")},
                          {"00000012.0005", QStringLiteral("Done %d, failed %d")},
                          {"key.read", QStringLiteral("Reading")},
                          {"key.read.ok", QStringLiteral("Read succeeded")},
                          {"key.write", QStringLiteral("Writing")},
                          {"key.write.failed", QStringLiteral("Write failed")}};
        WindowServices& s = GetWindowServices();
        // The copy is taken before any field is replaced, so TearDown puts back exactly what was
        // installed before this test.
        saved_ = s;
        s.controller = &controller;
        s.language = &language;
        s.messages = &messages;
        // Template 9001 is a popup with edit 9011 and a default button 9012 labelled Apply;
        // template 9002 is a child page holding only static 9021.
        ASSERT_TRUE(RegisterDialogTemplate(QStringLiteral(
            "dialog 9001 popup 200 100 - \"Test window\"\n"
            "control 9011 edit 10 10 100 14 - \"\"\n"
            "control 9012 button 120 10 50 14 default \"Apply\"\n")));
        ASSERT_TRUE(RegisterDialogTemplate(QStringLiteral(
            "dialog 9002 child 150 80 - \"Page\"\n"
            "control 9021 static 10 10 100 10 - \"Caption\"\n")));
    }

    void TearDown() override
    {
        // Message windows are closed while the fake services are still installed, so anything they
        // reach while closing still finds the fixture's fakes.
        CUIMessage::CloseOwnerWindows(nullptr);
        AfxSetMainWnd(nullptr);
        FlushDeferredDeletes();
        GetWindowServices() = saved_;
    }

    FakeController controller;
    FakeLanguage language;
    PrintMessage messages{nullptr};

private:
    WindowServices saved_;
};
