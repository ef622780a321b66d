// A timer interval from the whole number of a setting: the one rule for the meter's timers,
// read by the core at start-up and by every tool that says what the core will run at.
#pragma once

#include <cstdint>

namespace dialmeter {

// The timers take whole milliseconds from 0 to 65535.
inline constexpr std::uint32_t kLongestInterval = 65535;

// RoundToInt32 of the parsed setting (halves to even: 2.5 gives 2, 999.5 gives 1000), clamped
// into the timers' range: a negative number gives 0, the timer off; a number above the range,
// beyond 32 bits or infinite gives 65535.
std::uint32_t timer_interval(double number);

}  // namespace dialmeter
