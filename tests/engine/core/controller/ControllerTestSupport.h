#pragma once
// A fake radio link (installed with SetRemoteLinkMaker), a fake data model, a
// log capture and a time-scale guard for the controller and service-manager
// tests.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/controller/IDatamodel.h"
#include "core/serial/Link.h"
#include "core/serial/Log.h"
#include "engine/core/controller/BusTestSupport.h"
#include "support/LogCapture.h"
#include "support/TimeScale.h"

namespace bustest {

// What the fake links share with the test.
struct FakeLinkState {
    std::mutex mutex;
    std::condition_variable changed;
    int openResult = 1;
    int opens = 0;
    int closes = 0;
    bool open = false;
    _DeviceUnit lastOpened;
    bool openedWithFactory = false;
    CallBackConnector* handler = nullptr;  // the library's view of the link's handler
    // How a submit is answered; by default a copy of the request.
    std::function<protocol*(protocol*)> reply;
    // When set, a submit waits until the link is closed; the limit, longer
    // than any wait of a shutdown, only keeps a test that never closes it
    // from hanging.
    bool holdSubmits = false;
    std::chrono::milliseconds holdLimit{std::chrono::seconds(60)};
    int submitsWaiting = 0;
    // False once the line hung up: the link answers as dead.
    bool alive = true;

    // Reports a frame the radio sent by itself, as the library does.
    void Report(protocol* frame)
    {
        CallBackConnector* h = nullptr;
        {
            std::lock_guard<std::mutex> g(mutex);
            h = open ? handler : nullptr;
        }
        if (h) h->OnReceive(frame);
        else delete frame;
    }
    bool WaitForSubmitWaiting()
    {
        std::unique_lock<std::mutex> g(mutex);
        return changed.wait_for(g, kDeadline, [this] { return submitsWaiting > 0; });
    }
};

class FakeLink : public IRemoteLinkService {
public:
    explicit FakeLink(std::shared_ptr<FakeLinkState> state) : state_(std::move(state)) {}
    ~FakeLink() override { Close(); }

    int Open(_DeviceUnit* unit) override
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        ++state_->opens;
        state_->lastOpened = *unit;
        state_->openedWithFactory = unit->factory != nullptr;
        state_->handler = unit->handler;
        state_->open = state_->openResult != 0;
        state_->changed.notify_all();
        return state_->openResult;
    }
    int Close() override
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        if (state_->open) ++state_->closes;
        state_->open = false;
        state_->changed.notify_all();
        return 0;
    }
    protocol* Submit(protocol* request) override
    {
        std::unique_lock<std::mutex> g(state_->mutex);
        if (!state_->open) return nullptr;
        if (state_->holdSubmits) {
            ++state_->submitsWaiting;
            state_->changed.notify_all();
            state_->changed.wait_for(g, state_->holdLimit, [this] { return !state_->open; });
            --state_->submitsWaiting;
            return nullptr;
        }
        if (state_->reply) return state_->reply(request);
        return new protocol(*request);
    }
    bool Control(int, int) override
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        return state_->open && state_->alive;
    }
    QuietRecord AwaitQuiet(const QuietWait&) override
    {
        std::lock_guard<std::mutex> g(state_->mutex);
        return {state_->open && state_->alive, false};
    }

private:
    std::shared_ptr<FakeLinkState> state_;
};

// Installs fake links for its lifetime.
class FakeLinks {
public:
    FakeLinks() : state(std::make_shared<FakeLinkState>())
    {
        auto s = state;
        SetRemoteLinkMaker([s](unsigned) { return std::make_unique<FakeLink>(s); });
    }
    ~FakeLinks() { SetRemoteLinkMaker({}); }
    std::shared_ptr<FakeLinkState> state;
};

// A data model whose commands are test functions; records the names it was
// asked for and the order of the link hooks.
class FakeDatamodel : public IDatamodel {
public:
    using Command = std::function<std::intptr_t(IThreadAffair* unit, const char* text)>;
    std::map<std::string, Command> commands;

    // Runs inside OnClosing (the link is still open then).
    std::function<void()> onClosing;

    int LoadResources() override { return 0; }
    void OnConnected() override { Note("connected"); }
    void OnClosing() override
    {
        Note("closing");
        if (onClosing) onClosing();
    }
    void OnClosed() override { Note("closed"); }
    std::intptr_t ExecuteCommand(IThreadAffair* unit, const char* text, unsigned, const char* name) override
    {
        Command command;
        {
            std::lock_guard<std::mutex> g(mutex_);
            names_.push_back(name ? name : "(null)");
            auto it = commands.find(name ? name : "");
            if (it == commands.end()) return -1;
            command = it->second;
        }
        return command(unit, text);
    }
    int ParseReply(protocol*, DeviceData*, int) override { return 0; }

    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return names_;
    }
    std::vector<std::string> Hooks()
    {
        std::lock_guard<std::mutex> g(mutex_);
        return hooks_;
    }

private:
    void Note(const char* hook)
    {
        std::lock_guard<std::mutex> g(mutex_);
        hooks_.push_back(hook);
    }
    std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<std::string> hooks_;
};

// Scales the protocols' time-outs (and the bounds that follow them) for its
// lifetime.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double factor) { SetTimeoutScale(factor); }
    ~ScopedTimeScale() { SetTimeoutScale(1.0); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;
};

// Link settings for a port and baud rate, on the heap as a connect's unit of
// work takes them.
inline _DeviceUnit* NewLinkSettings(const char16_t* port, std::uint32_t baud)
{
    auto* unit = new _DeviceUnit();
    unit->SetPortName(port);
    unit->baudRate = baud;
    return unit;
}

// A frame carrying `bytes`, with a signal code.
inline protocol* NewFrame(const std::string& bytes, unsigned signal)
{
    auto* frame = new protocol(reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                               static_cast<int>(bytes.size()), nullptr);
    frame->SetSignalCode(signal);
    return frame;
}

} // namespace bustest
