// Checking and decoding the replies of the byte-frame radios.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/serial/Protocol.h"
#include "device/byteframe/ByteFrame.h"
#include "device/model/DataModel.h"

namespace byteproto {

namespace {

enum class Kind { Text, Byte, Mask, Channels, Skip };

struct TagField {
    Kind kind = Kind::Skip;
    std::string DeviceParameters::*text = nullptr;
    int DeviceParameters::*number = nullptr;
    bool known = false;
};

TagField Text(std::string DeviceParameters::*f) { return {Kind::Text, f, nullptr, true}; }
TagField Byte(int DeviceParameters::*f) { return {Kind::Byte, nullptr, f, true}; }

// Where the value of each read-reply tag goes.
TagField FieldOf(std::uint8_t tag)
{
    using P = DeviceParameters;
    switch (tag) {
    case 'A': return Text(&P::ServerAddress);
    case 'B': return Text(&P::Mountpoint);
    case 'C': return Text(&P::Server_UserID);
    case 'D': return Text(&P::Server_Psw);
    case 'E': return Text(&P::Server_APN);
    case 'F': return Text(&P::Server_Agent);
    case 'G': return Text(&P::Server_CallContent);
    case 'H': return Byte(&P::Server_CallInterval);
    case 'I': return kWithFec ? Byte(&P::PEC) : TagField{};
    case 'd': return Byte(&P::TxPowerLevel);
    case 'e': return Byte(&P::LinkRate);
    case 'f': return Byte(&P::UartRate);
    case 'g': return Byte(&P::CurrentChannel);
    case 'h': return Byte(&P::ProtocolType);
    case 'i': return Byte(&P::TransceiverMode);
    case 'k': return Text(&P::ModelName);
    case 'l': return Text(&P::Firmware);
    case 'm': return Text(&P::Hardware);
    case 'n': return Text(&P::ProductSerialNumber);
    case 'o': return Text(&P::MaxFrequency);
    case 'p': return Text(&P::MinFrequency);
    case 'r': return {Kind::Channels, nullptr, nullptr, true};
    case 's': return {Kind::Skip, nullptr, nullptr, true};
    case 'v': return {Kind::Mask, nullptr, nullptr, true};
    case 'w': return Text(&P::LowVoltageAlarm);
    case 'x': return Text(&P::WirelessTransVoltage);
    case 'y': return Byte(&P::ServerType);
    case 'z': return Text(&P::ServerPort);
    default: return {};
    }
}

std::uint32_t U32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void StoreChannels(DeviceParameters& params, const std::uint8_t* value, std::size_t length)
{
    const std::size_t count = length / 9;
    params.ChannelList.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* rec = value + 9 * i;
        ChannelEntry& entry = params.ChannelList[i];
        entry.Index = static_cast<int>(i);
        entry.TxFrequency = U32(rec);
        entry.RxFrequency = U32(rec + 4);
        entry.Bandwidth = rec[8];
    }
}

// Whether a value of `length` bytes is one that its field can hold: a byte
// field travels as one byte, the protocol mask as two, the channel table as
// whole 9-byte records; texts and the skipped item may have any length. A
// byte field or the mask may also come empty, as the program writes an empty
// value: the field then keeps its value.
bool FitsField(Kind kind, std::size_t length)
{
    switch (kind) {
    case Kind::Byte: return length <= 1;
    case Kind::Mask: return length == 0 || length == 2;
    case Kind::Channels: return length % 9 == 0;
    case Kind::Text:
    case Kind::Skip: return true;
    }
    return false;
}

struct ReadItem {
    std::uint8_t tag = 0;
    TagField field;
    const std::uint8_t* value = nullptr;
    std::size_t length = 0;
};

// The items of a read reply whose head and length were checked, when every
// one of them parses whole: a known tag, a value that ends inside the frame
// and whose length its field can hold, and the items filling the frame exactly
// up to its check byte. False otherwise: such a reply is no answer, since a
// field that did not parse would keep a value the radio never gave for it.
bool WholeItems(const std::uint8_t* data, std::size_t length, std::vector<ReadItem>& items)
{
    const std::size_t checkAt = length - 2;   // the check byte; values end before it
    std::size_t pos = 6;
    while (pos < checkAt) {
        if (pos + 3 > checkAt) return false;
        ReadItem item;
        item.tag = data[pos];
        item.field = FieldOf(item.tag);
        if (!item.field.known) return false;
        item.length = (std::size_t{data[pos + 1]} << 8) | data[pos + 2];
        item.value = data + pos + 3;
        if (pos + 3 + item.length > checkAt || !FitsField(item.field.kind, item.length)) return false;
        items.push_back(item);
        pos += item.length + 3;
    }
    return true;
}

// The head 02 'R' 01 'z' and a length field that matches the frame.
bool IsReadReplyFrame(const std::uint8_t* data, std::size_t length)
{
    if (!data || length < 8) return false;
    if (data[0] != kExpectRead[0] || data[1] != kExpectRead[1] || data[2] != kExpectRead[2] ||
        data[3] != kExpectRead[3])
        return false;
    const std::size_t itemBytes = (std::size_t{data[4]} << 8) | data[5];
    return length == itemBytes + 8;
}

} // namespace

bool CheckFrame(const std::uint8_t* data, std::size_t length)
{
    if (!data || length <= 3 || data[0] != kStx || data[length - 1] != kEtx) return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i + 1 < length; ++i) sum += data[i];
    return (sum & 0xFFu) == 0;
}

int ParseAckReply(const std::uint8_t* data, std::size_t length)
{
    if (!data || length < 3) return 0;
    return data[2] == 'a' || data[2] == 'c' ? 1 : 0;
}

int ParseReadReply(const std::uint8_t* data, std::size_t length, DeviceData* record)
{
    if (!record || !IsReadReplyFrame(data, length)) return 0;
    std::vector<ReadItem> items;
    if (!WholeItems(data, length, items)) return 0;

    DeviceParameters& params = record->Parameters;
    for (const ReadItem& item : items) {
        const TagField& field = item.field;
        switch (field.kind) {
        case Kind::Text: {
            // The radio keeps some texts in zero-padded fields (the power
            // texts are written that way): the text ends at its first zero.
            std::size_t n = 0;
            while (n < item.length && item.value[n] != 0) ++n;
            params.*field.text = std::string(reinterpret_cast<const char*>(item.value), n);
            break;
        }
        case Kind::Byte:
            if (item.length == 1) params.*field.number = item.value[0];
            break;
        case Kind::Mask:
            if (item.length == 2) params.ProtocolMask = item.value[0] * 256 + item.value[1];
            break;
        case Kind::Channels: StoreChannels(params, item.value, item.length); break;
        case Kind::Skip: break;
        }
    }
    return 1;
}

int ParseFrameReply(const std::uint8_t* data, std::size_t length, DeviceData* record)
{
    if (!data || length <= 3) return 0;
    switch (data[1]) {
    case 'A': return ParseAckReply(data, length);
    case 'R': return ParseReadReply(data, length, record);
    default: return 0;
    }
}

int ParseByteFrameReply(const std::uint8_t* data, std::size_t length, DeviceData* record)
{
    if (!CheckFrame(data, length)) return 0;
    return ParseFrameReply(data, length, record);
}

bool ReplyAnswersRequest(const std::uint8_t* request, std::size_t requestLength, const std::uint8_t* reply,
                         std::size_t replyLength)
{
    if (!request || !reply || requestLength < 5 || request[1] != 'R') return true;
    if (replyLength < 8 || reply[1] != 'R') return true;
    // 02 'R' count tags... check 03
    const std::size_t count = std::min<std::size_t>(request[2], requestLength - 5);
    const std::uint8_t* asked = request + 3;
    // 02 'R' 01 'z' length(2) items... check 03
    const std::size_t itemBytes = (std::size_t{reply[4]} << 8) | reply[5];
    const std::size_t end = std::min(replyLength - 2, 6 + itemBytes);
    // A second copy of an item would overwrite the first when the reply is
    // decoded, and which of them the radio holds cannot be told.
    bool seen[256] = {};
    for (std::size_t pos = 6; pos < end;) {
        const std::uint8_t tag = reply[pos];
        bool wanted = false;
        for (std::size_t i = 0; i < count && !wanted; ++i) wanted = asked[i] == tag;
        if (!wanted || seen[tag]) return false;
        seen[tag] = true;
        if (pos + 3 > end) break;
        pos += 3 + ((std::size_t{reply[pos + 1]} << 8) | reply[pos + 2]);
    }
    return true;
}

bool ReplyParsesWhole(const std::uint8_t* request, std::size_t requestLength, const std::uint8_t* reply,
                      std::size_t replyLength)
{
    if (!request || requestLength < 5 || request[1] != 'R') return true;
    if (!reply || replyLength < 2 || reply[1] != 'R') return true;
    std::vector<ReadItem> items;
    if (!IsReadReplyFrame(reply, replyLength) || !WholeItems(reply, replyLength, items)) return false;
    // 02 'R' count tags... check 03
    const std::size_t count = std::min<std::size_t>(request[2], requestLength - 5);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t asked = request[3 + i];
        if (std::none_of(items.begin(), items.end(), [asked](const ReadItem& item) { return item.tag == asked; }))
            return false;
    }
    return true;
}

} // namespace byteproto

// The data model's forms, on frame objects.

namespace {
std::size_t LengthOf(const protocol* frame) { return frame ? static_cast<std::size_t>(frame->getLength()) : 0; }
const std::uint8_t* DataOf(const protocol* frame) { return frame ? frame->getData() : nullptr; }
} // namespace

bool DataModel::CheckFrame(protocol* frame) { return byteproto::CheckFrame(DataOf(frame), LengthOf(frame)); }

int DataModel::ParseFrameReply(protocol* reply, DeviceData* record)
{
    return byteproto::ParseFrameReply(DataOf(reply), LengthOf(reply), record);
}

int DataModel::ParseAckReply(protocol* reply) { return byteproto::ParseAckReply(DataOf(reply), LengthOf(reply)); }

int DataModel::ParseReadReply(protocol* reply, DeviceData* record)
{
    return byteproto::ParseReadReply(DataOf(reply), LengthOf(reply), record);
}

std::uint8_t DataModel::CheckByte(const std::uint8_t* bytes, unsigned count)
{
    return bytes ? byteproto::CheckByte(bytes, count) : 0;
}
