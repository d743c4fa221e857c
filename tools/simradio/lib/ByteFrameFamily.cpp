/*
 * Simulates the byte-frame radio. Consume cuts complete frames out of the incoming bytes, checks
 * each with IsSealed and has Answer reply, dispatching on the second byte to the handshake,
 * access-code, read and write handlers. Reads and writes name fields by one-letter tags from
 * separate read and write tables, and values live in a name-to-bytes map the constructor fills
 * with defaults. That map, the stored access code and the save count are shared with test threads
 * under one mutex, and the Damage helpers corrupt a finished reply in set ways.
 */
#include "tools/simradio/lib/ByteFrameFamily.h"

#include <cctype>
#include <cstring>

#include "tools/simradio/lib/ByteFrames.h"

using namespace simframe;

namespace {

// Pairs a one-letter protocol tag with the field name that keys fields_.
struct TagField {
    char tag;
    const char* field;
};

// Read tags of the read replies.
constexpr TagField kReadTags[] = {
    {'A', "ServerAddress"}, {'B', "Mountpoint"},      {'C', "Server_UserID"},       {'D', "Server_Psw"},
    {'E', "Server_APN"},    {'F', "Server_Agent"},    {'G', "Server_CallContent"},  {'H', "Server_CallInterval"},
    {'I', "PEC"},           {'d', "TxPowerLevel"},    {'e', "LinkRate"},            {'f', "UartRate"},
    {'g', "CurrentChannel"}, {'h', "ProtocolType"},   {'i', "TransceiverMode"},     {'k', "ModelName"},
    {'l', "Firmware"},      {'m', "Hardware"},        {'n', "ProductSerialNumber"}, {'o', "MaxFrequency"},
    {'p', "MinFrequency"},  {'r', "ChannelList"},     {'s', "Reserved"},            {'v', "ProtocolMask"},
    {'w', "LowVoltageAlarm"}, {'x', "WirelessTransVoltage"}, {'y', "ServerType"},   {'z', "ServerPort"},
};

// Write tags of the write requests.
constexpr TagField kWriteTags[] = {
    {'h', "ProtocolType"},  {'e', "LinkRate"},         {'f', "UartRate"},           {'d', "TxPowerLevel"},
    {'i', "TransceiverMode"}, {'J', "PEC"},            {'q', "ChannelList"},        {'g', "CurrentChannel"},
    {'u', "ProtocolMask"},  {'k', "ModelName"},        {'m', "ProductSerialNumber"}, {'l', "Hardware"},
    {'o', "MinFrequency"},  {'n', "MaxFrequency"},     {'v', "LowVoltageAlarm"},    {'w', "WirelessTransVoltage"},
    {'H', "Server_CallContent"}, {'I', "Server_CallInterval"}, {'y', "ServerType"}, {'A', "ServerPort"},
    {'B', "ServerAddress"}, {'C', "Mountpoint"},       {'D', "Server_UserID"},      {'E', "Server_Psw"},
    {'F', "Server_APN"},    {'G', "Server_Agent"},     {'x', "InputVoltageCal"},
};

// Writes whose length field counts from the item-count byte (frame length
// minus 6) begin with one of these tags; the others count from STX (frame
// length minus 2).
bool IsFixedLayoutWrite(std::uint8_t firstTag) { return std::strchr("hqgvxz", firstTag) != nullptr && firstTag != 0; }

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Big-endian: the value is appended as four bytes from the most significant down.
void PutU32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Longest request the radio accepts (a channel list of a few hundred entries).
constexpr std::size_t kLongestRequest = 8192;

} // namespace

ByteFrameFamily::ByteFrameFamily()
{
    Bytes channels;
    PutU32(channels, 433125000);
    PutU32(channels, 433125000);
    channels.push_back(1);
    PutU32(channels, 450000000);
    PutU32(channels, 455000000);
    channels.push_back(0);

    // Every field has a default, so reads answer before any write; a write replaces a whole value.
    fields_ = {
        {"ModelName", Text("SIMRADIO")},
        {"Firmware", Text("V1.00")},
        {"Hardware", Text("H1.0")},
        {"ProductSerialNumber", Text("0000000001")},
        {"MinFrequency", Text("410")},
        {"MaxFrequency", Text("470")},
        {"ProtocolMask", Bytes{0x00, 0x01}},
        {"TxPowerLevel", Bytes{1}},
        {"LinkRate", Bytes{2}},
        {"UartRate", Bytes{4}},
        {"ProtocolType", Bytes{1}},
        {"TransceiverMode", Bytes{0}},
        {"PEC", Bytes{0}},
        {"ChannelList", channels},
        {"CurrentChannel", Bytes{0}},
        // The alarm lies above the transmit cut-off, as the power page asks.
        {"LowVoltageAlarm", Text("12.0")},
        {"WirelessTransVoltage", Text("11.5")},
        {"ServerType", Bytes{1}},
        {"Mountpoint", Text("MOUNT1")},
        {"ServerAddress", Text("192.168.1.10")},
        {"ServerPort", Text("2101")},
        {"Server_UserID", Text("user")},
        {"Server_Psw", Text("secret")},
        {"Server_APN", Text("internet")},
        {"Server_Agent", Text("agent")},
        {"Server_CallContent", Text("SIM0")},
        {"Server_CallInterval", Bytes{10}},
        {"Reserved", Bytes{0}},
        {"InputVoltageCal", Bytes{0}},
    };
}

// Linear search; an unknown tag yields an empty name, which AnswerRead takes as no item.
std::string ByteFrameFamily::ReadField(char tag)
{
    for (const TagField& t : kReadTags) {
        if (t.tag == tag) return t.field;
    }
    return {};
}

// Same lookup in the write table, where several fields carry other letters than on reads.
std::string ByteFrameFamily::WriteField(char tag)
{
    for (const TagField& t : kWriteTags) {
        if (t.tag == tag) return t.field;
    }
    return {};
}

Bytes ByteFrameFamily::Field(const std::string& name) const
{
    std::lock_guard<std::mutex> g(mutex_);
    auto it = fields_.find(name);
    return it == fields_.end() ? Bytes{} : it->second;
}

void ByteFrameFamily::SetField(const std::string& name, const Bytes& value)
{
    std::lock_guard<std::mutex> g(mutex_);
    fields_[name] = value;
}

std::string ByteFrameFamily::AccessCode() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return accessCode_;
}

int ByteFrameFamily::SaveCount() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return saves_;
}

Bytes ByteFrameFamily::UnaskedFrame() { return ReadReply(Item('g', Field("CurrentChannel"))); }

Bytes ByteFrameFamily::Damage(const Bytes& reply)
{
    Bytes damaged = reply;
    // Adds one to the byte before the final ETX, the check byte in the frames built here, so the
    // reply fails its check; replies under two bytes come back unchanged.
    if (damaged.size() >= 2) damaged[damaged.size() - 2] = static_cast<std::uint8_t>(damaged[damaged.size() - 2] + 1);
    return damaged;
}

Bytes ByteFrameFamily::DamageLength(const Bytes& reply)
{
    Bytes damaged = reply;
    // ORs 0x08 into byte 4 of a read reply of at least eight bytes and leaves the check byte as it
    // was; other replies return unchanged.
    if (damaged.size() >= 8 && damaged[1] == 'R') damaged[4] |= 0x08;
    return damaged;
}

Bytes ByteFrameFamily::DamageItem(const Bytes& reply)
{
    // 02 'R' 01 'z' length(2) items check 03
    if (reply.size() < 11 || reply[1] != 'R') return reply;
    // Walks the items from offset 6 to find the last one whose header fits before check and ETX;
    // each item is a tag, a two-byte length and that many bytes.
    std::size_t last = 6;
    for (std::size_t p = 6; p + 3 <= reply.size() - 2;) {
        last = p;
        p += 3 + ((static_cast<std::size_t>(reply[p + 1]) << 8) | reply[p + 2]);
    }
    Bytes damaged = reply;
    // The last item claims five bytes more than it holds; the check byte is then recomputed over
    // bytes 1 to size-3, so only the item length is wrong.
    const std::size_t claimed = ((static_cast<std::size_t>(damaged[last + 1]) << 8) | damaged[last + 2]) + 5;
    damaged[last + 1] = static_cast<std::uint8_t>(claimed >> 8);
    damaged[last + 2] = static_cast<std::uint8_t>(claimed);
    damaged[damaged.size() - 2] = CheckByte(damaged.data() + 1, damaged.size() - 3);
    return damaged;
}

// Loops until no complete frame is left; the bytes of a partial frame stay in input for the next
// call.
void ByteFrameFamily::Consume(Bytes& input, std::vector<RadioExchange>& out)
{
    for (;;) {
        // Whatever stands before STX is line noise.
        std::size_t start = 0;
        while (start < input.size() && input[start] != kStx) ++start;
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(start));
        if (input.size() < 2) return;

        // Whole frame length by kind: a read with count 2 needs 2+5 = 7 bytes, a P frame with
        // length 8 needs 8+7 = 15.
        std::size_t need = 0;
        switch (input[1]) {
        case 'M':
            need = 7;
            break;
        case 'P':
            if (input.size() < 5) return;
            need = ((static_cast<std::size_t>(input[3]) << 8) | input[4]) + 7;
            break;
        case 'R':
            if (input.size() < 3) return;
            need = static_cast<std::size_t>(input[2]) + 5;
            break;
        case 'W': {
            if (input.size() < 6) return;
            const std::size_t length = (static_cast<std::size_t>(input[2]) << 8) | input[3];
            // Example: a write whose first tag is h with length field 4 needs 10 bytes; the same
            // length under another tag needs 6.
            need = IsFixedLayoutWrite(input[5]) ? length + 6 : length + 2;
            break;
        }
        default:
            need = 0;
            break;
        }
        // Unknown kinds get need 0 and land here; dropping only the STX lets a later STX among
        // these bytes start a frame.
        if (need < 5 || need > kLongestRequest) {
            // Not the start of a request: look for the next STX.
            input.erase(input.begin());
            continue;
        }
        if (input.size() < need) return;
        // A frame whose computed end is not ETX is misaligned, so again only one byte is dropped.
        if (input[need - 1] != kEtx) {
            input.erase(input.begin());
            continue;
        }

        RadioExchange exchange;
        exchange.request.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(need));
        input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(need));
        // Frames failing IsSealed are still reported, with valid false and no reply.
        exchange.valid = IsSealed(exchange.request);
        if (exchange.valid) exchange.reply = Answer(exchange.request);
        out.push_back(std::move(exchange));
    }
}

Bytes ByteFrameFamily::Answer(const Bytes& frame)
{
    // Returns empty bytes for any frame it does not accept, leaving the exchange with an empty
    // reply.
    switch (frame[1]) {
    case 'M':
        // 02 'M' 'a' 00 01|02 check 03: the first and the second handshake.
        if (frame[2] == 'a' && frame[3] == 0 && frame[4] == 1) return Seal('A', Bytes{'a', 'M', 'a'});
        if (frame[2] == 'a' && frame[3] == 0 && frame[4] == 2) return Seal('A', Bytes{'c', 'M', 'a'});
        return {};
    case 'P': {
        // 02 'P' 'b' 00 08, eight decimal digits, check, 03.
        if (frame[2] != 'b' || frame[3] != 0 || frame[4] != 8) return {};
        // Consume made sure of 15 bytes for this length, so bytes 5 to 12 are the eight digits.
        std::string code(frame.begin() + 5, frame.begin() + 13);
        for (char c : code) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return {};
        }
        {
            // Only an all-digit code is stored, replacing any earlier one.
            std::lock_guard<std::mutex> g(mutex_);
            accessCode_ = code;
        }
        return Seal('A', Bytes{'a', 'P', 'b'});
    }
    case 'R':
        return AnswerRead(frame);
    case 'W':
        return AnswerWrite(frame);
    default:
        return {};
    }
}

Bytes ByteFrameFamily::AnswerRead(const Bytes& frame)
{
    // Tags are read from byte 3 on; Consume sized the frame as count+5, so all of them lie inside
    // it.
    const std::size_t count = frame[2];
    Bytes items;
    for (std::size_t i = 0; i < count; ++i) {
        const char tag = static_cast<char>(frame[3 + i]);
        const std::string field = ReadField(tag);
        if (field.empty()) continue;   // a tag the radio does not know gets no item
        const Bytes item = Item(tag, Field(field));
        items.insert(items.end(), item.begin(), item.end());
    }
    return ReadReply(items);
}

Bytes ByteFrameFamily::AnswerWrite(const Bytes& frame)
{
    // 02 'W' length(2) count items check 03
    const std::size_t end = frame.size() - 2;
    std::size_t p = 5;
    // One item that is the bare tag z, with no length bytes, counts as a save.
    if (frame[4] == 1 && p < end && frame[p] == 'z' && p + 1 == end) {
        std::lock_guard<std::mutex> g(mutex_);
        ++saves_;
        return WriteAck();
    }
    // Values are collected first and applied only after the whole frame parsed, so a refused frame
    // changes no field.
    std::map<std::string, Bytes> written;
    while (p + 3 <= end) {
        const char tag = static_cast<char>(frame[p]);
        const std::size_t length = (static_cast<std::size_t>(frame[p + 1]) << 8) | frame[p + 2];
        if (p + 3 + length > end) return {};   // an item past the end: refused without an answer
        const std::string field = WriteField(tag);
        if (!field.empty()) written[field] = Bytes(frame.begin() + static_cast<std::ptrdiff_t>(p + 3),
                                                   frame.begin() + static_cast<std::ptrdiff_t>(p + 3 + length));
        p += 3 + length;
    }
    // Leftover bytes too short for an item header also refuse the frame.
    if (p != end) return {};
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Unknown tags were skipped, so only known fields change; a repeated tag keeps its last
        // value.
        for (auto& [field, value] : written) fields_[field] = value;
    }
    return WriteAck();
}
