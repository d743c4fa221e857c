// The log over a line that damages what it carries: network writes and reads
// carrying a planted password go through the real link client, link and
// recogniser to a simulated radio whose answers come cut, with bytes lost or
// added, behind echoes of their requests, late, between other frames, and
// without their STX in two pieces, the second read only with the next answer.
// Every line logged is looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/serial/Log.h"
#include "device/byteframe/ByteFrame.h"
#include "device/link/FrameLogMask.h"
#include "device/link/SerialClientService.h"
#include "device/recognise/UserProtocolManagerService.h"
#include "support/TempHome.h"
#include "tools/simradio/lib/ByteFrameFamily.h"
#include "tools/simradio/lib/ByteFrames.h"
#include "tools/simradio/lib/SimRadio.h"

using namespace simframe;

namespace {

// Each seed costs a few short time-outs; the sanitizer builds run fewer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kSeeds = 40;
#else
constexpr std::uint32_t kSeeds = 100;
#endif
// Short enough to run out often; an answer that misses it arrives while the
// next request waits, which is one more way for bytes to be dropped.
constexpr std::uint32_t kTimeoutMs = 20;

// Deterministic choices (the engine's sequence is fixed by the standard).
// The byte-frame link's settings, kept alive while a client opened with them
// runs.
struct ByteFrameLinkSettings {
    ByteFrameLinkSettings()
    {
        attributes.Reset(0);
        attributes.SetHead("\x02", 1);
        attributes.SetTail("\x03", 1);
    }
    // A client on the radio's port at 115200 baud, or null.
    SerialClientService* Acquire(const SimRadio& radio)
    {
        _DeviceUnit unit;
        unit.kind = 1;
        unit.baudRate = 115200;
        const std::u16string port(radio.Path().begin(), radio.Path().end());
        unit.SetPortName(port.c_str());
        unit.attributes = &attributes;
        unit.factory = &factory;
        return SerialClientService::Acquire(&unit);
    }

    _serialagreementcluster attributes;
    PlacementnewConstructor<UserProtocolManagerService, ProtocolManagerService> factory{
        CreateUserProtocolManagerService};
};

class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : engine_() % n; }
    bool OneIn(std::size_t n) { return Below(n) == 0; }

private:
    std::mt19937 engine_;
};

// The byte-frame radio behind a bad line: from answer `from` on, each answer
// may come after another frame, behind the echo of its request, cut, with
// bytes lost or added, and before another frame. A reply that carries the
// password may lose its STX and come in two pieces (`splitFirst`: the first
// such reply does), the second piece ahead of the next answer, so that the
// program reads them apart. Runs on the radio's thread.
class FaultyLine : public IRadioFamily {
public:
    FaultyLine(std::uint32_t seed, int from, bool splitFirst)
        : dice_(seed ^ 0x5EEDu), from_(from), splitNext_(splitFirst)
    {
    }

    std::string Name() const override { return "faulty"; }
    void Consume(Bytes& input, std::vector<RadioExchange>& out) override
    {
        const std::size_t first = out.size();
        radio_.Consume(input, out);
        for (std::size_t i = first; i < out.size(); ++i) {
            if (++answered_ >= from_ && out[i].valid) out[i].reply = Disturbed(out[i].request, out[i].reply);
        }
    }
    Bytes UnaskedFrame() override { return radio_.UnaskedFrame(); }
    Bytes Damage(const Bytes& reply) override { return radio_.Damage(reply); }
    ByteFrameFamily& Radio() { return radio_; }

private:
    Bytes Disturbed(const Bytes& request, const Bytes& reply)
    {
        Bytes out;
        out.swap(rest_);
        if (dice_.OneIn(4)) out = out + Damaged(OtherFrame());
        if (dice_.OneIn(2)) out = out + Damaged(request);   // the line echoes
        const std::size_t password = PasswordItem(reply);
        if (password != 0 && (splitNext_ || dice_.OneIn(3))) {
            splitNext_ = false;
            const std::size_t cut = SplitPoint(reply, password);
            rest_.assign(reply.begin() + static_cast<std::ptrdiff_t>(cut), reply.end());
            return out + Bytes(reply.begin() + 1, reply.begin() + static_cast<std::ptrdiff_t>(cut));
        }
        out = out + Damaged(reply);
        if (dice_.OneIn(4)) out = out + Damaged(OtherFrame());
        return out;
    }
    // Where the password's item begins in a read reply, or 0.
    static std::size_t PasswordItem(const Bytes& reply)
    {
        if (reply.size() < 8 || reply[1] != 'R') return 0;
        for (std::size_t p = 6; p + 3 <= reply.size() - 2;) {
            if (reply[p] == 'D') return p;
            p += 3 + ((std::size_t{reply[p + 1]} << 8) | reply[p + 2]);
        }
        return 0;
    }
    // Where the first piece ends: right after the password's tag and length
    // half the time, else inside the password, right before its tag, or
    // anywhere after the STX.
    std::size_t SplitPoint(const Bytes& reply, std::size_t password)
    {
        const std::size_t length = (std::size_t{reply[password + 1]} << 8) | reply[password + 2];
        switch (dice_.Below(6)) {
        case 0: return password + 3 + dice_.Below(length + 1);
        case 1: return password;
        case 2: return 2 + dice_.Below(reply.size() - 2);
        default: return password + 3;
        }
    }
    Bytes OtherFrame()
    {
        switch (dice_.Below(4)) {
        case 0: return WriteAck();
        case 1: return radio_.UnaskedFrame();
        case 2: return NetworkReply();   // a stray copy of the radio's network settings
        default: return ReadReply(Item('k', "QT-100") + Item('n', "SN0001"));
        }
    }
    Bytes NetworkReply() const
    {
        Bytes items;
        for (char tag : byteproto::kNetworkTags) items = items + Item(tag, radio_.Field(ByteFrameFamily::ReadField(tag)));
        return ReadReply(items);
    }
    // None to three faults: cut short, a byte lost, a byte added.
    Bytes Damaged(Bytes f)
    {
        const std::size_t faults = dice_.Below(4);
        for (std::size_t k = 0; k < faults && !f.empty(); ++k) {
            const auto at = static_cast<std::ptrdiff_t>(dice_.Below(f.size()));
            switch (dice_.Below(3)) {
            case 0: f.resize(static_cast<std::size_t>(at)); break;
            case 1: f.erase(f.begin() + at); break;
            default: f.insert(f.begin() + at, AddedByte()); break;
            }
        }
        return f;
    }
    std::uint8_t AddedByte()
    {
        // Bytes that begin or end frames and items half the time.
        const std::uint8_t framing[] = {0x02, 0x03, 'A', 'R', 'W', 'y', 'D', 'E', 0x00, 0x01};
        return dice_.OneIn(2) ? framing[dice_.Below(sizeof framing)] : static_cast<std::uint8_t>(dice_.Below(256));
    }

    ByteFrameFamily radio_;
    Dice dice_;
    int from_;
    bool splitNext_;
    int answered_ = 0;
    Bytes rest_;   // the second piece of a reply split in two
};

// 4 to 12 bytes of printable text, now and then with GBK characters.
std::string PlantedPassword(Dice& dice)
{
    const std::string letters = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789#!%&*+-.:=?@_";
    const std::string gbk[] = {"\xC3\xDC", "\xC2\xEB", "\xB5\xE7", "\xCC\xA8"};
    std::string password;
    const std::size_t length = 4 + dice.Below(9);
    while (password.size() < length) {
        if (dice.OneIn(6)) password += gbk[dice.Below(4)];
        else password += letters[dice.Below(letters.size())];
    }
    return password;
}

class FrameLogMaskConcurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> g(logMutex_);
            log_.push_back(text);
        });
        ForgetLogSecrets();
    }
    void TearDown() override
    {
        SetLogSink({});
        ForgetLogSecrets();
    }

    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> g(logMutex_);
        std::vector<std::string> lines;
        lines.swap(log_);
        return lines;
    }

    TempHome home_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// A request as the data model sends it, its reply awaited under the head
// the program expects.
void Exchange(SerialClientService& client, const byteproto::Frame& frame, const byteproto::Expected& expected)
{
    _serialagreementcluster a;
    a.Reset(0);
    a.timeoutMs = kTimeoutMs;
    a.SetHead(reinterpret_cast<const char*>(expected.data()), 4);
    a.SetTail(reinterpret_cast<const char*>(expected.data()), 4);
    protocol request(frame.data(), 0, static_cast<int>(frame.size()), &a);
    delete client.Submit(&request);
}

// The items as hexadecimal text, "%02X" joined by blanks, as log lines show
// bytes.
std::string HexRun(const std::string& bytes)
{
    std::string text;
    char hex[4];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", b);
        text += hex;
    }
    return text;
}

} // namespace

TEST_F(FrameLogMaskConcurrency, ThePasswordNeverReachesTheLogWhateverTheLineDoes)
{
    enum Plant { Written, ReadWhole, Held, Unknown };
    std::size_t drops = 0;     // lines of dropped bytes, over every seed
    std::size_t hidden = 0;    // lines in which something was hidden
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Dice dice(seed);
        const std::string password = PlantedPassword(dice);
        // How the program came to know the password: it wrote it, it read it
        // whole once (that first answer comes clean), or the record holds it;
        // or it does not know it when its first network read comes split.
        const auto plant = static_cast<Plant>(dice.Below(4));
        ForgetLogSecrets();
        auto family = std::make_unique<FaultyLine>(seed, plant == ReadWhole ? 2 : 1, plant == Unknown);
        FaultyLine& line = *family;
        SimRadio radio(std::move(family));
        if (plant != Written) line.Radio().SetField("Server_Psw", Bytes(password.begin(), password.end()));
        if (plant == Held) NoteLogSecret(LogSecret::Held, password);
        if (dice.OneIn(2)) radio.SetPacingBaud(115200);
        for (int n = 2; n <= 6; ++n) {
            if (dice.OneIn(5)) radio.AddFault({SimFault::Overtaken, n, n, 0, {}});
        }
        ASSERT_TRUE(radio.Start());

        ByteFrameLinkSettings settings;
        SerialClientService* client = settings.Acquire(radio);
        ASSERT_NE(client, nullptr);

        std::uint8_t flags[9] = {};
        for (std::uint8_t& f : flags) f = dice.OneIn(2) ? 1 : 0;
        flags[4] = 1;   // the password's field
        const byteproto::Frame write = byteproto::WriteNetworkFrame(
            {"2", "2101", "10.0.0.1", "MNT", "user", password, "apn", "agent"}, flags);
        const byteproto::Frame read = byteproto::ReadRequest(byteproto::kNetworkTags);
        if (plant == Written) Exchange(*client, write, byteproto::kExpectWriteAck);
        if (plant == ReadWhole || plant == Unknown) Exchange(*client, read, byteproto::kExpectRead);
        for (int i = 0; i < 4; ++i) {
            // A write would teach the program the password it does not know.
            switch (plant == Unknown ? 1 + dice.Below(3) : dice.Below(4)) {
            case 0: Exchange(*client, write, byteproto::kExpectWriteAck); break;
            case 1: Exchange(*client, read, byteproto::kExpectRead); break;
            case 2: Exchange(*client, byteproto::ReadRequest(byteproto::kBaseInfoTags), byteproto::kExpectRead); break;
            default: Exchange(*client, byteproto::Handshake1(), byteproto::kExpectHandshake1); break;
            }
        }
        client->Release();
        radio.Stop();

        for (const std::string& logged : TakeLog()) {
            EXPECT_EQ(logged.find(password), std::string::npos) << password << " in " << logged;
            for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
                const std::string run = HexRun(password.substr(i, 4));
                EXPECT_EQ(logged.find(run), std::string::npos) << run << " of " << password << " in " << logged;
            }
            if (logged.find("丢弃") != std::string::npos) ++drops;
            if (logged.find("2A 2A 2A 2A") != std::string::npos) ++hidden;
        }
        if (HasFailure()) break;   // one seed's lines tell enough
    }
    // The line did damage, and the log showed it.
    EXPECT_GT(drops, kSeeds / 2);
    EXPECT_GT(hidden, kSeeds / 2);
}

namespace {

const std::string kLastPassword = "qjXtZQbu";

// The byte-frame radio whose answer to request `at` is `line` in place of its
// own. Runs on the radio's thread.
class OneAnswerReplaced : public IRadioFamily {
public:
    OneAnswerReplaced(int at, Bytes line) : at_(at), line_(std::move(line)) {}

    std::string Name() const override { return "one-replaced"; }
    void Consume(Bytes& input, std::vector<RadioExchange>& out) override
    {
        const std::size_t first = out.size();
        radio_.Consume(input, out);
        for (std::size_t i = first; i < out.size(); ++i) {
            if (++answered_ == at_) out[i].reply = line_;
        }
    }
    Bytes UnaskedFrame() override { return radio_.UnaskedFrame(); }
    Bytes Damage(const Bytes& reply) override { return radio_.Damage(reply); }

private:
    ByteFrameFamily radio_;
    int at_;
    Bytes line_;
    int answered_ = 0;
};

// The bytes a log line shows in hexadecimal behind `head` (itself hexadecimal
// text), or none when it does not show it.
Bytes LoggedBehind(const std::string& line, const std::string& head)
{
    Bytes bytes;
    const std::size_t at = line.find(head);
    if (at == std::string::npos) return bytes;
    for (std::size_t i = at + head.size(); i + 2 <= line.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i + 1, 2), nullptr, 16)));
    return bytes;
}

} // namespace

TEST_F(FrameLogMaskConcurrency, AReplyTheLineEndedInsideItsPasswordShowsNoneOfItAtAnyPace)
{
    // A network reply whose password is the last item and whose check byte is
    // an end byte (the user's value is chosen so; no other byte of the reply
    // is one of the password's), with an end byte added in front of the
    // password's item: the link takes it one byte short, at its own check
    // byte, the password's last byte standing where the check byte does. The
    // program has not learnt the password; the reads around it are of the
    // base information.
    Bytes reply = ReadReply(Item('y', Bytes{2}) + Item('z', "2101") + Item('A', "10.0.0.1") + Item('B', "MNT") +
                            Item('C', "opw9") + Item('D', kLastPassword));
    ASSERT_EQ(reply[reply.size() - 2], 0x03);
    const std::string head = HexRun(std::string(reply.begin() + 1, reply.begin() + 6));
    const Bytes item = Item('D', kLastPassword);
    reply.insert(std::search(reply.begin(), reply.end(), item.begin(), item.end()), 0x03);

    for (const unsigned baud : {0u, 115200u, 9600u}) {
        for (const int at : {1, 2, 3}) {
            SCOPED_TRACE("at " + std::to_string(baud) + " baud, request " + std::to_string(at));
            ForgetLogSecrets();
            SimRadio radio(std::make_unique<OneAnswerReplaced>(at, reply));
            radio.SetPacingBaud(baud);
            ASSERT_TRUE(radio.Start());
            ByteFrameLinkSettings settings;
            SerialClientService* client = settings.Acquire(radio);
            ASSERT_NE(client, nullptr);
            for (int n = 1; n <= 3; ++n) {
                const auto tags = n == at ? byteproto::kNetworkTags : byteproto::kBaseInfoTags;
                _serialagreementcluster a;
                a.Reset(0);
                a.timeoutMs = 3000;
                a.SetHead(reinterpret_cast<const char*>(byteproto::kExpectRead.data()), 4);
                a.SetTail(reinterpret_cast<const char*>(byteproto::kExpectRead.data()), 4);
                const byteproto::Frame frame = byteproto::ReadRequest(tags);
                protocol request(frame.data(), 0, static_cast<int>(frame.size()), &a);
                delete client->Submit(&request);
            }
            client->Release();
            radio.Stop();

            // The read reply's line and the frame's line show it.
            std::size_t shown = 0;
            for (const std::string& logged : TakeLog()) {
                const Bytes behind = LoggedBehind(logged, head);
                if (behind.empty()) continue;
                ++shown;
                for (const std::uint8_t b : behind)
                    EXPECT_EQ(kLastPassword.find(static_cast<char>(b)), std::string::npos) << logged;
            }
            EXPECT_EQ(shown, 2u);
        }
    }
}
