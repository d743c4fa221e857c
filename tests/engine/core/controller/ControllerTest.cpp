// The controller against a fake radio link and a fake data model: command
// scripts, the link's life and its events, frames the radio sends by itself,
// the numbered locks and the teardown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/affair/CCommitAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "core/controller/BroadcastQueue.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/ProccessController.h"
#include "core/serial/Text.h"
#include "engine/core/controller/ControllerTestSupport.h"

using namespace bustest;

namespace {

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DropQueuedBroadcasts();
        controller = std::make_unique<ProccessController>(&model);
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitForUnitsOfWork(20000)) << "a unit of work did not end";
        controller.reset();
    }

    int Run(const std::string& script)
    {
        std::vector<char> text(script.begin(), script.end());
        text.push_back('\0');
        char* p = text.data();
        return controller->Execute(&p, nullptr, true);
    }

    // Connects asynchronously with a unit of work, as the connect dialog does.
    void ConnectWithUnit(const char16_t* port, std::uint32_t baud)
    {
        _DeviceUnit* settings = NewLinkSettings(port, baud);
        ASSERT_EQ(controller->ToggleConnection(&settings, new CCommitAffair<_DeviceUnit>(nullptr, 1), false), 1);
    }
    void DisconnectWithUnit()
    {
        _DeviceUnit* settings = NewLinkSettings(u"", 0);
        ASSERT_EQ(controller->ToggleConnection(&settings, new CCommitAffair<_DeviceUnit>(nullptr, 1), false), 1);
    }

    FakeLinks links;
    FakeDatamodel model;
    std::unique_ptr<ProccessController> controller;
};

using Controller = ControllerTest;
using ControllerConcurrency = ControllerTest;

// Link-state values (event 1) among a viewer's events.
std::vector<std::intptr_t> LinkStates(RecordingViewer& viewer)
{
    std::vector<std::intptr_t> states;
    for (const Event& e : viewer.Events())
        if (e.type == 1) states.push_back(SignedValue(e.value));
    return states;
}

// Waits on the count itself: one event arriving between a look at the
// states and a wait for the next event would leave the wait for one more.
bool WaitForLinkStates(RecordingViewer& viewer, std::size_t n) { return viewer.WaitForCount(1, n); }

// A recogniser factory that counts its ends.
class CountedFactory : public PlacementnewConstructorBase {
public:
    explicit CountedFactory(std::atomic<int>& ends) : ends_(ends) {}
    ~CountedFactory() override { ends_.fetch_add(1); }
    ProtocolManagerService* Create(const ProtocolManagerService*) override { return nullptr; }

private:
    std::atomic<int>& ends_;
};

} // namespace

TEST_F(Controller, ExecuteAnswersByWhatTheCommandAnswered)
{
    model.commands["OnReadAll"] = [](IThreadAffair*, const char*) -> std::intptr_t { return 0; };
    model.commands["OnWriteAll"] = [](IThreadAffair*, const char*) -> std::intptr_t { return -1; };
    struct Case {
        std::string script;
        int answer;
        std::string name;
    };
    const Case cases[] = {
        {"OnReadAll\x04\x04" "5\x04\x04" "6", 1, "OnReadAll"},
        {"OnReadAll", 1, "OnReadAll"},                         // no items
        {"OnWriteAll\x04\x04" "x", 0, "OnWriteAll"},          // the command failed
        {"OnDoesNotExist\x04\x04" "1", 0, "OnDoesNotExist"},  // not in the table
        {"onreadall", 0, "onreadall"},
        {"OnRead\x04" "All", 0, "OnRead\x04" "All"},          // one 04 byte does not split
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.script), c.answer) << c.script;
        EXPECT_EQ(model.Names().back(), c.name) << c.script;
    }
}

TEST_F(ControllerConcurrency, AsynchronousScriptRunsOnItsUnitAndReportsToEveryViewer)
{
    RecordingViewer viewer;
    Registration reg(*controller, viewer);
    std::thread::id ranOn;
    std::string got;
    model.commands["OnReadAll"] = [&](IThreadAffair* unit, const char* text) -> std::intptr_t {
        ranOn = std::this_thread::get_id();
        got = text;
        unit->Finish(1);
        return 0;
    };
    char script[] = "OnReadAll\x04\x04" "5";
    char* p = script;
    EXPECT_EQ(controller->Execute(&p, new CCommitAffair<char>(nullptr, 4), false), 1);
    std::memset(script, 0, sizeof script);  // the unit works on its own copy
    BroadcastValue value = 0;
    ASSERT_TRUE(viewer.WaitForType(4, &value));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(got, "OnReadAll\x04\x04" "5");
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(ControllerConcurrency, ConnectAndDisconnectReportTheLinkStatesInOrder)
{
    RecordingViewer viewer;
    Registration reg(*controller, viewer);

    ConnectWithUnit(u"/dev/ttyUSB7", 9600);
    ASSERT_TRUE(WaitForLinkStates(viewer, 1));
    EXPECT_EQ(controller->IsConnected(), 1);
    {
        std::lock_guard<std::mutex> g(links.state->mutex);
        EXPECT_EQ(links.state->lastOpened.kind, 1u);  // kind 0 is opened as 1
        EXPECT_EQ(links.state->lastOpened.baudRate, 9600u);
        EXPECT_TRUE(links.state->openedWithFactory);  // the byte-frame recogniser by default
        EXPECT_NE(links.state->handler, nullptr);
    }

    DisconnectWithUnit();
    ASSERT_TRUE(WaitForLinkStates(viewer, 3));
    EXPECT_EQ(LinkStates(viewer), (std::vector<std::intptr_t>{1, 2, 0}));
    EXPECT_EQ(model.Hooks(), (std::vector<std::string>{"connected", "closing", "closed"}));
    EXPECT_EQ(controller->IsConnected(), 0);

    // The last settings stay, with the link kind back at 0.
    _DeviceUnit current;
    controller->GetDeviceUnit(&current);
    EXPECT_EQ(current.kind, 0u);
    EXPECT_EQ(current.baudRate, 9600u);
    EXPECT_EQ(std::u16string(current.portName), u"/dev/ttyUSB7");
    // The connect's unit ran the data-process worker until the disconnect.
    EXPECT_TRUE(WaitForUnitsOfWork(20000));
}

TEST_F(ControllerConcurrency, FailedOpenReportsMinusOneAndKeepsTheOldSettings)
{
    RecordingViewer viewer;
    Registration reg(*controller, viewer);
    links.state->openResult = 0;
    ConnectWithUnit(u"/dev/ttyUSB9", 19200);
    ASSERT_TRUE(WaitForLinkStates(viewer, 1));
    EXPECT_EQ(LinkStates(viewer), (std::vector<std::intptr_t>{-1}));
    EXPECT_EQ(controller->IsConnected(), 0);
    _DeviceUnit current;
    controller->GetDeviceUnit(&current);
    EXPECT_EQ(std::u16string(current.portName), u"COM");
    EXPECT_EQ(current.baudRate, 115200u);
}

TEST_F(ControllerConcurrency, FramesTheRadioSendsRunOnTheConnectsThreadAndTheWorkerRestarts)
{
    RecordingViewer viewer;
    std::vector<std::string> payloads;
    viewer.action = [&](BroadcastType type, BroadcastValue value) {
        if (type == kUnaskedFrameSignal) {
            auto* frame = reinterpret_cast<protocol*>(value);  // read during the call
            payloads.emplace_back(reinterpret_cast<const char*>(frame->getData()),
                                  static_cast<std::size_t>(frame->getLength()));
        }
    };
    Registration reg(*controller, viewer);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = viewer.Events().size();
        ConnectWithUnit(u"/dev/ttyUSB0", 115200);
        ASSERT_TRUE(WaitForLinkStates(viewer, 3 * round + 1));
        const std::thread::id connectThread = viewer.Events().back().thread;

        links.state->Report(NewFrame("no signal", 0));  // freed without an event
        links.state->Report(NewFrame("first", kUnaskedFrameSignal));
        links.state->Report(NewFrame("second", kUnaskedFrameSignal));
        ASSERT_TRUE(viewer.WaitFor(before + 3));
        std::vector<Event> events = viewer.Events();
        EXPECT_EQ(events[before + 1].type, kUnaskedFrameSignal);
        EXPECT_EQ(events[before + 1].thread, connectThread);
        EXPECT_EQ(events[before + 2].type, kUnaskedFrameSignal);

        DisconnectWithUnit();
        ASSERT_TRUE(WaitForLinkStates(viewer, 3 * round + 3));
        ASSERT_TRUE(WaitForUnitsOfWork(20000));
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{"first", "second", "first", "second"}));
}

TEST_F(ControllerConcurrency, ConnectWithoutAUnitUsesTheCurrentSettingsAndStartsTheWorker)
{
    RecordingViewer viewer;
    Registration reg(*controller, viewer);
    EXPECT_EQ(controller->Connect(nullptr, nullptr), 1);
    EXPECT_EQ(controller->Connect(nullptr, nullptr), 1);  // already connected: nothing happens
    {
        std::lock_guard<std::mutex> g(links.state->mutex);
        EXPECT_EQ(links.state->opens, 1);
        EXPECT_EQ(links.state->lastOpened.kind, 1u);
        EXPECT_EQ(std::u16string(links.state->lastOpened.portName), u"COM");
    }
    links.state->Report(NewFrame("late", kUnaskedFrameSignal));
    ASSERT_TRUE(viewer.WaitForType(kUnaskedFrameSignal));
    EXPECT_NE(viewer.Events().back().thread, std::this_thread::get_id());

    EXPECT_EQ(controller->Disconnect(nullptr, nullptr), 0);
    EXPECT_EQ(controller->Disconnect(nullptr, nullptr), 1);  // not connected: nothing happens
    EXPECT_TRUE(LinkStates(viewer).empty());                 // no unit of work: nothing reported
}

TEST_F(ControllerConcurrency, SendGoesThroughTheLinkOnlyWhileConnected)
{
    protocol request(reinterpret_cast<const unsigned char*>("\x02" "ab\x03"), 0, 4, nullptr);
    EXPECT_EQ(controller->Send(&request, nullptr), nullptr);
    ASSERT_EQ(controller->Connect(nullptr, nullptr), 1);
    std::unique_ptr<protocol> reply(controller->Send(&request, nullptr));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->getLength(), 4);
    controller->Disconnect(nullptr, nullptr);
    EXPECT_EQ(controller->Send(&request, nullptr), nullptr);
}

TEST_F(ControllerConcurrency, CommandLockIsHeldAcrossThreads)
{
    EXPECT_FALSE(controller->Lock(3, 0));
    EXPECT_FALSE(controller->Unlock(3));
    ASSERT_TRUE(controller->Lock(1, -1));
    EXPECT_FALSE(controller->Lock(1, 0));
    EXPECT_TRUE(controller->Lock(2, 0));  // the link lock is another lock
    controller->Unlock(2);
    Gate acquired;
    std::thread waiter([&] {
        if (controller->Lock(1, -1)) acquired.Open();
    });
    std::thread([&] { controller->Unlock(1); }).join();
    EXPECT_TRUE(acquired.Wait());
    waiter.join();
    controller->Unlock(1);
}

TEST_F(ControllerConcurrency, PostedRecordIsDeliveredAsItsAddress)
{
    RecordingViewer viewer;
    int code = 0;
    viewer.action = [&](BroadcastType type, BroadcastValue value) {
        if (type == 19) code = reinterpret_cast<CBRCAST*>(value)->GetCode();
    };
    Registration reg(*controller, viewer);
    controller->PostBroadcast(new CBRCAST(19, 5));
    ASSERT_TRUE(viewer.WaitForType(19));
    EXPECT_EQ(code, 5);
}

TEST_F(ControllerConcurrency, TeardownWhileConnectedEndsTheConnectsUnit)
{
    RecordingViewer viewer;
    Registration reg(*controller, viewer);
    ConnectWithUnit(u"/dev/ttyUSB1", 57600);
    ASSERT_TRUE(WaitForLinkStates(viewer, 1));
    EXPECT_GE(RunningUnitsOfWork(), 1);  // the connect's unit runs the data-process worker
    controller->Shutdown();
    EXPECT_TRUE(WaitForUnitsOfWork(20000));
    std::lock_guard<std::mutex> g(links.state->mutex);
    EXPECT_FALSE(links.state->open);
}

TEST_F(ControllerConcurrency, TeardownHandsOnQueuedFramesBeforeItForgetsTheViewers)
{
    RecordingViewer viewer;
    Gate inside, release;
    viewer.action = [&](BroadcastType type, BroadcastValue value) {
        auto* frame = reinterpret_cast<protocol*>(value);
        if (type == kUnaskedFrameSignal && frame->getLength() == 1 && frame->getData()[0] == 'A') {
            inside.Open();
            release.Wait();
        }
    };
    Registration reg(*controller, viewer);
    ASSERT_EQ(controller->Connect(nullptr, nullptr), 1);
    links.state->Report(NewFrame("A", kUnaskedFrameSignal));
    ASSERT_TRUE(inside.Wait());
    links.state->Report(NewFrame("B", kUnaskedFrameSignal));  // queued behind A

    std::thread teardown([&] { controller->Shutdown(); });
    {
        // The teardown has closed the link: from here on it only stops the
        // workers and then forgets the viewers.
        std::unique_lock<std::mutex> g(links.state->mutex);
        ASSERT_TRUE(links.state->changed.wait_for(g, kDeadline, [&] { return !links.state->open; }));
    }
    release.Open();
    teardown.join();
    EXPECT_EQ(viewer.Types(), (std::vector<BroadcastType>{kUnaskedFrameSignal, kUnaskedFrameSignal}));
}

TEST_F(ControllerConcurrency, DisconnectDropsEventsStillQueued)
{
    RecordingViewer viewer;
    Gate inside, release;
    HoldAt(viewer, 19, inside, release);
    Registration reg(*controller, viewer);
    ASSERT_EQ(controller->Connect(nullptr, nullptr), 1);
    controller->PostBroadcast(new CBRCAST(19, 1));
    ASSERT_TRUE(inside.Wait());
    controller->PostBroadcast(new CBRCAST(20, 2));  // waits behind the first; dropped and freed
    EXPECT_EQ(controller->Disconnect(nullptr, nullptr), 0);
    release.Open();
    controller->PostBroadcast(new CBRCAST(21, 3));  // posted after the disconnect: delivered
    ASSERT_TRUE(viewer.WaitForType(21));
    EXPECT_EQ(viewer.Types(), (std::vector<BroadcastType>{19, 21}));
}

// The link's hang-up notice closes the link it came from; a notice that comes
// late, when the link held now is alive, closes nothing.
TEST_F(ControllerConcurrency, HungUpLinkIsClosedAndEveryViewerHearsIt)
{
    struct Case {
        const char* name;
        bool lineDead;
    };
    for (const Case c : {Case{"the line hung up", true}, Case{"a late notice, the line is fine", false}}) {
        SCOPED_TRACE(c.name);
        RecordingViewer viewer;
        Registration reg(*controller, viewer);
        ConnectWithUnit(u"/dev/ttyUSB2", 115200);
        ASSERT_TRUE(WaitForLinkStates(viewer, 1));
        {
            std::lock_guard<std::mutex> g(links.state->mutex);
            links.state->alive = !c.lineDead;
        }
        links.state->Report(NewFrame("", kLinkLostSignal));
        // An unasked frame behind the notice shows it has been handled (when
        // the link stays open), or is dropped with the closed link.
        links.state->Report(NewFrame("A", kUnaskedFrameSignal));
        if (c.lineDead) {
            ASSERT_TRUE(WaitForLinkStates(viewer, 2));
            EXPECT_EQ(LinkStates(viewer), (std::vector<std::intptr_t>{1, 0}));
            EXPECT_EQ(controller->IsConnected(), 0);
            std::lock_guard<std::mutex> g(links.state->mutex);
            EXPECT_FALSE(links.state->open);
        } else {
            ASSERT_TRUE(viewer.WaitForType(kUnaskedFrameSignal));
            EXPECT_EQ(LinkStates(viewer), (std::vector<std::intptr_t>{1}));
            EXPECT_EQ(controller->IsConnected(), 1);
            DisconnectWithUnit();
            ASSERT_TRUE(WaitForLinkStates(viewer, 3));
        }
        // No viewer ever sees the notice itself; the connect's unit has ended.
        for (const Event& e : viewer.Events()) EXPECT_NE(e.type, kLinkLostSignal);
        EXPECT_TRUE(WaitForUnitsOfWork(20000));
        std::lock_guard<std::mutex> g(links.state->mutex);
        links.state->alive = true;
    }
}

// The line hangs up while a disconnect is under way: the disconnect holds
// lock 2 and stops the data-process worker, which has the notice in hand. The
// worker gives way, and the link is reported closed once.
TEST_F(ControllerConcurrency, HangUpDuringADisconnectEndsWithoutDeadlock)
{
    RecordingViewer viewer;
    Registration reg(*controller, viewer);
    ConnectWithUnit(u"/dev/ttyUSB2", 115200);
    ASSERT_TRUE(WaitForLinkStates(viewer, 1));
    model.onClosing = [&] {
        {
            std::lock_guard<std::mutex> g(links.state->mutex);
            links.state->alive = false;
        }
        links.state->Report(NewFrame("A", kUnaskedFrameSignal));
        links.state->Report(NewFrame("", kLinkLostSignal));
        // The worker has taken the frame in front of the notice.
        ASSERT_TRUE(viewer.WaitForType(kUnaskedFrameSignal));
    };
    ExpectEnds([&] {
        DisconnectWithUnit();
        ASSERT_TRUE(WaitForLinkStates(viewer, 3));
        EXPECT_TRUE(WaitForUnitsOfWork(20000));
    });
    EXPECT_EQ(LinkStates(viewer), (std::vector<std::intptr_t>{1, 2, 0}));
    EXPECT_EQ(controller->IsConnected(), 0);
}

// A receiver that does not return holds the data-process worker of a link
// opened through a unit of work. The disconnect waits for that worker only so
// long and closes the link anyway; the next connect, which would have to run
// the same worker's loop a second time, gives up without opening the port.
// Once the worker has ended, a connect runs it afresh.
TEST_F(ControllerConcurrency, WaitsForAWorkerThatDoesNotStopAreBounded)
{
    ScopedTimeScale scale(0.01);  // each wait for the worker: 50 ms
    LogCapture lines;
    RecordingViewer viewer;
    Gate inside, release;
    viewer.action = [&](BroadcastType type, BroadcastValue value) {
        auto* frame = reinterpret_cast<protocol*>(value);
        if (type == kUnaskedFrameSignal && frame->getLength() == 5 && std::memcmp(frame->getData(), "stuck", 5) == 0) {
            inside.Open();
            release.Wait();
        }
    };
    Registration reg(*controller, viewer);
    // Destroyed before the registration, which waits for the worker to leave.
    struct LetGo {
        Gate& gate;
        ~LetGo() { gate.Open(); }
    } letGo{release};

    ConnectWithUnit(u"/dev/ttyUSB4", 115200);
    ASSERT_TRUE(WaitForLinkStates(viewer, 1));
    links.state->Report(NewFrame("stuck", kUnaskedFrameSignal));
    ASSERT_TRUE(inside.Wait());

    DisconnectWithUnit();
    ASSERT_TRUE(WaitForLinkStates(viewer, 3));
    EXPECT_EQ(controller->IsConnected(), 0);
    ConnectWithUnit(u"/dev/ttyUSB4", 115200);
    ASSERT_TRUE(WaitForLinkStates(viewer, 4));
    EXPECT_EQ(LinkStates(viewer), (std::vector<std::intptr_t>{1, 2, 0, -1}));
    EXPECT_TRUE(lines.Has("ProccessController::Connect(the previous data-process worker still runs; not connected)"));
    {
        std::lock_guard<std::mutex> g(links.state->mutex);
        EXPECT_EQ(links.state->opens, 1);
    }

    // The worker leaves the receiver and ends, and with it the first
    // connect's unit.
    release.Open();
    ASSERT_TRUE(WaitForUnitsOfWork(20000));
    ConnectWithUnit(u"/dev/ttyUSB4", 115200);
    ASSERT_TRUE(WaitForLinkStates(viewer, 5));
    EXPECT_EQ(LinkStates(viewer).back(), 1);
    const std::size_t before = viewer.Events().size();
    links.state->Report(NewFrame("after", kUnaskedFrameSignal));
    ASSERT_TRUE(viewer.WaitFor(before + 1));
    EXPECT_EQ(viewer.Events()[before].type, kUnaskedFrameSignal);
    DisconnectWithUnit();
    ASSERT_TRUE(WaitForLinkStates(viewer, 7));
}

// The event worker is stuck in a receiver past the teardown's wait and is
// left running; it ends later. A teardown called again frees it as soon as it
// finds it ended, and by then its thread must have left every member of it
// (under ThreadSanitizer a worker still inside its ending shows as a race).
TEST_F(ControllerConcurrency, AnEventWorkerThatEndsAfterTheTeardownIsFreedOnlyOnceItsThreadLeftIt)
{
    RecordingViewer viewer;
    Gate inside, release;
    HoldAt(viewer, 19, inside, release);
    Registration reg(*controller, viewer);
    struct LetGo {
        Gate& gate;
        ~LetGo() { gate.Open(); }
    } letGo{release};
    controller->PostBroadcast(new CBRCAST(19, 1));
    ASSERT_TRUE(inside.Wait());

    controller->BeginShutdown(50);
    controller->Shutdown();
    ASSERT_TRUE(controller->HasAbandonedThreads());

    // Nothing but the teardown itself tells the test that the worker ended.
    release.Open();
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (controller->HasAbandonedThreads() && std::chrono::steady_clock::now() < deadline) {
        controller->Shutdown();
        std::this_thread::yield();
    }
    EXPECT_FALSE(controller->HasAbandonedThreads()) << "the ended worker was never freed";
}

// The settings' recogniser factory is the connect's to free, also when it
// opens nothing: the link is open already, or (once the shutdown has begun)
// lock 2 stays held past the shutdown's bound, which the connect does not
// wait out.
TEST_F(ControllerConcurrency, ConnectThatOpensNothingFreesTheFactoryItWasGiven)
{
    std::atomic<int> ends{0};
    _DeviceUnit settings;
    ASSERT_EQ(controller->Connect(nullptr, nullptr), 1);
    settings.factory = new CountedFactory(ends);
    EXPECT_EQ(controller->Connect(&settings, nullptr), 1);
    EXPECT_EQ(ends.load(), 1);
    EXPECT_EQ(settings.factory, nullptr);
    ASSERT_EQ(controller->Disconnect(nullptr, nullptr), 0);

    LogCapture lines;
    controller->BeginShutdown(50);
    ASSERT_TRUE(controller->Lock(2, -1));
    settings.factory = new CountedFactory(ends);
    ExpectEnds([&] { EXPECT_EQ(controller->Connect(&settings, nullptr), -1); });
    EXPECT_EQ(ends.load(), 2);
    EXPECT_TRUE(lines.Has("ProccessController::Connect(lock 2 still held; not connected)"));
    {
        std::lock_guard<std::mutex> g(links.state->mutex);
        EXPECT_EQ(links.state->opens, 1);
    }
    controller->Unlock(2);
}
