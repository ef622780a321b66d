#include "settings/timer_interval.h"

#include <algorithm>

#include "settings/numbers.h"

namespace dialmeter {

std::uint32_t timer_interval(double number) {
    std::optional<std::int32_t> whole = RoundToInt32(number);
    if (!whole) {
        return number > 0 ? kLongestInterval : 0;
    }
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(*whole, 0, static_cast<std::int64_t>(kLongestInterval)));
}

}  // namespace dialmeter
