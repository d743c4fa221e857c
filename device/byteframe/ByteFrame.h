#pragma once
// The framed byte protocol that one radio family speaks: frame layout, check
// byte, every request frame the data model sends and the replies it expects.
//
//   02 | letter | body | check | 03
//
// The check byte makes every byte between STX and ETX (itself included) sum
// to 0 modulo 256. An item is {tag, 16-bit length high byte first, value}.
//
// The builders here are pure: they turn the values of a script section into
// frame bytes. An empty frame means the values cannot be sent (a length that
// does not fit its 16-bit field, a negative channel count): the caller fails
// its step instead of sending a cut frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/record/DeviceData.h"

namespace byteproto {

using Frame = std::vector<std::uint8_t>;
// The four bytes that begin the awaited reply; the link uses them as both the
// head and the tail pattern of the request.
using Expected = std::array<std::uint8_t, 4>;

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
// Builds with the FEC setting carry the personality's FEC item ('I' read, 'J'
// written); a build without it asks for and writes five personality items.
inline constexpr bool kWithFec = kHasFecSetting;

// The configuration access code that the third handshake carries: 8 ASCII
// digits that the radio expects. The settings file may hold it (section
// "radio", key "accessCode"); this is the value used when it does not.
// (Spelled out so that it is never taken for a language key.)
inline constexpr std::array<char, 8> kConfigAccessCodeDigits{'6', '1', '8', '2', '5', '4', '3', '7'};
inline constexpr std::string_view kConfigAccessCode{kConfigAccessCodeDigits.data(), kConfigAccessCodeDigits.size()};
inline constexpr char kAccessCodeSection[] = "radio";
inline constexpr char kAccessCodeKey[] = "accessCode";
// True for exactly 8 ASCII digits.
bool IsAccessCode(std::string_view code);

inline constexpr Expected kExpectHandshake1{kStx, 'A', 'a', 'M'};
inline constexpr Expected kExpectHandshake2{kStx, 'A', 'c', 'M'};
inline constexpr Expected kExpectHandshake3{kStx, 'A', 'a', 'P'};
inline constexpr Expected kExpectRead{kStx, 'R', 0x01, 'z'};
inline constexpr Expected kExpectWriteAck{kStx, 'A', 'a', 0x5E};

// Tags that each read request asks for.
inline constexpr std::string_view kBaseInfoTags = "iklmnops";
inline constexpr std::string_view kChannelListTags = "r";
inline constexpr std::string_view kCurrentChannelTags = "gv";
inline constexpr std::string_view kPersonalityTags = kWithFec ? "defhiI" : "defhi";
inline constexpr std::string_view kPowerTags = "wx";
inline constexpr std::string_view kNetworkTags = "yzABCDEF";
inline constexpr std::string_view kCallSignTags = "GH";
// The read that brings an exchange back in step once an earlier answer may
// still be on its way: short, and its reply names its one item (one that
// every radio is read for, in the current channel's read).
inline constexpr std::string_view kInStepTags = "v";

// The negated 8-bit sum of `count` bytes.
std::uint8_t CheckByte(const std::uint8_t* bytes, std::size_t count);

// Spaces (0x20) removed from both ends / everywhere.
std::string TrimBlanks(std::string_view text);
std::string RemoveBlanks(std::string_view text);

// A decimal text read as an integer: leading blanks, an optional sign, the
// digits up to the first other byte; no digits read as 0. Saturates instead
// of overflowing.
long long ParseNumber(std::string_view text);

// 02 letter body check 03.
Frame Wrap(std::uint8_t letter, const std::uint8_t* body, std::size_t count);

Frame Handshake1();   // also the exit frame
Frame Handshake2();
// A code that is no access code sends the built-in one.
Frame Handshake3(std::string_view accessCode = kConfigAccessCode);
// 'R', a count byte, the tags.
Frame ReadRequest(std::string_view tags);
Frame SaveRequest();

// Values are the section's values after its name, in order; a value that the
// section lacks reads as an empty text.
using Values = std::vector<std::string>;

Frame WritePersonalityFrame(const Values& values);
Frame WriteChannelListFrame(const Values& values);
Frame WriteCurrentChannelFrame(const Values& values);
Frame WritePowerFrame(const Values& values);
Frame WriteCalibrationFrame(const Values& values);
// editable: the 20 editable flags; empty when no item is due.
Frame WriteBaseInfoFrame(const Values& values, const std::uint8_t* editable);
Frame WriteCallSignFrame(const Values& values);
// network: the 9 network-field flags.
Frame WriteNetworkFrame(const Values& values, const std::uint8_t* network);

// True when one of the base-information flags (0, 2, 3, 4, 5) is set.
bool BaseInfoDue(const std::uint8_t* editable);

// Reply checks and decoding.
bool CheckFrame(const std::uint8_t* data, std::size_t length);
int ParseAckReply(const std::uint8_t* data, std::size_t length);
// 0, storing nothing, unless every item parses whole (a known tag, a value
// inside the frame of a length its field can hold); else stores them all.
int ParseReadReply(const std::uint8_t* data, std::size_t length, DeviceData* record);
int ParseFrameReply(const std::uint8_t* data, std::size_t length, DeviceData* record);
// CheckFrame, then ParseFrameReply; 0 for a frame that fails the check.
int ParseByteFrameReply(const std::uint8_t* data, std::size_t length, DeviceData* record);

// False when the reply cannot be the request's answer: every read reply
// begins with the same bytes, so a reply to a read request must carry only
// items whose tags that request asked for, each at most once (an empty one
// carries none and passes). Other replies are told apart by their first
// bytes, which the link has matched already.
bool ReplyAnswersRequest(const std::uint8_t* request, std::size_t requestLength, const std::uint8_t* reply,
                         std::size_t replyLength);
// False when a reply to a read request does not parse whole (see
// ParseReadReply) or lacks an item the request asked for: its values cannot
// all be the radio's. Other requests' replies pass.
bool ReplyParsesWhole(const std::uint8_t* request, std::size_t requestLength, const std::uint8_t* reply,
                      std::size_t replyLength);

} // namespace byteproto
