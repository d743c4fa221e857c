#pragma once
// The 4720K terminal's text commands: the lines the program sends, the answers
// it waits for, and the one routine that sends a line and waits for its answer.
//
// One command a line, sent as one request frame. Every line ends with CR LF
// except the serial-baud and air-baud queries, which end with CR alone; every
// answer ends with CR LF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/serial/DeviceUnit.h"
#include "core/serial/ExchangeRecord.h"

class IController;
class protocol;

namespace text4720k {

// Configuration mode.
inline constexpr char kEnterConfigLine[] = "control\r\n";
inline constexpr char kQuitConfigLine[] = "exitcnt\r\n";

// Queries of a read.
inline constexpr char kQueryFirmware[] = "cfg_firm\r\n";
inline constexpr char kQuerySubFirmware[] = "srev\r\n";
inline constexpr char kQuerySerialNumber[] = "cfg_sern\r\n";
inline constexpr char kQueryHardware[] = "cfg_hard\r\n";
inline constexpr char kQueryCurrentChannel[] = "cfg_ch_n\r\n";
inline constexpr char kQueryChannelCount[] = "cfg_ch_cnt\r\n";
inline constexpr char kQueryChannelFormat[] = "cfg_ch_%02d\r\n";
inline constexpr char kQueryProtocolType[] = "cfg_prtl\r\n";
inline constexpr char kQueryUartRate[] = "cfg_sbau\r";   // CR alone
inline constexpr char kQueryLinkRate[] = "cfg_baud\r";   // CR alone

// Settings of a write.
inline constexpr char kSetSerialNumberFormat[] = "cfg_sern %s\r\n";
inline constexpr char kSetHardwareFormat[] = "cfg_hard %s\r\n";
inline constexpr char kSetChannelCountFormat[] = "cfg_ch_cnt %02d\r\n";
inline constexpr char kSetChannelFormat[] = "cfg_ch_%02d %s\r\n";
inline constexpr char kSetCurrentChannelFormat[] = "cfg_ch_n %02d\r\n";
inline constexpr char kSetProtocolTypeFormat[] = "cfg_prtl %s\r\n";
inline constexpr char kSetUartRateFormat[] = "cfg_sbau %s\r\n";
inline constexpr char kSetLinkRateFormat[] = "cfg_baud %s\r\n";

// Awaited answers, searched anywhere in the answer line.
inline constexpr char kAnswerIntoConfig[] = "into config";
inline constexpr char kAnswerExitConfig[] = "exit config";
inline constexpr char kAnswerOk[] = "OK";
inline constexpr char kAnswerChannel[] = "ch_";
// Any line holding a letter or digit: a '*' pattern of alternatives, given
// with length 0 (a text pattern) to the receive-side matcher.
extern const char LetterOrDigitPattern[];

// Buffer sizes of the formatted lines, terminating zero included.
inline constexpr std::size_t kSettingLineCapacity = 260;
inline constexpr std::size_t kChannelQueryCapacity = 100;

// Request attributes of a text command. Only the time-out follows the tests'
// time scale: the interval paces the line and stays as it is.
inline constexpr std::uint32_t kReplyTimeoutMs = 1000;
inline constexpr std::uint32_t kRetryIntervalMs = 50;
inline constexpr std::uint32_t kRetryCount = 0;

// The request attributes: flag 0, no retry, the scaled 1000 ms time-out, the
// 50 ms interval; head = the expected answer with its length, or the
// letter-or-digit pattern (length 0) when `expected` is null or empty; tail =
// `tail` with its length, or CR LF when `tail` is null or empty.
_serialagreementcluster TextCommandAttributes(const char* expected, const char* tail);

// What one text command brought back, as the link handed it over.
struct TextExchange {
    protocol* reply = nullptr;   // owned by the caller; null when no answer came
    ExchangeRecord record;       // what the link found around it
};

// Sends `line` through the controller (no unit of work) and waits as the
// attributes say; re-sends only while the retry count allows, which for text
// commands is never. Without a controller nothing is sent.
TextExchange ExchangeTextCommand(IController* controller, const std::string& line, const char* expected,
                                 const char* tail);
// The reply of ExchangeTextCommand alone.
protocol* SendTextCommand(IController* controller, const std::string& line, const char* expected,
                          const char* tail);

// printf-style formatting of a command line into a buffer of `capacity` bytes
// (terminating zero included). Answers nothing when the line would not fit.
std::optional<std::string> FormatCommandLine(std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The bytes of a reply frame as text.
std::string FrameText(const protocol* frame);

} // namespace text4720k
