/*
 * Tests the shared serial client registry against a fake link. SetUp installs a link maker that
 * hands out FakeLink objects for kind 1 only, all of them reporting into one LinkRecord, and a log
 * sink that collects logged text; TearDown removes both. Each test gets a client through
 * SerialClientService::Acquire, drives it with submits, closes and listeners, and releases it. It
 * then checks the record's counters or the collected log lines. For the blocking submit, the test
 * thread and the link hand off through the record's mutex and condition variable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/serial/Log.h"
#include "device/link/SerialClientService.h"
#include "support/TempHome.h"
#include "tools/simradio/lib/ByteFrames.h"

using namespace simframe;

namespace {

// What the fake link objects did, shared by every one of them.
struct LinkRecord {
    // made and destroyed are compared at the end of a test to show that every FakeLink created was
    // also destroyed.
    std::atomic<int> made{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> destroyed{0};
    // Value that Open returns; 1 lets Acquire succeed, and a test sets 0 to make the open fail.
    std::atomic<int> openResult{1};
    std::mutex mutex;
    Bytes replyBytes;   // empty: no reply
    // Set by Open to the handler in the unit it was given, so a test can call the callback the
    // client passed to the link.
    CallBackConnector* handler = nullptr;
    // With blockSubmit, Submit waits (as a real link does for a silent radio)
    // until the link is closed.
    bool blockSubmit = false;
    // submitWaiting is true while a blocking Submit sleeps, so the test thread knows when to call
    // Close; submitEndedByClose is true only if the wait saw a close before the 30 second limit.
    bool submitWaiting = false;
    bool submitEndedByClose = false;
    // Notified on each Close and when a blocking Submit starts waiting; both sides wait on it
    // while holding mutex.
    std::condition_variable changed;
};

// Link that records each call in the shared LinkRecord instead of touching a port.
class FakeLink : public IRemoteLinkService {
public:
    explicit FakeLink(LinkRecord& record) : record_(record) { ++record_.made; }
    ~FakeLink() override { ++record_.destroyed; }
    int Open(_DeviceUnit* unit) override
    {
        ++record_.opens;
        std::lock_guard<std::mutex> g(record_.mutex);
        record_.handler = unit->handler;
        return record_.openResult.load();
    }
    int Close() override
    {
        std::lock_guard<std::mutex> g(record_.mutex);
        // closes is raised under the lock, so a Submit waiting on changed cannot miss the notify
        // between its predicate check and its sleep.
        ++record_.closes;
        record_.changed.notify_all();
        return 0;
    }
    protocol* Submit(protocol*) override
    {
        std::unique_lock<std::mutex> g(record_.mutex);
        if (record_.blockSubmit) {
            record_.submitWaiting = true;
            record_.changed.notify_all();
            // wait_for with a predicate returns true only if closes became nonzero before the 30
            // seconds ran out; false means a timeout.
            record_.submitEndedByClose =
                record_.changed.wait_for(g, std::chrono::seconds(30), [this] { return record_.closes.load() > 0; });
            record_.submitWaiting = false;
            return nullptr;
        }
        // With no reply bytes set, it answers null like a silent radio; otherwise it returns a new
        // frame built from a copy of replyBytes.
        if (record_.replyBytes.empty()) return nullptr;
        return new protocol(record_.replyBytes.data(), 0, static_cast<int>(record_.replyBytes.size()), nullptr);
    }
    bool Control(int, int) override { return true; }
    QuietRecord AwaitQuiet(const QuietWait&) override { return {true, false}; }

private:
    LinkRecord& record_;
};

// Copies each frame's bytes with slot 0 for OnReceive and 1 for OnReceiveOther, then deletes the
// frame, so each listener must be given a frame of its own.
class Listener : public CallBackConnector {
public:
    void OnReceive(protocol* frame) override { Take(frame, 0); }
    void OnReceiveOther(protocol* frame) override { Take(frame, 1); }
    // Returns a copy taken under the lock, so the test can read while a receive thread may still
    // be adding.
    std::vector<std::pair<Bytes, int>> Got()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return got_;
    }

private:
    void Take(protocol* frame, int slot)
    {
        std::lock_guard<std::mutex> g(mutex_);
        got_.emplace_back(Bytes(frame->getData(), frame->getData() + frame->getLength()), slot);
        delete frame;
    }
    std::mutex mutex_;
    std::vector<std::pair<Bytes, int>> got_;
};

class LinkClientConcurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only kind 1 gets a link; any other kind gets null, so Acquire fails for it, as the kind
        // 32 case checks.
        SetRemoteLinkMaker([this](unsigned kind) -> std::unique_ptr<IRemoteLinkService> {
            if (kind != 1) return nullptr;
            return std::make_unique<FakeLink>(record_);
        });
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> g(logMutex_);
            log_.push_back(text);
        });
    }
    void TearDown() override
    {
        // Cleared before the fixture goes away, so no later call reaches this test's lambdas.
        SetLogSink({});
        SetRemoteLinkMaker({});
    }
    // Builds a kind 1 unit for the given port and baud; the handler is left as constructed.
    static _DeviceUnit Unit(const char16_t* port, unsigned baud)
    {
        _DeviceUnit unit;
        unit.kind = 1;
        unit.baudRate = baud;
        unit.SetPortName(port);
        return unit;
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> g(logMutex_);
        return log_;
    }
    void ClearLog()
    {
        std::lock_guard<std::mutex> g(logMutex_);
        log_.clear();
    }

    TempHome home_;
    LinkRecord record_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

} // namespace

TEST_F(LinkClientConcurrency, TwoUsersOfOnePortShareOneCountedClient)
{
    // The registry may still hold clients from other tests, so sizes are compared against this
    // starting count.
    const std::size_t before = SerialClientService::Registry().size();
    _DeviceUnit unit = Unit(u"/dev/ttyFAKE0", 9600);
    SerialClientService* clients[2] = {};
    std::thread a([&] { clients[0] = SerialClientService::Acquire(&unit); });
    std::thread b([&] {
        _DeviceUnit same = Unit(u"/dev/ttyFAKE0", 9600);
        clients[1] = SerialClientService::Acquire(&same);
    });
    a.join();
    b.join();
    ASSERT_NE(clients[0], nullptr);
    // Both threads, with equal port and baud, get one client counted twice, and the link is opened
    // once.
    EXPECT_EQ(clients[0], clients[1]);
    EXPECT_EQ(clients[0]->GetReferenceCount(), 2);
    EXPECT_EQ(record_.opens.load(), 1);
    EXPECT_EQ(SerialClientService::Registry().size(), before + 1);

    // Same port at 19200 baud is a separate client with its own link.
    _DeviceUnit other = Unit(u"/dev/ttyFAKE0", 19200);
    SerialClientService* third = SerialClientService::Acquire(&other);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, clients[0]) << "another baud rate is another link";
    EXPECT_EQ(third->Release(), nullptr);

    // Release answers null here, and the client stays registered until its count reaches zero.
    EXPECT_EQ(clients[0]->Release(), nullptr);
    EXPECT_EQ(SerialClientService::Registry().size(), before + 1) << "still registered after the first release";
    EXPECT_EQ(clients[1]->IsOpen(), 1);
    EXPECT_EQ(clients[1]->GetReferenceCount(), 1);
    clients[1]->Release();
    EXPECT_EQ(SerialClientService::Registry().size(), before);
    // Every link made, the 19200 one included, has been destroyed after all releases.
    EXPECT_EQ(record_.destroyed.load(), record_.made.load());
}

TEST_F(LinkClientConcurrency, AFailedOpenLeavesNoClientAndFreesTheLink)
{
    const std::size_t before = SerialClientService::Registry().size();
    // With Open answering 0, Acquire must return null, leave the registry unchanged, and close and
    // destroy the link once.
    record_.openResult = 0;
    _DeviceUnit unit = Unit(u"/dev/ttyFAKE1", 9600);
    EXPECT_EQ(SerialClientService::Acquire(&unit), nullptr);
    EXPECT_EQ(SerialClientService::Registry().size(), before);
    EXPECT_EQ(record_.closes.load(), 1);
    EXPECT_EQ(record_.destroyed.load(), 1);

    // Kind 32 gets no link from the maker, so Acquire answers null.
    _DeviceUnit unknownKind = Unit(u"/dev/ttyFAKE1", 9600);
    unknownKind.kind = 32;
    EXPECT_EQ(SerialClientService::Acquire(&unknownKind), nullptr);
}

TEST_F(LinkClientConcurrency, SubmitLogsTheRequestAndTheReplyOrResponseNull)
{
    _DeviceUnit unit = Unit(u"/dev/ttyFAKE2", 115200);
    SerialClientService* client = SerialClientService::Acquire(&unit);
    ASSERT_NE(client, nullptr);
    const Bytes request = ReadRequest("g");
    protocol frame(request.data(), 0, static_cast<int>(request.size()), nullptr);

    // The log is cleared so only this Submit's two lines are counted: the request in hex, then the
    // reply or "Response:null".
    ClearLog();
    EXPECT_EQ(client->Submit(&frame), nullptr);
    auto lines = Log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("02 52 01 67"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Response:null");

    {
        std::lock_guard<std::mutex> g(record_.mutex);
        // The reply is changed under the record's lock because Submit reads it under the same
        // lock.
        record_.replyBytes = ReadReply(Item('g', Bytes{1}));
    }
    ClearLog();
    protocol* reply = client->Submit(&frame);
    ASSERT_NE(reply, nullptr);
    // The reply is a new frame, not the request handed back.
    EXPECT_NE(reply, &frame);
    lines = Log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("02 52 01 7A"), std::string::npos) << lines[1];
    // DeleteProtocol frees the frame and nulls the pointer; a second call on the nulled pointer,
    // and a call with a null address, do nothing.
    client->DeleteProtocol(&reply);
    EXPECT_EQ(reply, nullptr);
    client->DeleteProtocol(&reply);   // a null frame: nothing happens
    client->DeleteProtocol(nullptr);

    // After Close, Submit answers null without logging and ForwardControl answers false.
    EXPECT_EQ(client->Close(), 0);
    ClearLog();
    EXPECT_EQ(client->Submit(&frame), nullptr);
    EXPECT_TRUE(Log().empty()) << "a closed client logs nothing";
    EXPECT_FALSE(client->ForwardControl(1, 2));
    client->Release();
}

TEST_F(LinkClientConcurrency, CloseEndsATransactionThatIsWaitingForItsReply)
{
    _DeviceUnit unit = Unit(u"/dev/ttyFAKE4", 9600);
    SerialClientService* client = SerialClientService::Acquire(&unit);
    ASSERT_NE(client, nullptr);
    {
        std::lock_guard<std::mutex> g(record_.mutex);
        record_.blockSubmit = true;
    }
    std::atomic<bool> submitted{false};
    std::thread reader([&] {
        protocol frame(16);
        EXPECT_EQ(client->Submit(&frame), nullptr);
        submitted = true;
    });
    {
        std::unique_lock<std::mutex> g(record_.mutex);
        // Waits until the reader thread is inside the fake Submit, so Close is sure to meet a
        // submit in progress.
        ASSERT_TRUE(record_.changed.wait_for(g, std::chrono::seconds(30), [&] { return record_.submitWaiting; }));
    }
    // A close on another thread must not wait for the transaction's lock: it
    // ends the waiting submit itself.
    EXPECT_EQ(client->Close(), 0);
    reader.join();
    EXPECT_TRUE(submitted);
    {
        std::lock_guard<std::mutex> g(record_.mutex);
        // False here means Submit waited out its 30 seconds instead of being woken by the link's
        // Close.
        EXPECT_TRUE(record_.submitEndedByClose) << "the submit ran out its time instead of being ended by the close";
    }
    client->Release();
}

TEST_F(LinkClientConcurrency, LogLinesNeverShowTheServerPassword)
{
    _DeviceUnit unit = Unit(u"/dev/ttyFAKE3", 115200);
    SerialClientService* client = SerialClientService::Acquire(&unit);
    ASSERT_NE(client, nullptr);
    // A network write: 02 'W' length(2) count items, the password under 'E'.
    const Bytes items = Item('y', Bytes{1}) + Item('B', "10.0.0.1") + Item('E', "hunter22");
    // The first two bytes hold the length, high byte first, followed by the item count 3; e.g. a
    // frameLength of 300 stores 298 as 01 2A.
    Bytes body = Bytes{0, 0, 3} + items;
    const std::size_t frameLength = body.size() + 4;
    body[0] = static_cast<std::uint8_t>((frameLength - 2) >> 8);
    body[1] = static_cast<std::uint8_t>((frameLength - 2) & 0xFF);
    const Bytes write = Seal('W', body);
    {
        std::lock_guard<std::mutex> g(record_.mutex);
        record_.replyBytes = ReadReply(Item('D', "hunter22"));   // and a read reply carrying it
    }
    protocol frame(write.data(), 0, static_cast<int>(write.size()), nullptr);
    ClearLog();
    std::unique_ptr<protocol> reply(client->Submit(&frame));
    ASSERT_TRUE(reply);
    // The secret's bytes as hex, as the log would show them; no log line may hold this, and each
    // line must hold the masked run in its place.
    const std::string secretHex = "68 75 6E 74 65 72 32 32";
    const auto lines = Log();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(secretHex), std::string::npos) << line;
        EXPECT_NE(line.find("2A 2A 2A 2A 2A 2A 2A 2A"), std::string::npos) << line;
    }
    // The request line must still show another item's text unmasked.
    EXPECT_NE(lines[0].find("31 30 2E 30"), std::string::npos) << "other texts stay readable";
    client->Release();
}

TEST_F(LinkClientConcurrency, FramesTheLinkReportsReachEveryListenerInOrder)
{
    Listener first;
    Listener second;
    _DeviceUnit unit = Unit(u"/dev/ttyFAKE4", 115200);
    unit.handler = &first;
    SerialClientService* client = SerialClientService::Acquire(&unit);
    ASSERT_NE(client, nullptr);
    // Acquire restores the unit's handler after the open, while the link was given the client's
    // own callback.
    EXPECT_EQ(unit.handler, &first) << "the caller's handler is put back";
    client->AddListener(&second);
    // Adding null, and later removing null, must not add a listener or disturb the others.
    client->AddListener(nullptr);

    CallBackConnector* linkHandler = nullptr;
    {
        std::lock_guard<std::mutex> g(record_.mutex);
        linkHandler = record_.handler;
    }
    ASSERT_NE(linkHandler, nullptr);
    ASSERT_NE(linkHandler, &first) << "the link sees the client's own callback";
    const Bytes a = WriteAck();
    const Bytes b = ReadReply(Item('g', Bytes{2}));
    // Frames are delivered from another thread, as a link's receive thread would deliver them.
    std::thread receiveThread([&] {
        linkHandler->OnReceive(new protocol(a.data(), 0, static_cast<int>(a.size()), nullptr));
        linkHandler->OnReceiveOther(new protocol(b.data(), 0, static_cast<int>(b.size()), nullptr));
    });
    receiveThread.join();
    const std::vector<std::pair<Bytes, int>> expected{{a, 0}, {b, 1}};
    EXPECT_EQ(first.Got(), expected);
    // Each listener deletes the frame it gets, so the client must hand each listener a separate
    // copy.
    EXPECT_EQ(second.Got(), expected) << "each listener owns a frame of its own";

    client->RemoveListener(&first);
    client->RemoveListener(nullptr);
    linkHandler->OnReceive(new protocol(a.data(), 0, static_cast<int>(a.size()), nullptr));
    EXPECT_EQ(first.Got().size(), 2u);
    // After first is removed, only second gets the new frame: first stays at 2 frames and second
    // reaches 3.
    EXPECT_EQ(second.Got().size(), 3u);
    client->Close();
    client->Release();
}
