// The service manager: the order in which services are built and deleted, a
// shutdown in the middle of a radio exchange or with a lock held elsewhere
// (the 4720K edition's closing exchange included), the package versions
// given on the command line, and the restart.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/affair/CCommitAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "core/app/ServiceManager.h"
#include "core/controller/BroadcastQueue.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/ProccessController.h"
#include "core/serial/Log.h"
#include "core/serial/StoreFactory.h"
#include "device/link/DownupService.h"
#include "device/model/DataModel.h"
#include "engine/core/app/ServiceManagerSeam.h"
#include "engine/core/controller/ControllerSeam.h"
#include "engine/core/controller/ControllerTestSupport.h"
#include "engine/device/link/DownupServiceSeam.h"
#include "platform/Relaunch.h"
#include "support/TempHome.h"

using namespace bustest;

namespace {

// A program folder with the settings folder in it.
class SettingsHome : public TempHome {
public:
    SettingsHome() { std::filesystem::create_directories(path() / "configs-pelorn"); }

    // The value the settings file holds for a key, or nothing.
    std::optional<std::string> Read(const char* section, const char* key, const char* sectionPath)
    {
        IIOProxyService* store = GetRemoteLogSystemService(GetSettingsFilePath());
        if (!store) return std::nullopt;
        char out[256] = {};
        bool found = store->Read(section, key, out, sizeof out, "", sectionPath);
        StopRemoteLogSystemService(store);
        return found ? std::optional<std::string>(out) : std::nullopt;
    }
    bool Write(const char* section, const char* key, const char* value)
    {
        IIOProxyService* store = GetRemoteLogSystemService(GetSettingsFilePath());
        if (!store) return false;
        bool ok = store->Write(section, key, value, nullptr);
        StopRemoteLogSystemService(store);
        return ok;
    }
};

constexpr char kChinese[] = "vask:SdbVersion:Chinese";
constexpr char kEnglish[] = "vask:SdbVersion:English";

bool Record(ServiceManager& manager, const std::vector<std::u16string>& args)
{
    std::vector<const char16_t*> argv;
    for (const std::u16string& a : args) argv.push_back(a.c_str());
    return manager.RecordResourceVersions(argv.data(), static_cast<int>(argv.size()), "Wendax");
}

// Tokens that stand for services the tests do not build; never dereferenced.
char dataModelToken, languageToken, printToken;
DataModel* const kDataModel = reinterpret_cast<DataModel*>(&dataModelToken);
CLanguage* const kLanguage = reinterpret_cast<CLanguage*>(&languageToken);
PrintMessage* const kPrint = reinterpret_cast<PrintMessage*>(&printToken);

// Operations that build the real controller around a fake data model and
// note every step in `log`.
ServiceOps RecordingOps(FakeDatamodel& model, std::vector<std::string>& log)
{
    ServiceOps ops = DefaultServiceOps();
    ops.makeDataModel = [&log](IController** field) {
        log.push_back(field ? "make data model" : "make data model without field");
        return kDataModel;
    };
    ops.modelInterface = [&model](DataModel*) -> IDatamodel* { return &model; };
    ops.joinLanguage = [&log](DataModel*, CLanguage*) { log.push_back("join language"); };
    ops.deleteDataModel = [&log](DataModel*) {
        log.push_back("delete data model, units running: " + std::to_string(RunningUnitsOfWork()));
    };
    ops.makeController = [&log](IDatamodel* m) {
        log.push_back(m ? "make controller" : "make controller without model");
        return new ProccessController(m);
    };
    ops.deleteController = [&log](ProccessController* c) {
        log.push_back("delete controller");
        delete c;
    };
    ops.makeLanguage = [&log](IController* c) {
        log.push_back(c ? "make language" : "make language without controller");
        return kLanguage;
    };
    ops.loadLanguage = [&log](CLanguage*, const char* name, bool force) {
        log.push_back(std::string("load language ") + name + (force ? " (forced)" : ""));
        return 1;
    };
    ops.deleteLanguage = [&log](CLanguage*) { log.push_back("delete language"); };
    ops.makePrintMessage = [&log](CLanguage* l) {
        log.push_back(l ? "make print" : "make print without language");
        return kPrint;
    };
    ops.deletePrintMessage = [&log](PrintMessage*) { log.push_back("delete print"); };
    ops.launch = [&log](const std::string&, const std::vector<std::string>&, std::string&) {
        log.push_back("launch");
        return true;
    };
    return ops;
}

class FakeHost : public IMainWindowHost {
public:
    bool hasWindow = true;
    int closes = 0;
    bool HasWindow() override { return hasWindow; }
    void PostClose() override { ++closes; }
    int RunModal() override { return 1; }
};

} // namespace

TEST(ServiceManager, RecordsOnlyPlainVersionsOfTheTwoPackageArguments)
{
    struct Case {
        std::vector<std::u16string> args;
        bool answer;
        std::optional<std::string> chinese, english;
    };
    const Case cases[] = {
        {{u"pelorn", u"/lz=2.0.1"}, true, "2.0.1", std::nullopt},
        {{u"pelorn", u"/le=1.4_b-2"}, true, std::nullopt, "1.4_b-2"},
        {{u"pelorn", u"/lz=1.0=x", u"/le"}, true, "1.0", ""},  // text up to the second '='; no value is empty
        {{u"pelorn", u"/lz="}, true, "", std::nullopt},
        {{u"pelorn", u"/LZ=2.0.1", u"lz=2.0.1", u"/lzz=3"}, true, std::nullopt, std::nullopt},
        {{u"pelorn", u"/lz=../../x", u"/le=1 2", u"/le=\u7248"}, true, std::nullopt, std::nullopt},
        {{u"pelorn"}, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SettingsHome home;
        ServiceManager manager(ServiceOps{});
        EXPECT_EQ(Record(manager, c.args), c.answer) << c.args.size();
        EXPECT_EQ(home.Read("Wendax", kChinese, "Resourse-Version"), c.chinese);
        EXPECT_EQ(home.Read("Wendax", kEnglish, "Resourse-Version"), c.english);
    }
}

TEST(ServiceManager, RefusedVersionIsLogged)
{
    LogCapture log;
    SettingsHome home;
    ServiceManager manager(ServiceOps{});
    EXPECT_TRUE(Record(manager, {u"pelorn", u"/lz=a/b"}));
    EXPECT_TRUE(log.Has("ServiceManager::RecordResourceVersions(version ignored: /lz)"));
}

TEST(ServiceManager, ServicesAreBuiltAndDeletedInTheirOrder)
{
    SettingsHome home;
    FakeDatamodel model;
    std::vector<std::string> log;
    ServiceManager manager(RecordingOps(model, log));
    manager.CreateServices();
    EXPECT_EQ(log, (std::vector<std::string>{"make data model", "make controller", "make language", "join language",
                                             "make print", "load language Chinese (forced)"}));
    EXPECT_EQ(manager.dataModel, kDataModel);
    EXPECT_EQ(manager.language, kLanguage);
    EXPECT_EQ(manager.controller, manager.Controller());

    log.clear();
    manager.Shutdown();
    EXPECT_EQ(log, (std::vector<std::string>{"delete data model, units running: 0", "delete print", "delete language",
                                             "delete controller"}));
    EXPECT_EQ(manager.controller, nullptr);
    log.clear();
    manager.Shutdown();  // nothing left to do
    EXPECT_TRUE(log.empty());
}

TEST(ServiceManager, LanguageComesFromTheSettingsFile)
{
    SettingsHome home;
    ASSERT_TRUE(home.Write("language", "lan", "English"));
    FakeDatamodel model;
    std::vector<std::string> log;
    ServiceManager manager(RecordingOps(model, log));
    manager.CreateServices();
    EXPECT_EQ(log.back(), "load language English (forced)");
}

TEST(ServiceManager, RestartClosesTheMainWindowAndRelaunchesWithoutPackageVersions)
{
    SettingsHome home;
    std::vector<std::string> launched;
    ServiceOps ops;
    ops.launch = [&](const std::string& program, const std::vector<std::string>& argv, std::string&) {
        launched = argv;
        EXPECT_EQ(program, RunningExecutablePath().string());
        return true;
    };
    char a0[] = "pelorn", a1[] = "/lz=2.0.1", a2[] = "--style", a3[] = "/le", a4[] = "/LE=1";
    char* argv[] = {a0, a1, a2, a3, a4};
    SaveCommandLine(5, argv);

    FakeHost host;
    ServiceManager manager(ops);
    manager.SetMainWindowHost(&host);
    EXPECT_TRUE(manager.RequestRestart());
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(launched.empty());  // not before the services are gone
    manager.Shutdown();
    EXPECT_EQ(launched, (std::vector<std::string>{"pelorn", "--style", "/LE=1"}));
    launched.clear();
    manager.Shutdown();
    EXPECT_TRUE(launched.empty());  // once only
}

TEST(ServiceManager, FailedRelaunchIsLogged)
{
    LogCapture log;
    ServiceOps ops;
    ops.launch = [](const std::string&, const std::vector<std::string>&, std::string& error) {
        error = "No such file or directory";
        return false;
    };
    ServiceManager manager(ops);
    EXPECT_TRUE(manager.Relaunch());
    EXPECT_TRUE(log.Has("ServiceManager::Relaunch(failed: "));
    EXPECT_TRUE(log.Has("No such file or directory"));
}

TEST(ServiceManagerDeathTest, RestartWithoutAMainWindowEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ServiceManager manager(ServiceOps{});
            manager.RequestRestart();
        },
        ::testing::ExitedWithCode(255), "");
}

TEST(ServiceManagerConcurrency, ShutdownDuringAnExchangeEndsItBeforeTheServicesGo)
{
    SettingsHome home;
    DropQueuedBroadcasts();
    FakeLinks links;
    links.state->holdSubmits = true;  // the radio never answers
    FakeDatamodel model;
    std::vector<std::string> log;
    ServiceManager manager(RecordingOps(model, log));
    manager.CreateServices();
    IController* controller = manager.controller;
    ASSERT_NE(controller, nullptr);

    {
        RecordingViewer viewer;
        Registration reg(*controller, viewer);
        // Connected through a unit of work: its thread runs the data-process worker.
        _DeviceUnit* settings = NewLinkSettings(u"/dev/ttyUSB3", 38400);
        ASSERT_EQ(controller->ToggleConnection(&settings, new CCommitAffair<_DeviceUnit>(nullptr, 1), false), 1);
        ASSERT_TRUE(viewer.WaitForType(1));
    }

    std::atomic<int> sends{0};
    model.commands["OnReadAll"] = [&](IThreadAffair* unit, const char*) -> std::intptr_t {
        IController* c = manager.controller;
        c->Lock(1, -1);
        protocol request(reinterpret_cast<const unsigned char*>("\x02\x03"), 0, 2, nullptr);
        // Asks until the link gives up, as a read does.
        while (protocol* reply = c->Send(&request, nullptr)) delete reply;
        sends.fetch_add(1);
        unit->Finish(0);
        c->Unlock(1);
        return -1;
    };
    char script[] = "OnReadAll\x04\x04" "5";
    char* p = script;
    ASSERT_EQ(controller->Execute(&p, new CCommitAffair<char>(nullptr, 4), false), 1);
    ASSERT_TRUE(links.state->WaitForSubmitWaiting());

    // The data model hears that the link is closing while it is still open,
    // so a command in flight can still take the radio out of configuration.
    std::vector<bool> openAtClosing;
    model.onClosing = [&] {
        std::lock_guard<std::mutex> g(links.state->mutex);
        openAtClosing.push_back(links.state->open);
    };
    log.clear();
    manager.Shutdown();
    ASSERT_FALSE(openAtClosing.empty());
    EXPECT_TRUE(openAtClosing.front());
    EXPECT_EQ(sends.load(), 1);
    EXPECT_EQ(RunningUnitsOfWork(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"delete data model, units running: 0", "delete print", "delete language",
                                             "delete controller"}));
    std::lock_guard<std::mutex> g(links.state->mutex);
    EXPECT_FALSE(links.state->open);
}

TEST(ServiceManagerConcurrency, RealServicesStartAndStopTogether)
{
    SettingsHome home;
    DropQueuedBroadcasts();
    ServiceManager manager;
    EXPECT_TRUE(manager.Init(u"Pelorn"));
    ASSERT_NE(manager.dataModel, nullptr);
    ASSERT_NE(manager.controller, nullptr);
    ASSERT_NE(manager.language, nullptr);
    ASSERT_NE(manager.printMessage, nullptr);
    EXPECT_EQ(manager.controller->IsConnected(), 0);
    manager.Shutdown();
    EXPECT_EQ(manager.dataModel, nullptr);
    EXPECT_EQ(manager.controller, nullptr);
    EXPECT_EQ(manager.language, nullptr);
    EXPECT_EQ(manager.printMessage, nullptr);
}

// A command's closing disconnect (without a unit of work) empties the
// data-process worker's queue just after the shutdown asked the worker to
// stop: the shutdown still ends.
TEST(ServiceManagerConcurrency, ShutdownEndsWhenADisconnectEmptiesTheDispatcherUnderIt)
{
    SettingsHome home;
    DropQueuedBroadcasts();
    FakeLinks links;
    FakeDatamodel model;
    std::vector<std::string> log;
    ServiceManager manager(RecordingOps(model, log));
    manager.CreateServices();
    ProccessController* controller = manager.Controller();
    ASSERT_NE(controller, nullptr);
    auto* worker = ProccessControllerSeam::ReplaceDataProcessWorker<StopHookedWorker>(*controller);
    ASSERT_NE(worker, nullptr);
    {
        RecordingViewer viewer;
        Registration reg(*controller, viewer);
        _DeviceUnit* settings = NewLinkSettings(u"/dev/ttyUSB3", 38400);
        ASSERT_EQ(controller->ToggleConnection(&settings, new CCommitAffair<_DeviceUnit>(nullptr, 1), false), 1);
        ASSERT_TRUE(viewer.WaitForType(1));
    }
    std::atomic<bool> disconnected{false};
    worker->SetStopHook([controller, &disconnected] {
        controller->Disconnect(nullptr, nullptr);
        disconnected = true;
    });

    log.clear();
    ExpectEnds([&] { manager.Shutdown(); });
    EXPECT_TRUE(disconnected.load()) << "the disconnect ran inside the shutdown's stop";
    EXPECT_EQ(RunningUnitsOfWork(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"delete data model, units running: 0", "delete print", "delete language",
                                             "delete controller"}));
}

// A unit of work that never ends (here: it holds lock 2, as a connect stuck
// in its port would) keeps the services alive. The shutdown does not wait for
// it without bound, and a second call (the static manager's destructor at
// exit) does nothing at all.
TEST(ServiceManagerConcurrency, ShutdownRunsOnceAndKeepsWhatAStuckUnitUses)
{
    SettingsHome home;
    DropQueuedBroadcasts();
    FakeLinks links;
    FakeDatamodel model;
    std::vector<std::string> log;
    LogCapture lines;
    ServiceManager manager(RecordingOps(model, log));
    manager.CreateServices();
    ServiceManagerSeam::SetShutdownWaits(manager, 50, 50);
    IController* controller = manager.controller;
    ASSERT_NE(controller, nullptr);

    Gate inside, release;
    model.commands["OnStuck"] = [&](IThreadAffair*, const char*) -> std::intptr_t {
        controller->Lock(2, -1);
        inside.Open();
        release.Wait();
        controller->Unlock(2);
        return 0;
    };
    char script[] = "OnStuck";
    char* p = script;
    ASSERT_EQ(controller->Execute(&p, new CCommitAffair<char>(nullptr, 4), false), 1);
    ASSERT_TRUE(inside.Wait());

    log.clear();
    ExpectEnds([&] { manager.Shutdown(); });
    EXPECT_TRUE(log.empty()) << "nothing is deleted under the running unit";
    EXPECT_TRUE(lines.Has("ServiceManager::Shutdown(units of work still running; services kept)"));
    EXPECT_EQ(manager.controller, controller);

    const std::size_t logged = lines.Count();
    ExpectEnds([&] { manager.Shutdown(); });
    EXPECT_EQ(lines.Count(), logged);
    EXPECT_TRUE(log.empty());

    release.Open();
    EXPECT_TRUE(WaitForUnitsOfWork(20000));
    delete manager.Controller();   // the program keeps it to its end; the test frees it
}

// A service manager over the real controller and a fake link, with one
// receiver that stops inside every event of `stuckType` until released; the
// shutdown's steps wait 50 ms at most, the units of work as long as ever.
struct ManagerWithAStuckReceiver {
    explicit ManagerWithAStuckReceiver(BroadcastType stuckType)
    {
        DropQueuedBroadcasts();
        manager.CreateServices();
        ServiceManagerSeam::SetShutdownWaits(manager, ServiceManager::kUnitsOfWorkWaitMs, 50);
        controller = manager.Controller();
        viewer.action = [this, stuckType](BroadcastType type, BroadcastValue) {
            if (type == stuckType) {
                inside.Open();
                release.Wait();
            }
        };
        if (controller) controller->RegisterBroadcast(&viewer, 0xFFFFFFFFu);
    }

    SettingsHome home;
    FakeLinks links;
    FakeDatamodel model;
    std::vector<std::string> log;
    ServiceManager manager{RecordingOps(model, log)};
    RecordingViewer viewer;
    Gate inside, release;
    ProccessController* controller = nullptr;
};

// The event-bus worker is stuck in a receiver past its wait: the controller,
// whose viewer registry that thread walks, is not deleted under it.
TEST(ServiceManagerConcurrency, ControllerStaysWhileItsEventWorkerCannotStop)
{
    ManagerWithAStuckReceiver m(19);
    ASSERT_NE(m.controller, nullptr);
    m.controller->PostBroadcast(new CBRCAST(19, 1));
    ASSERT_TRUE(m.inside.Wait());

    m.log.clear();
    m.manager.Shutdown();
    EXPECT_EQ(m.log, (std::vector<std::string>{"delete data model, units running: 0", "delete print", "delete language"}));
    EXPECT_TRUE(m.controller->HasAbandonedThreads());

    // The worker leaves the receiver, walks on through the kept registry, and
    // ends.
    m.release.Open();
    EXPECT_TRUE(ProccessControllerSeam::WaitForAbandonedThreads(*m.controller, 20000));
    delete m.controller;
}

// The data-process worker of a link opened without a unit of work is stuck
// handing a received frame to a receiver and does not stop in time: it still
// reaches the data model (a hang-up it handles next closes the link through
// it) and the receivers, so no service is deleted under it.
TEST(ServiceManagerConcurrency, AStuckDataProcessWorkerKeepsEveryServiceItUses)
{
    LogCapture lines;
    ManagerWithAStuckReceiver m(kUnaskedFrameSignal);
    ASSERT_NE(m.controller, nullptr);
    ASSERT_EQ(m.controller->Connect(nullptr, nullptr), 1);
    m.links.state->Report(NewFrame("A", kUnaskedFrameSignal));
    ASSERT_TRUE(m.inside.Wait());

    m.log.clear();
    ExpectEnds([&] { m.manager.Shutdown(); });
    EXPECT_TRUE(m.log.empty()) << "nothing is deleted under the running worker";
    EXPECT_TRUE(lines.Has("ServiceManager::Shutdown(data-process worker still running; services kept)"));
    EXPECT_EQ(m.manager.Controller(), m.controller);

    // The worker leaves the receiver and ends.
    m.release.Open();
    EXPECT_TRUE(ProccessControllerSeam::WaitForAbandonedThreads(*m.controller, 20000));
    delete m.controller;   // the program keeps it to its end; the test frees it
}

// Lock 2 stays held by a thread that never lets go. The 4720K edition's
// shutdown still ends: its closing exchange gives up opening a link, and the
// controller, whose teardown could not take the lock either, is kept.
TEST(ServiceManagerConcurrency, TerminalShutdownEndsWhileLock2IsHeld)
{
    LogCapture lines;
    SettingsHome home;
    DropQueuedBroadcasts();
    FakeLinks links;
    ServiceManager manager;
    manager.CreateServices();
    ServiceManagerSeam::SetShutdownWaits(manager, ServiceManager::kUnitsOfWorkWaitMs, 50);
    ProccessController* controller = manager.Controller();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(manager.dataModel, nullptr);
    manager.dataModel->SetEdition(9);
    ASSERT_TRUE(controller->Lock(2, -1));

    ExpectEnds([&] { manager.Shutdown(); });
    EXPECT_TRUE(lines.Has("ProccessController::BeginShutdown(lock 2 still held; going on)"));
    EXPECT_TRUE(lines.Has("ProccessController::Connect(lock 2 still held; not connected)"));
    EXPECT_TRUE(lines.Has("ServiceManager::Shutdown(controller threads still running; controller kept)"));
    EXPECT_EQ(manager.dataModel, nullptr);
    {
        std::lock_guard<std::mutex> g(links.state->mutex);
        EXPECT_EQ(links.state->opens, 0);
    }

    controller->Unlock(2);
    // On a loaded machine the event worker may have outlived the teardown's
    // 50 ms too; it ends on its own.
    EXPECT_TRUE(ProccessControllerSeam::WaitForAbandonedThreads(*controller, 20000));
    delete controller;  // the program keeps it to its end; the test frees it
}

// The 4720K edition's closing exchange in the shutdown's order (its first
// step done, then the data model goes) while another thread holds a lock and
// never lets go: every wait of the exchange gives up in time, nothing is sent
// that the held lock forbids, and no lock the exchange did not take is
// released.
TEST(ServiceManagerConcurrency, TerminalsClosingExchangeGivesUpOnAHeldLock)
{
    struct Case {
        const char* name;
        int heldLock;
        bool linkHeld;   // a link is held when the data model goes
        bool lineAlive;
        const char* logged;
        int sent;
    };
    const Case cases[] = {
        {"lock 2 held, the link held but dead: the exchange is left", 2, true, false,
         "关闭时连接已不可用，未退出配置模式", 0},
        {"lock 2 held, the link alive: the exchange runs, closing the link gives up", 2, true, true,
         "ProccessController::Disconnect(lock 2 still held; link left to the teardown)", 1},
        {"lock 1 held: nothing is sent, the link opened for the exchange is closed", 1, false, true,
         "关闭时命令锁仍被占用，未退出配置模式", 0},
    };
    ScopedTimeScale scale(0.01);  // the wait for lock 1: 50 ms
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture lines;
        DropQueuedBroadcasts();
        FakeLinks links;
        std::atomic<int> sent{0};
        links.state->reply = [&sent](protocol* request) {
            sent.fetch_add(1);
            return new protocol(*request);
        };
        IController* slot = nullptr;
        auto model = std::make_unique<DataModel>(&slot);
        model->SetEdition(9);
        ProccessController controller(model.get());
        slot = &controller;
        controller.BeginShutdown(50);
        if (c.linkHeld) {
            // Opened after the shutdown's first step: no data-process worker
            // runs for it.
            ASSERT_EQ(controller.Connect(nullptr, nullptr), 1);
            std::lock_guard<std::mutex> g(links.state->mutex);
            links.state->alive = c.lineAlive;
        }
        ASSERT_TRUE(controller.Lock(c.heldLock, -1));

        ExpectEnds([&] { model.reset(); });
        EXPECT_TRUE(lines.Has(c.logged));
        EXPECT_EQ(sent.load(), c.sent);
        EXPECT_FALSE(controller.Lock(c.heldLock, 0)) << "a lock the exchange did not take was released";
        if (!c.linkHeld) {
            std::lock_guard<std::mutex> g(links.state->mutex);
            EXPECT_FALSE(links.state->open);
        }
        controller.Unlock(c.heldLock);
        controller.Shutdown();
    }
}
