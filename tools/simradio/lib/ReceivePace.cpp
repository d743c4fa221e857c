#include "tools/simradio/lib/ReceivePace.h"

#include <algorithm>

void ReceivePace::Stamp(std::size_t count, Clock::time_point readAt, unsigned baud)
{
    const auto charTime = std::chrono::nanoseconds(baud ? 10'000'000'000LL / baud : 0);
    for (std::size_t i = 0; i < count; ++i) {
        last_ = baud ? std::max(readAt, last_) + charTime : readAt;
        stamps_.push_back(last_);
    }
}

std::vector<ReceivePace::Clock::time_point> ReceivePace::Complete(const Bytes& input, std::size_t removed,
                                                                  const std::vector<RadioExchange>& requests)
{
    removed = std::min({removed, input.size(), stamps_.size()});
    std::vector<Clock::time_point> complete(requests.size(), Clock::now());
    // A family drops noise around its requests without saying where, so each
    // request is found in what it took, the last first, each at its latest
    // place before the next: should a copy of it stand in the noise, its
    // answer is timed later, never earlier.
    std::size_t limit = removed;
    for (std::size_t k = requests.size(); k-- > 0;) {
        const Bytes& request = requests[k].request;
        const auto end = input.begin() + static_cast<std::ptrdiff_t>(limit);
        const auto found = std::find_end(input.begin(), end, request.begin(), request.end());
        std::size_t last = limit;   // one past the request's last byte
        if (!request.empty() && found != end) {
            limit = static_cast<std::size_t>(found - input.begin());
            last = limit + request.size();
        }
        if (last > 0) complete[k] = stamps_[last - 1];
    }
    stamps_.erase(stamps_.begin(), stamps_.begin() + static_cast<std::ptrdiff_t>(removed));
    return complete;
}
