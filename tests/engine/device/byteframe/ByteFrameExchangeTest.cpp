// The exchanges against a scripted controller: which frames go out in which
// order, what is delivered, what is logged, how each exchange ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/affair/IThreadAffair.h"
#include "core/app/TextTokenizer.h"
#include "core/controller/IController.h"
#include "core/serial/Link.h"
#include "core/serial/Log.h"
#include "core/serial/Protocol.h"
#include "core/serial/SerialTypes.h"
#include "device/byteframe/ByteFrameCommands.h"
#include "device/model/DataModel.h"
#include "device/record/DeviceData.h"
#include "engine/device/byteframe/SectionReason.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"
#include "support/TimeScale.h"
#include "tools/simradio/lib/ByteFrames.h"

using byteproto::Frame;

namespace {

// Two upper-case hex digits and a space per byte. It names frames that Names cannot name in
// failure messages; buf holds "XX " plus the terminator.
std::string Hex(const Frame& f)
{
    std::string s;
    char buf[4];
    for (std::uint8_t b : f) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

// Copies getLength bytes from getData into a comparable byte vector.
Frame FrameOf(const protocol* p) { return Frame(p->getData(), p->getData() + p->getLength()); }

// A radio behind a controller: answers every request with a frame that begins
// with the request's head pattern, unless told to stay silent for it.
class ScriptedController : public IController {
public:
    // Every frame in send order, silent sends included.
    std::vector<Frame> sent;
    std::vector<std::string> locks;
    // Count semantics: a positive count is used up one send at a time, a negative count silences
    // every send, and zero means answered.
    std::map<Frame, int> silentSends;   // sends of this frame that get no answer
    // The scripted answers are used front first, one per send.
    std::map<Frame, std::vector<Frame>> replies;   // answers to this frame's next sends, in order
    _serialagreementcluster lastAttributes;
    // Runs before a request is answered; true: it gets no answer.
    std::function<bool(const Frame&)> onSend;

    // Precedence: the onSend hook, then silentSends, then scripted replies. After those, a read
    // request gets WholeReadReply; any other request gets its expected head pattern plus a check
    // byte and the 03 end byte. Each answer is a new protocol object, which the caller deletes.
    protocol* Send(protocol* request, IThreadAffair*) override
    {
        const Frame frame = FrameOf(request);
        sent.push_back(frame);
        lastAttributes = *request->GetAttribute();
        // The hook runs first, so it can silence a send whatever else is scripted.
        if (onSend && onSend(frame)) return nullptr;
        auto it = silentSends.find(frame);
        if (it != silentSends.end() && it->second != 0) {
            // A negative count is never counted down, so -1 silences every send of the frame. A
            // count of 3 silences three sends.
            if (it->second > 0) --it->second;
            return nullptr;
        }
        auto scripted = replies.find(frame);
        if (scripted != replies.end() && !scripted->second.empty()) {
            const Frame reply = scripted->second.front();
            scripted->second.erase(scripted->second.begin());
            return new protocol(reply.data(), 0, static_cast<int>(reply.size()), request->GetAttribute());
        }
        const _serialagreementcluster* a = request->GetAttribute();
        // Byte 1 'R' marks a read request. Byte 2 holds its tag count and the tags start at byte
        // 3, so a frame must have more than three bytes.
        if (frame.size() > 3 && frame[1] == 'R') {
            const Frame reply = WholeReadReply(frame);
            return new protocol(reply.data(), 0, static_cast<int>(reply.size()), a);
        }
        Frame reply(a->head, a->head + a->headLength);
        // The check byte covers every byte after the leading head byte, then 03 closes the frame.
        reply.push_back(byteproto::CheckByte(reply.data() + 1, reply.size() - 1));
        reply.push_back(0x03);
        return new protocol(reply.data(), 0, static_cast<int>(reply.size()), a);
    }

    // A read reply with one item of a fitting length for every tag asked.
    static Frame WholeReadReply(const Frame& request)
    {
        using simframe::operator+;
        const std::string byteTags = "defghiyHI";
        Frame items;
        // The tag count from byte 2 is also bounded by the frame's length, so a short request
        // cannot be read past its end.
        for (std::size_t i = 0; i < request[2] && 3 + i < request.size(); ++i) {
            const char tag = static_cast<char>(request[3 + i]);
            // 'r' gets 9 value bytes, 'v' gets 2, and every other tag gets 1. For tags "gv", that
            // is item g (1 byte) and item v (2 bytes).
            const std::size_t length = tag == 'r' ? 9 : tag == 'v' ? 2 : 1;
            // Tags listed in byteTags get value bytes of 1; the rest get the character 'T'.
            items = items + simframe::Item(tag, Frame(length, byteTags.find(tag) == std::string::npos ? 'T' : 1));
        }
        return simframe::ReadReply(items);
    }
    bool Lock(int id, int) override
    {
        // Both lock calls only record the id and always succeed, so tests can check that each lock
        // is paired with an unlock.
        locks.push_back("lock " + std::to_string(id));
        return true;
    }
    bool Unlock(int id) override
    {
        locks.push_back("unlock " + std::to_string(id));
        return true;
    }

    // Link settings: the current ones point at the controller's attribute
    // record; a toggle takes over the settings it is given, as a unit does.
    _serialagreementcluster linkAttributes;
    // A copy of each settings unit handed to ToggleConnection.
    std::vector<_DeviceUnit> toggled;
    std::vector<bool> toggledWithFactory;
    // 0 refuses without taking or deleting the unit. Any other value takes the unit and is
    // returned.
    int toggleAnswer = 1;
    void GetDeviceUnit(_DeviceUnit* out) override
    {
        *out = _DeviceUnit{};
        // The current settings point into this controller, so tests can read the framing the model
        // writes there.
        out->attributes = &linkAttributes;
    }
    int ToggleConnection(_DeviceUnit** unit, IThreadAffair*, bool) override
    {
        if (toggleAnswer == 0) return 0;
        toggled.push_back(**unit);
        toggledWithFactory.push_back((*unit)->factory != nullptr);
        // The unit and its factory are owned here and deleted after copying. Only whether a
        // factory came along is kept, in toggledWithFactory.
        delete (*unit)->factory;
        delete *unit;
        return toggleAnswer;
    }

    int Execute(char**, IThreadAffair*, bool) override { return 0; }
    void PostBroadcast(CBRCAST*) override {}
    void SendBroadcast(BroadcastType, BroadcastValue) override {}

    // The link as the side that closes it sees it (from any thread): alive
    // (a cut then lets the exchange send its exit frame), and how often the
    // closing ended the reply wait in flight.
    bool ClientControl(int what, int) override
    {
        std::lock_guard<std::mutex> g(linkMutex_);
        // A request to cancel waits is counted and signalled. Every call reports whether the link
        // is alive.
        if (what == kLinkControlCancelWaits) {
            ++waitsEnded_;
            linkChanged_.notify_all();
        }
        return linkAlive_;
    }
    // A fresh link, alive or dead, whose waits nobody has ended yet.
    void ResetLink(bool alive)
    {
        std::lock_guard<std::mutex> g(linkMutex_);
        linkAlive_ = alive;
        // Reset for each case, so WaitForWaitsEnded sees only this case's cancel.
        waitsEnded_ = 0;
    }
    bool WaitForWaitsEnded()
    {
        std::unique_lock<std::mutex> g(linkMutex_);
        // True once any cancel has arrived; false if 20 seconds pass first.
        return linkChanged_.wait_for(g, std::chrono::seconds(20), [this] { return waitsEnded_ > 0; });
    }
    int IsConnected() override { return 0; }
    void RegisterBroadcast(CallBackViewer*, unsigned) override {}
    void UnRegisterBroadcast(CallBackViewer*, unsigned) override {}
    int Connect(_DeviceUnit*, IThreadAffair*) override { return 1; }
    int Disconnect(_DeviceUnit*, IThreadAffair*) override { return 0; }

private:
    std::mutex linkMutex_;
    std::condition_variable linkChanged_;
    // The link starts dead; a case that needs it alive calls ResetLink(true).
    bool linkAlive_ = false;
    int waitsEnded_ = 0;
};

// Records what an exchange reports: "type:frame-letter" per delivery ("-" for
// a null frame), "finish:value" at the end.
class RecordingUnit : public IThreadAffair {
public:
    std::vector<std::string> events;
    // The value is either a section reason, decided by IsSectionReason, or a pointer to the reply
    // frame.
    bool Deliver(BroadcastValue value, BroadcastType type) override
    {
        const auto* frame = reinterpret_cast<const protocol*>(value);
        std::string what =
            IsSectionReason(value) ? ReasonName(value) : std::string(1, static_cast<char>(frame->getData()[1]));
        events.push_back(std::to_string(type) + ":" + what);
        return true;
    }
    bool Finish(BroadcastValue value) override
    {
        // SignedValue gives 1 on success, 0 on failure, or kFinishCut.
        events.push_back("finish:" + std::to_string(SignedValue(value)));
        return true;
    }
};

// Items are joined by "\x04\x04", so Script({"OnReadAll","5"}) gives "OnReadAll", the separator,
// then "5". The first item is the command name.
std::string Script(std::initializer_list<std::string> items)
{
    std::string s;
    for (const std::string& item : items) {
        if (!s.empty()) s += "\x04\x04";
        s += item;
    }
    return s;
}

// Section values are joined by "\x17\x17", so a whole section can travel as one script item.
std::string Section(std::initializer_list<std::string> values)
{
    std::string s;
    for (const std::string& v : values) {
        if (!s.empty()) s += "\x17\x17";
        s += v;
    }
    return s;
}

// Built by the same byteproto builders the model uses, so Names can compare byte for byte.
const Frame kHs1 = byteproto::Handshake1();
const Frame kHs2 = byteproto::Handshake2();
const Frame kHs3 = byteproto::Handshake3();
const Frame kBase = byteproto::ReadRequest(byteproto::kBaseInfoTags);
const Frame kChannels = byteproto::ReadRequest(byteproto::kChannelListTags);
const Frame kCurrent = byteproto::ReadRequest(byteproto::kCurrentChannelTags);
const Frame kPersonality = byteproto::ReadRequest(byteproto::kPersonalityTags);
const Frame kPower = byteproto::ReadRequest(byteproto::kPowerTags);
const Frame kNetwork = byteproto::ReadRequest(byteproto::kNetworkTags);
const Frame kCallSign = byteproto::ReadRequest(byteproto::kCallSignTags);
const Frame kSave = byteproto::SaveRequest();

// Names the sent frames, so that a mismatch reads well.
std::vector<std::string> Names(const std::vector<Frame>& frames)
{
    const std::vector<std::pair<Frame, std::string>> known = {
        {kHs1, "hs1"}, {kHs2, "hs2"}, {kHs3, "hs3"}, {kBase, "base"}, {kChannels, "channels"},
        {kCurrent, "current"}, {kPersonality, "personality"}, {kPower, "power"}, {kNetwork, "network"},
        {kCallSign, "callsign"}, {kSave, "save"},
    };
    std::vector<std::string> names;
    for (const Frame& f : frames) {
        // The default is "?" plus hex. A known frame gets its name; an unknown frame with 'W' at
        // byte 1 becomes "write " plus its byte 5, such as "write h".
        std::string name = "?" + Hex(f);
        for (const auto& [k, n] : known)
            if (k == f) name = n;
        if (name[0] == '?' && f.size() > 5 && f[1] == 'W') name = std::string("write ") + static_cast<char>(f[5]);
        names.push_back(name);
    }
    return names;
}

class ByteFrameExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Timeouts run a thousand times faster, so silent requests end quickly; TearDown restores
        // the scale.
        SetTimeoutScale(0.001);
        // The sink may be called from the closing thread as well, so the log is guarded by a
        // mutex.
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(text);
        });
        // The capabilities are global, so they are saved here and restored in TearDown, keeping
        // each test's flags out of the next.
        savedCapabilities = g_DeviceData.Capabilities;
    }
    void TearDown() override
    {
        g_DeviceData.Capabilities = savedCapabilities;
        SetLogSink({});
        SetTimeoutScale(1.0);
    }

    // Runs a command script through the data model's command table. The
    // outcome travels through the unit of work (the result stays -1 unless a
    // handler sets it otherwise).
    void RunScript(const std::string& script)
    {
        // The flag arrays are copied before every run, so a per-case change to editable takes
        // effect.
        std::memcpy(g_DeviceData.Capabilities.EditableFlags, editable, sizeof editable);
        std::memcpy(g_DeviceData.Capabilities.NetworkFieldFlags, network, sizeof network);
        // The command name is the script's first item, up to the first separator.
        const std::string name = script.substr(0, script.find("\x04\x04"));
        EXPECT_EQ(model.ExecuteCommand(&unit, script.c_str(), 0, name.c_str()), -1);
    }

    TempHome home;   // the log's folder
    ScriptedController controller;
    IController* slot = &controller;
    // The model is given the address of a slot holding the controller, not the controller itself.
    DataModel model{&slot};
    RecordingUnit unit;
    // Write cases switch on index 3 (base information) and index 19 (call sign).
    std::uint8_t editable[20] = {};
    std::uint8_t network[9] = {};
    std::mutex logMutex;
    std::vector<std::string> log;
    ModelCapabilities savedCapabilities;
};

using FrameNames = std::vector<std::string>;

} // namespace

TEST_F(ByteFrameExchange, RequestsCarryTheirReplyPatternAndTimeouts)
{
    RunScript(Script({"OnReadAll", "5", "6", "7", "8"}));
    // The last request sent is the closing first handshake, so these are its attributes.
    const _serialagreementcluster& a = controller.lastAttributes;   // the exit frame's
    EXPECT_EQ(a.headLength, 4);
    EXPECT_EQ(a.tailLength, 4);
    EXPECT_EQ(0, std::memcmp(a.head, byteproto::kExpectHandshake1.data(), 4));
    EXPECT_EQ(0, std::memcmp(a.tail, byteproto::kExpectHandshake1.data(), 4));
    // The timeout is scaled like every timeout, so 3000 becomes ScaledMs(3000).
    EXPECT_EQ(a.timeoutMs, ScaledMs(3000));
    EXPECT_EQ(a.retryIntervalMs, 200u) << "the pause between sends paces the line; only time-outs are scaled";
    // Two retries after the first send make three sends of an unanswered request, as the
    // silent-step cases count.
    EXPECT_EQ(a.retryCount, 2u);
    EXPECT_EQ(a.flag, 0);
}

TEST_F(ByteFrameExchange, ReadFollowsTheCodesOfItsScript)
{
    struct Case {
        std::string script;
        FrameNames frames;
        std::vector<std::string> events;
    };
    // Every read begins with the three handshakes and the four section reads for codes 5 to 8.
    // What comes after depends on the later codes, and the exit hs1 always comes last.
    const FrameNames head = {"hs1", "hs2", "hs3", "base", "channels", "current", "personality"};
    auto with = [&](FrameNames tail) {
        FrameNames all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const std::vector<std::string> sections = {"5:R", "6:R", "7:R", "8:R"};
    auto events = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = sections;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // Code 22 reads power, 27 reads network and 32 reads the call sign. 9 adds nothing, and a
    // later 27 still runs. In the last case nothing follows power, so 32 is never reached.
    const Case cases[] = {
        {Script({"OnReadAll", "5", "6", "7", "8", "22", "27", "32"}),
         with({"power", "network", "callsign", "hs1"}), events({"22:R", "27:R", "32:R", "finish:1"})},
        {Script({"OnReadAll", "5", "6", "7", "8", "9"}), with({"hs1"}), events({"finish:1"})},
        {Script({"OnReadAll", "5", "6", "7", "8", "9", "27"}), with({"network", "hs1"}), events({"27:R", "finish:1"})},
        {Script({"OnReadAll", "5", "6", "7", "8", "22", "44", "0", "32"}), with({"power", "hs1"}),
         events({"22:R", "finish:1"})},
    };
    for (const Case& c : cases) {
        controller.sent.clear();
        unit.events.clear();
        RunScript(c.script);
        EXPECT_EQ(Names(controller.sent), c.frames);
        EXPECT_EQ(unit.events, c.events);
    }
    // Successful exchanges log nothing.
    EXPECT_TRUE(log.empty());
}

TEST_F(ByteFrameExchange, SilentStepEndsTheExchangeWithItsLogLineAndTheExitFrame)
{
    struct Case {
        std::string script;
        Frame silent;
        const char* logLine;
        FrameNames frames;                    // after the silent request's three sends
        std::vector<std::string> events;
    };
    const std::string read = Script({"OnReadAll", "5", "6", "7", "8", "22", "27", "32"});
    // The write script pairs each section with its code: personality 10, channel list 11, current
    // channel 12, base information 13, power 23.
    const std::string write = Script({"OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "1"}), "10",
                                      Section({"OnSetChannelList", "0"}), "11", Section({"OnSetCurrentChannel", "0", "1"}),
                                      "12", Section({"OnSetBaseInfo", "M", "S", "H", "1", "2"}), "13",
                                      Section({"OnSetPowerManagent", "9.5", "10"}), "23"});
    const std::string cal = Script({"OnWriteInputVoltageCal", Section({"OnCalibrateInputVoltage", "1"}), "26"});
    // A silent section read is delivered as a null frame ("-") before finish:0, while a failed
    // handshake delivers nothing. When hs1 itself goes unanswered, read and write send nothing
    // after its three tries. A silent save is delivered under code 35.
    const Case cases[] = {
        {read, kHs1, "OnReadAll()::握手第1次失败", {}, {"finish:0"}},
        {read, kHs2, "OnReadAll()::握手第2次失败", {"hs1"}, {"finish:0"}},
        {read, kHs3, "OnReadAll()::握手第3次失败", {"hs1"}, {"finish:0"}},
        {read, kBase, "OnReadAll()::读取电台基本信息", {"hs1"}, {"5:-", "finish:0"}},
        {read, kChannels, "OnReadAll()::读取电台频道信息", {"hs1"}, {"5:R", "6:-", "finish:0"}},
        {read, kCurrent, "OnReadAll()::读取电台当前信道号", {"hs1"}, {"5:R", "6:R", "7:-", "finish:0"}},
        {read, kPersonality, "OnReadAll()::读取电台个性化参数", {"hs1"},
         {"5:R", "6:R", "7:R", "8:-", "finish:0"}},
        {read, kPower, "OnReadAll()::读取电源参数失败", {"hs1"},
         {"5:R", "6:R", "7:R", "8:R", "22:-", "finish:0"}},
        {read, kNetwork, "OnReadAll()::读取网络参数失败", {"hs1"},
         {"5:R", "6:R", "7:R", "8:R", "22:R", "27:-", "finish:0"}},
        {read, kCallSign, "OnReadAll()::读取CallSign参数失败", {"hs1"},
         {"5:R", "6:R", "7:R", "8:R", "22:R", "27:R", "32:-", "finish:0"}},
        {write, kHs1, "OnWriteAll()::握手第一次失败", {}, {"finish:0"}},
        {write, kHs2, "OnWriteAll()::握手第二次失败", {"hs1"}, {"finish:0"}},
        {write, kHs3, "OnWriteAll()::握手第三次失败", {"hs1"}, {"finish:0"}},
        {write, kSave, "OnWriteAll()::发送参数保存命令", {"hs1"},
         {"10:A", "11:A", "12:A", "23:A", "35:-", "finish:0"}},
        {cal, kSave, "OnWriteInputVoltageCal()::发送参数保存命令失败", {"hs1"},
         {"26:A", "finish:0"}},
    };
    for (const Case& c : cases) {
        controller.sent.clear();
        controller.silentSends.clear();
        // -1 keeps every send of that frame silent, retries included.
        controller.silentSends[c.silent] = -1;
        unit.events.clear();
        log.clear();
        RunScript(c.script);
        EXPECT_EQ(log, std::vector<std::string>{c.logLine});
        // Three sends of the silent request, then what follows it.
        auto first = std::find(controller.sent.begin(), controller.sent.end(), c.silent);
        ASSERT_NE(first, controller.sent.end()) << c.logLine;
        // The first send and its two retries must all be there.
        ASSERT_GE(controller.sent.end() - first, 3) << c.logLine;
        EXPECT_TRUE(first[1] == c.silent && first[2] == c.silent) << c.logLine;
        EXPECT_EQ(Names(std::vector<Frame>(first + 3, controller.sent.end())), c.frames) << c.logLine;
        EXPECT_EQ(unit.events, c.events) << c.logLine;
        // Lock 1 is taken once and released once, even when the exchange fails.
        EXPECT_EQ(controller.locks, (std::vector<std::string>{"lock 1", "unlock 1"})) << c.logLine;
        controller.locks.clear();
    }
}

TEST_F(ByteFrameExchange, AReplyCarryingTagsTheReadDidNotAskForIsNoAnswer)
{
    // A read reply from items: 02 'R' 01 'z' length(2) items check 03.
    auto reply = [](std::initializer_list<std::pair<char, Frame>> items) {
        // The body starts with 01 'z' and a two-byte length, filled in below. Each item is its
        // tag, 00, a length byte, then the value.
        Frame body{0x01, 'z', 0x00, 0x00};
        for (const auto& [tag, value] : items) {
            body.push_back(static_cast<std::uint8_t>(tag));
            body.push_back(0x00);
            body.push_back(static_cast<std::uint8_t>(value.size()));
            body.insert(body.end(), value.begin(), value.end());
        }
        // The length counts the body after its first four bytes. The channel reply's one 'r' item
        // is 3 + 9 = 12 bytes, so byte 3 is 12.
        body[3] = static_cast<std::uint8_t>(body.size() - 4);
        // Wrap adds the head byte, 'R', the check byte and the end byte around the body.
        return byteproto::Wrap('R', body.data(), body.size());
    };
    const Frame channels = reply({{'r', Frame(9, 1)}});
    const Frame base = reply({{'i', Frame{1}}, {'k', Frame{'M'}}, {'l', Frame{'F'}}, {'m', Frame{'H'}},
                              {'n', Frame{'S'}}, {'o', Frame{'4'}}, {'p', Frame{'5'}}, {'s', Frame{0}}});
    const Frame modelAndReserved = reply({{'k', Frame{'M'}}, {'s', Frame{0}}});
    const Frame empty = reply({});
    struct Case {
        const char* name;
        std::vector<Frame> replies;   // to the base-information read, in order
        int sends;
        std::vector<std::string> events;
    };
    const std::string all = std::string(byteproto::kBaseInfoTags);
    // The other sections deliver these tags: 6 delivers 'r', 7 delivers 'g' and 'v', 8 delivers
    // the personality tags.
    const std::vector<std::string> others = {"6:r", "7:gv", "8:" + std::string(byteproto::kPersonalityTags),
                                             "finish:1"};
    auto events = [&](std::string first) {
        std::vector<std::string> e{first};
        e.insert(e.end(), others.begin(), others.end());
        return e;
    };
    // A stray or incomplete reply costs one send, and the next scripted reply answers the repeat.
    // Three bad replies use up all three sends, so step 5 is delivered as "unusable" and the
    // exchange finishes 0.
    const Case cases[] = {
        {"the channel list's reply, then its own", {channels, base}, 2, events("5:" + all)},
        {"its own tags, all of them", {base}, 1, events("5:" + all)},
        {"its own tags, not all of them: the repeat gets them", {modelAndReserved}, 2, events("5:" + all)},
        {"no item at all: the repeat gets them", {empty}, 2, events("5:" + all)},
        {"another read's reply to every send", {channels, channels, channels}, 3, {"5:unusable", "finish:0"}},
        {"replies lacking asked items to every send", {modelAndReserved, modelAndReserved, empty}, 3,
         {"5:unusable", "finish:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.sent.clear();
        controller.replies.clear();
        controller.replies[kBase] = c.replies;
        log.clear();
        // The tags each delivery carries, so that a stray reply shows.
        struct TagUnit : IThreadAffair {
            std::vector<std::string> events;
            bool Deliver(BroadcastValue value, BroadcastType type) override
            {
                const auto* frame = IsSectionReason(value) ? nullptr : reinterpret_cast<const protocol*>(value);
                std::string tags = frame ? "" : ReasonName(value);
                // Items start at byte 6, after 02 'R' 01 'z' and the two length bytes. Each item
                // is a 3-byte header plus its length from p+2, and the walk stops before the check
                // and end bytes. For 'k' with length 2 at byte 6, the next item starts at 6 + 3 +
                // 2 = 11.
                for (int p = 6; frame && p + 3 <= frame->getLength() - 2;) {
                    tags += static_cast<char>(frame->getData()[p]);
                    p += 3 + frame->getData()[p + 2];
                }
                events.push_back(std::to_string(type) + ":" + tags);
                return true;
            }
            bool Finish(BroadcastValue value) override
            {
                events.push_back("finish:" + std::to_string(SignedValue(value)));
                return true;
            }
        } tagUnit;
        const std::string script = Script({"OnReadAll", "5", "6", "7", "8"});
        model.ExecuteCommand(&tagUnit, script.c_str(), 0, "OnReadAll");
        // Counts how many times the base-information read went out.
        EXPECT_EQ(std::count(controller.sent.begin(), controller.sent.end(), kBase), c.sends);
        EXPECT_EQ(tagUnit.events, c.events);
    }
}

TEST_F(ByteFrameExchange, AReadReplyHoldingAnAskedItemTwiceIsNoAnswer)
{
    // The radio holds channel 4 of five; a second copy of the item rides in
    // the same reply, its length and check byte right.
    using simframe::operator+;
    const Frame mask = simframe::Item('v', Frame{0x00, 0x01});
    const Frame own = simframe::ReadReply(simframe::Item('g', Frame{4}) + mask);
    // The channel item appears twice with different values, 4 and then 5. maskTwice repeats an
    // identical mask item.
    const Frame channelTwice = simframe::ReadReply(simframe::Item('g', Frame{4}) + mask + simframe::Item('g', Frame{5}));
    const Frame maskTwice = simframe::ReadReply(simframe::Item('g', Frame{4}) + mask + mask);
    struct Case {
        const char* name;
        std::vector<Frame> replies;   // to the current-channel read, in order
        int sends;
        std::vector<std::string> events;
        int channel;   // decoded from what the section delivered; -1 for nothing
    };
    // Channel 4 is decoded only from a reply the section accepts. A duplicated item is refused
    // even when both copies agree; with every send refused, step 7 is "unusable" and nothing is
    // decoded.
    const Case cases[] = {
        {"the channel twice: the repeat gets the radio's own reply", {channelTwice, own}, 2,
         {"5:R", "6:R", "7:R", "8:R", "finish:1"}, 4},
        {"the mask twice with one value", {maskTwice, own}, 2, {"5:R", "6:R", "7:R", "8:R", "finish:1"}, 4},
        {"an item twice at every send", {channelTwice, channelTwice, maskTwice}, 3, {"5:R", "6:R", "7:unusable", "finish:0"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.sent.clear();
        controller.replies.clear();
        controller.replies[kCurrent] = c.replies;
        // Decodes the current-channel section as its page does.
        struct DecodingUnit : IThreadAffair {
            std::vector<std::string> events;
            DeviceData record;
            bool Deliver(BroadcastValue value, BroadcastType type) override
            {
                const auto* frame = IsSectionReason(value) ? nullptr : reinterpret_cast<const protocol*>(value);
                events.push_back(std::to_string(type) + ":" +
                                 (frame ? std::string(1, static_cast<char>(frame->getData()[1])) : ReasonName(value)));
                // Only code 7, the current-channel section, is parsed. ParseByteFrameReply answers
                // 1 on success.
                if (frame && type == 7) {
                    EXPECT_EQ(byteproto::ParseByteFrameReply(frame->getData(), frame->getLength(), &record), 1);
                }
                return true;
            }
            bool Finish(BroadcastValue value) override
            {
                events.push_back("finish:" + std::to_string(SignedValue(value)));
                return true;
            }
        } decoding;
        // -1 stays if no frame for code 7 is ever parsed.
        decoding.record.Parameters.CurrentChannel = -1;
        const std::string script = Script({"OnReadAll", "5", "6", "7", "8"});
        model.ExecuteCommand(&decoding, script.c_str(), 0, "OnReadAll");
        EXPECT_EQ(std::count(controller.sent.begin(), controller.sent.end(), kCurrent), c.sends);
        EXPECT_EQ(decoding.events, c.events);
        EXPECT_EQ(decoding.record.Parameters.CurrentChannel, c.channel);
    }
}

TEST_F(ByteFrameExchange, WriteSendsTheSectionsTheFlagsAllow)
{
    const std::string base = Section({"OnSetBaseInfo", "M", "S", "H", "1", "2"});
    const std::string power = Section({"OnSetPowerManagent", "9.5", "10"});
    const std::string head = Script({"OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "1"}), "10",
                                     Section({"OnSetChannelList", "1", "433000000", "433000000", "1"}), "11",
                                     Section({"OnSetCurrentChannel", "0", "1"}), "12", base, "13", power, "23"});
    const std::string call = Section({"OnSetCallSign", "CALL", "5"});
    const std::string net = Section({"OnSetNetworkParameter", "1", "2101", "host", "mnt", "u", "p", "apn", "ag"});
    struct Case {
        const char* name;
        std::vector<int> editableOn;
        std::string script;
        FrameNames frames;
        std::vector<std::string> events;
    };
    // Personality (h), channel list (q), current channel (g) and power (v) are always written.
    // Editable flag 3 adds base information (l), and network code 28 adds y. Flag 19 with code 33
    // adds the call sign (H), while a network section with code 0 is not written.
    const Case cases[] = {
        {"no flags, no call sign or network", {}, head,
         {"hs1", "hs2", "hs3", "write h", "write q", "write g", "write v", "save", "hs1"},
         {"10:A", "11:A", "12:A", "23:A", "finish:1"}},
        {"base info flag, network code 28", {3}, head + "\x04\x04" + Script({net, "28"}),
         {"hs1", "hs2", "hs3", "write h", "write q", "write g", "write l", "write v", "write y", "save", "hs1"},
         {"10:A", "11:A", "12:A", "13:A", "23:A", "28:A", "finish:1"}},
        {"call sign flag, network section with another code", {19}, head + "\x04\x04" + Script({call, "33", net, "0"}),
         {"hs1", "hs2", "hs3", "write h", "write q", "write g", "write v", "write H", "save", "hs1"},
         {"10:A", "11:A", "12:A", "23:A", "33:A", "finish:1"}},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(editable), std::end(editable), 0);
        // Cleared every case, because the fixture's array persists from one loop pass to the next.
        for (int i : c.editableOn) editable[i] = 1;
        controller.sent.clear();
        unit.events.clear();
        RunScript(c.script);
        EXPECT_EQ(Names(controller.sent), c.frames) << c.name;
        EXPECT_EQ(unit.events, c.events) << c.name;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ByteFrameExchange, SectionThatCannotBeFramedFailsItsStepWithoutSendingIt)
{
    const std::string script =
        Script({"OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "1"}), "10",
                Section({"OnSetChannelList", "-4"}), "11", Section({"OnSetCurrentChannel", "0", "1"}), "12"});
    // A channel count of "-4" cannot be framed. Step 11 fails before any send, the failure is
    // logged, the exit hs1 goes out, and only the personality write (step 10) was sent.
    RunScript(script);
    EXPECT_EQ(Names(controller.sent), (FrameNames{"hs1", "hs2", "hs3", "write h", "hs1"}));
    EXPECT_EQ(unit.events, (std::vector<std::string>{"10:A", "finish:0"}));
    EXPECT_EQ(log, std::vector<std::string>{"OnWriteAll()::设置信道列表"});
}

TEST_F(ByteFrameExchange, CalibrationRestartsItsHandshakesOnceEach)
{
    const std::string script = Script({"OnWriteInputVoltageCal", Section({"OnCalibrateInputVoltage", "1"}), "26"});
    struct Case {
        const char* name;
        std::map<Frame, int> silent;   // sends without an answer
        bool ok;
        FrameNames frames;
        std::vector<std::string> log;
    };
    // A failed second or third handshake restarts the handshakes from hs1 once. With hs2 silent
    // for 3 sends, the second round succeeds; with 6, both rounds fail, the failure is logged and
    // the exit hs1 ends the exchange.
    const Case cases[] = {
        {"second handshake fails once", {{kHs2, 3}}, true,
         {"hs1", "hs2", "hs2", "hs2", "hs1", "hs2", "hs3", "write x", "save", "hs1"}, {}},
        {"third handshake fails once", {{kHs3, 3}}, true,
         {"hs1", "hs2", "hs3", "hs3", "hs3", "hs1", "hs2", "hs3", "write x", "save", "hs1"}, {}},
        {"second handshake fails twice", {{kHs2, 6}}, false,
         {"hs1", "hs2", "hs2", "hs2", "hs1", "hs2", "hs2", "hs2", "hs1"},
         {"OnWriteInputVoltageCal()::握手第二次失败"}},
        {"first handshake fails: the exit frame still goes out", {{kHs1, 3}}, false,
         {"hs1", "hs1", "hs1", "hs1"}, {"OnWriteInputVoltageCal()::握手第一次失败"}},
    };
    for (const Case& c : cases) {
        controller.sent.clear();
        // Copied fresh each case, so the silent counts start over.
        controller.silentSends = c.silent;
        unit.events.clear();
        log.clear();
        RunScript(script);
        EXPECT_EQ(Names(controller.sent), c.frames) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        // Only the final event is checked: the outcome.
        EXPECT_EQ(unit.events.back(), c.ok ? "finish:1" : "finish:0") << c.name;
    }
}

// The link is closed (a disconnect, the program's shutdown) while the
// exchange's own closing exit frame waits for its answer: the radio has been
// told to leave configuration once, and is not told again.
TEST_F(ByteFrameExchange, ACutDuringTheClosingExitFrameSendsItOnlyOnce)
{
    const struct {
        const char* name;
        std::string script;
        FrameNames frames;
    } cases[] = {
        {"read", Script({"OnReadAll", "5", "6", "7", "8"}),
         {"hs1", "hs2", "hs3", "base", "channels", "current", "personality", "hs1"}},
        {"write", Script({"OnWriteAll", Section({"OnSetPersonality", "1", "2", "3", "4", "5", "1"}), "10",
                          Section({"OnSetChannelList", "1", "433000000", "433000000", "1"}), "11",
                          Section({"OnSetCurrentChannel", "0", "1"}), "12", Section({"OnSetBaseInfo", "M"}), "13",
                          Section({"OnSetPowerManagent", "9.5", "10"}), "23"}),
         {"hs1", "hs2", "hs3", "write h", "write q", "write g", "write v", "save", "hs1"}},
        {"calibration", Script({"OnWriteInputVoltageCal", Section({"OnCalibrateInputVoltage", "1"}), "26"}),
         {"hs1", "hs2", "hs3", "write x", "save", "hs1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.ResetLink(true);
        controller.sent.clear();
        unit.events.clear();
        int handshakes = 0;
        std::thread closer;
        // The second first-handshake is the exit frame: the link starts closing
        // while it waits, and the closing ends that wait.
        controller.onSend = [&](const Frame& frame) {
            // The first hs1 opens the exchange; the second is the exit frame.
            if (frame != kHs1 || ++handshakes != 2) return false;
            // The closing runs on another thread, as a disconnect or shutdown would. The hook then
            // blocks until the closing cancels the wait through ClientControl, and answers
            // nothing.
            closer = std::thread([&] { model.OnClosing(); });
            EXPECT_TRUE(controller.WaitForWaitsEnded());
            return true;
        };
        RunScript(c.script);
        ASSERT_TRUE(closer.joinable());
        // Joined before OnClosed, so the closing has finished first.
        closer.join();
        model.OnClosed();
        // Cleared before the next case, because the hook captures this pass's locals.
        controller.onSend = nullptr;

        // The exit hs1 appears once: the cut does not cause it to be sent again.
        EXPECT_EQ(Names(controller.sent), c.frames);
        // A cut finishes with kFinishCut, neither 1 nor 0.
        EXPECT_EQ(unit.events.back(), "finish:" + std::to_string(SignedValue(kFinishCut)));
    }
}

TEST_F(ByteFrameExchange, BuilderWithoutItemsSendsNothingAndStoresNull)
{
    const DataModel::ByteFrameRequest builders[] = {
        &DataModel::SendHandshake1,      &DataModel::SendHandshake2,   &DataModel::SendHandshake3,
        &DataModel::RequestBaseInfo,     &DataModel::RequestChannelList, &DataModel::RequestCurrentChannel,
        &DataModel::RequestPersonality,  &DataModel::RequestPower,     &DataModel::RequestNetwork,
        &DataModel::RequestCallSign,     &DataModel::WritePersonality, &DataModel::WriteChannelList,
        &DataModel::WriteCurrentChannel, &DataModel::WriteBaseInfo,    &DataModel::WritePower,
        &DataModel::WriteCallSign,       &DataModel::WriteNetwork,     &DataModel::WriteCalibration,
        &DataModel::SendSave,
    };
    // reply starts at a non-null marker, so a builder that skips writing null is caught.
    protocol marker(1);
    for (auto builder : builders) {
        protocol* reply = &marker;
        (model.*builder)(nullptr, nullptr, &reply);
        EXPECT_EQ(reply, nullptr);
    }
    EXPECT_TRUE(controller.sent.empty());
}

TEST_F(ByteFrameExchange, ParseReplyOfKindOneChecksThenDecodes)
{
    // Item 'k' holds 2 value bytes, so the length byte 5 = 3 header bytes + 2 value bytes.
    Frame good{0x02, 'R', 0x01, 'z', 0x00, 0x05, 'k', 0x00, 0x02, 'Q', '7'};
    good.push_back(byteproto::CheckByte(good.data() + 1, good.size() - 1));
    good.push_back(0x03);
    Frame bad = good;
    // Flips the low bit of the check byte only.
    bad[bad.size() - 2] ^= 0x01;
    protocol goodFrame(good.data(), 0, static_cast<int>(good.size()), nullptr);
    protocol badFrame(bad.data(), 0, static_cast<int>(bad.size()), nullptr);

    DeviceData record;
    // A bad check byte gives 0 and leaves the record's model name empty.
    EXPECT_EQ(model.ParseReply(&badFrame, &record, 1), 0);
    EXPECT_EQ(record.Parameters.ModelName, "");
    EXPECT_EQ(model.ParseReply(&goodFrame, &record, 1), 1);
    EXPECT_EQ(record.Parameters.ModelName, "Q7");
    // Kind 3 refuses the same good frame.
    EXPECT_EQ(model.ParseReply(&goodFrame, &record, 3), 0);
}

TEST_F(ByteFrameExchange, ConnectHandsPortBaudAndFramingToTheController)
{
    const std::string byId = "/dev/serial/by-id/usb-Generic_USB_Serial_Adapter_0123456789ABCDEF-if00-port0";
    // Guards that the port name really exceeds 50 characters.
    ASSERT_GT(byId.size(), 50u);
    struct Case {
        std::string script;
        std::intptr_t result;
    };
    // 0 means the settings were handed to the controller. A missing baud, an empty path, a path of
    // over 300 characters or a 51-digit baud each give -1, with no toggle.
    const Case cases[] = {
        {Script({"OnDeviceConnected", byId, "9600"}), 0},
        {Script({"OnDeviceConnected", "/dev/ttyUSB0"}), -1},
        {Script({"OnDeviceConnected", "", "9600"}), -1},
        {Script({"OnDeviceConnected", "/dev/" + std::string(300, 'x'), "9600"}), -1},
        {Script({"OnDeviceConnected", "/dev/ttyUSB0", std::string(51, '9')}), -1},
    };
    for (const Case& c : cases) {
        controller.toggled.clear();
        EXPECT_EQ(model.ExecuteCommand(&unit, c.script.c_str(), 0, "OnDeviceConnected"), c.result) << c.script;
        EXPECT_EQ(controller.toggled.size(), c.result == 0 ? 1u : 0u) << c.script;
    }

    model.ExecuteCommand(&unit, Script({"OnDeviceConnected", byId, "9600"}).c_str(), 0, "OnDeviceConnected");
    ASSERT_EQ(controller.toggled.size(), 1u);
    const _DeviceUnit& settings = controller.toggled[0];
    // portName is UTF-16. Widening the bytes one by one works because the path is plain ASCII.
    EXPECT_EQ(std::u16string(settings.portName), std::u16string(byId.begin(), byId.end()));
    EXPECT_EQ(settings.baudRate, 9600u);
    EXPECT_TRUE(controller.toggledWithFactory[0]);
    // The settings point at the controller's attribute record, which the model filled with head 02
    // and tail 03.
    EXPECT_EQ(settings.attributes, &controller.linkAttributes);
    EXPECT_EQ(controller.linkAttributes.headLength, 1);
    EXPECT_EQ(controller.linkAttributes.head[0], 0x02);
    EXPECT_EQ(controller.linkAttributes.tailLength, 1);
    EXPECT_EQ(controller.linkAttributes.tail[0], 0x03);

    // The text family's framing for its edition.
    model.SetEdition(9);
    model.ExecuteCommand(&unit, Script({"OnDeviceConnected", "/dev/ttyACM0", "115200"}).c_str(), 0,
                         "OnDeviceConnected");
    // The edition is reset before checking. The framing that the connect wrote stays in
    // linkAttributes.
    model.SetEdition(-1);
    EXPECT_EQ(controller.linkAttributes.headLength, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(controller.linkAttributes.head)), "\n");
    EXPECT_EQ(controller.linkAttributes.tailLength, 2);

    // A unit of work that refuses the settings leaves the command failed.
    controller.toggleAnswer = 0;
    EXPECT_EQ(model.ExecuteCommand(&unit, Script({"OnDeviceConnected", "/dev/ttyS0", "9600"}).c_str(), 0,
                                   "OnDeviceConnected"),
              -1);
}

TEST_F(ByteFrameExchange, AccessCodeComesFromTheSettingsFileWhenItHoldsOne)
{
    // Registered so that the settings file can be read.
    RegisterRiniStoresForTest();
    struct Case {
        const char* settings;   // null: no settings file
        std::string sent;
    };
    const std::string builtIn(byteproto::kConfigAccessCode);
    // Only an eight-digit code in [radio] replaces the built-in code. Four digits, a non-digit, or
    // a file without the radio key keep the built-in code.
    const Case cases[] = {
        {nullptr, builtIn},
        {"<vask name=rini>\n    [radio]\n        accessCode=12345678\n</vask>\n", "12345678"},
        {"<vask name=rini>\n    [radio]\n        accessCode=1234\n</vask>\n", builtIn},
        {"<vask name=rini>\n    [radio]\n        accessCode=1234567x\n</vask>\n", builtIn},
        {"<vask name=rini>\n    [language]\n        lan=English\n</vask>\n", builtIn},
    };
    for (const Case& c : cases) {
        // Removed every case so that an earlier case's file cannot carry over.
        std::filesystem::remove(home / "configs-pelorn/settings.rini");
        if (c.settings) home.Put("configs-pelorn/settings.rini", c.settings);
        controller.sent.clear();
        TextTokenizer items("OnReadAll", 9, "\x04\x04");
        protocol* reply = nullptr;
        // Called directly, so exactly one frame is sent and its reply is deleted here.
        model.SendHandshake3(nullptr, &items, &reply);
        delete reply;
        ASSERT_EQ(controller.sent.size(), 1u);
        const Frame& f = controller.sent[0];
        // The frame is 15 bytes, with the code at bytes 5 to 12.
        ASSERT_EQ(f.size(), 15u);
        EXPECT_EQ(std::string(f.begin() + 5, f.begin() + 13), c.sent) << (c.settings ? c.settings : "no settings");
        // The check taken over bytes 1 to 13, the check byte included, comes to zero.
        EXPECT_EQ(byteproto::CheckByte(f.data() + 1, 13), 0);
    }
}
