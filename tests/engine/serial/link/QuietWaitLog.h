#pragma once
// The link's log line about a wait behind the last answer, read back: the
// parts of the wait the program computed and its end on the steady clock, so
// that a test can lay that wait beside where a line landed in the same run,
// and a benchmark can tell the wait from the rest of an exchange's time.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

struct QuietWaitLine {
    std::chrono::microseconds quiet{0};      // what the caller asked for
    std::chrono::microseconds character{0};  // the first byte of a line whole
    std::chrono::microseconds lateness{0};   // how late the port handed bytes over in this exchange
    std::chrono::microseconds from{0};       // counted from here behind the end of the last answer
    std::chrono::microseconds until{0};      // ended here behind the end of the last answer
    std::chrono::steady_clock::time_point end{};
};

// The wait a log line states; nothing for any other line.
inline std::optional<QuietWaitLine> ParseQuietWait(const std::string& text)
{
    static const std::string kHead = "线路静默等待：";
    if (text.compare(0, kHead.size(), kHead) != 0) return std::nullopt;
    // The numbers in the order the line gives them; the texts around them
    // hold no ASCII digits.
    std::vector<long long> numbers;
    for (std::size_t i = kHead.size(); i < text.size();) {
        const bool sign = text[i] == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
        if (!sign && (text[i] < '0' || text[i] > '9')) {
            ++i;
            continue;
        }
        char* after = nullptr;
        numbers.push_back(std::strtoll(text.c_str() + i, &after, 10));
        i = static_cast<std::size_t>(after - text.c_str());
    }
    if (numbers.size() != 6) return std::nullopt;
    using std::chrono::microseconds;
    QuietWaitLine line;
    line.quiet = microseconds(numbers[0]);
    line.character = microseconds(numbers[1]);
    line.lateness = microseconds(numbers[2]);
    line.from = microseconds(numbers[3]);
    line.until = microseconds(numbers[4]);
    line.end = std::chrono::steady_clock::time_point(microseconds(numbers[5]));
    return line;
}
