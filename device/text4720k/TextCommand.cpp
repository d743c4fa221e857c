/*
 * Sends one command line to the terminal through the controller and waits for its answer, and
 * converts between command text and frames. TextCommandAttributes sets the reply time-out, the
 * retry policy and the head and tail the receive side matches. ExchangeTextCommand wraps the line
 * in one request frame under those attributes and returns both the reply and the link's record of
 * the exchange. FormatCommandLine builds a bounded command line, and FrameText reads a reply frame
 * back as text.
 */
#include "device/text4720k/TextCommand.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/controller/IController.h"
#include "core/serial/Protocol.h"
#include "core/serial/TimeScale.h"

namespace text4720k {

const char LetterOrDigitPattern[] =
    "*A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y|Z|0|1|2|3|4|5|6|7|8|9|"
    "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z";
static_assert(sizeof LetterOrDigitPattern - 1 <= 127, "a text pattern holds at most 127 bytes");

_serialagreementcluster TextCommandAttributes(const char* expected, const char* tail)
{
    _serialagreementcluster attributes;
    attributes.Reset(0);
    attributes.retryCount = kRetryCount;
    attributes.timeoutMs = ScaledMs(kReplyTimeoutMs);
    attributes.retryIntervalMs = kRetryIntervalMs;
    if (expected && *expected) attributes.SetHead(expected, static_cast<int>(std::strlen(expected)));
    else attributes.SetHead(LetterOrDigitPattern, 0);
    if (tail && *tail) attributes.SetTail(tail, static_cast<int>(std::strlen(tail)));
    else attributes.SetTail("\r\n", 2);
    return attributes;
}

TextExchange ExchangeTextCommand(IController* controller, const std::string& line, const char* expected,
                                 const char* tail)
{
    TextExchange exchange;
    if (!controller) return exchange;
    const _serialagreementcluster attributes = TextCommandAttributes(expected, tail);
    protocol request(reinterpret_cast<const unsigned char*>(line.data()), 0, static_cast<int>(line.size()),
                     &attributes);
    // Lines around any try count: a line beside a first try may be the
    // answer the repeat then takes.
    auto send = [&] {
        // Each try starts from an idle frame and an empty record, so the record read after Send
        // describes this try alone.
        request.setFrameState(protocol::kIdle);
        request.SetExchangeRecord({});
        protocol* reply = controller->Send(&request, nullptr);
        const ExchangeRecord& record = request.GetExchangeRecord();
        // The latest try supplies every other field of the record, but the two line flags
        // accumulate over all tries. A stray line seen during an earlier try still counts.
        const bool before = exchange.record.linesBefore || record.linesBefore;
        const bool beside = exchange.record.linesBeside || record.linesBeside;
        exchange.record = record;
        exchange.record.linesBefore = before;
        exchange.record.linesBeside = beside;
        return reply;
    };
    exchange.reply = send();
    // The first send always happens, and re-sends follow only while no reply came. For example, a
    // retry count of 2 gives at most 3 sends, 50 ms apart; the current count of 0 gives one send.
    for (std::uint32_t resent = 0; !exchange.reply && resent < attributes.retryCount; ++resent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attributes.retryIntervalMs));
        exchange.reply = send();
    }
    return exchange;
}

protocol* SendTextCommand(IController* controller, const std::string& line, const char* expected,
                          const char* tail)
{
    return ExchangeTextCommand(controller, line, expected, tail).reply;
}

std::optional<std::string> FormatCommandLine(std::size_t capacity, const char* format, ...)
{
    if (capacity == 0 || !format) return std::nullopt;
    std::vector<char> buffer(capacity);
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer.data(), capacity, format, args);
    va_end(args);
    // vsnprintf returns the length without the terminating zero, so a result equal to the capacity
    // means the line was cut. With capacity 100, a 99-byte line fits and a 100-byte line gives
    // nothing.
    if (needed < 0 || static_cast<std::size_t>(needed) >= capacity) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(needed));
}

std::string FrameText(const protocol* frame)
{
    // A null frame or one with no positive length gives empty text.
    if (!frame || frame->getLength() <= 0) return {};
    return std::string(reinterpret_cast<const char*>(frame->getData()),
                       static_cast<std::size_t>(frame->getLength()));
}

} // namespace text4720k
