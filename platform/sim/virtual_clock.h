// The simulated host's local clock: virtual milliseconds, no time zone and no daylight saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/calendar.h"

namespace dialmeter::sim {

// Milliseconds since 1970-01-01 00:00:00.000 of the local calendar (proleptic Gregorian).
using VirtualTime = std::int64_t;
using Milliseconds = std::int64_t;

inline constexpr Milliseconds kMillisecondsPerDay = 86'400'000;

constexpr VirtualTime virtual_time(const LocalDate& date, const LocalTime& time) {
    return days_from_civil(date) * kMillisecondsPerDay +
           ((time.hour * 60 + time.minute) * 60 + time.second) * Milliseconds{1000} +
           time.millisecond;
}

constexpr std::int64_t day_of(VirtualTime t) {
    return t >= 0 ? t / kMillisecondsPerDay : (t + 1) / kMillisecondsPerDay - 1;
}

constexpr LocalDate date_of(VirtualTime t) {
    return civil_from_days(day_of(t));
}

constexpr LocalTime time_of(VirtualTime t) {
    auto ms = static_cast<int>(t - day_of(t) * kMillisecondsPerDay);
    return {ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
}

static_assert(time_of(virtual_time({1969, 12, 31}, {23, 59, 59, 999})) ==
              LocalTime{23, 59, 59, 999});

// The latest moment the clock shows: years have four digits.
inline constexpr VirtualTime kLatest = virtual_time({9999, 12, 31}, {23, 59, 59, 999});

// "YYYY-MM-DD HH:MM:SS.mmm", for years 1 to 9999.
inline constexpr std::size_t kTimestampLength = 23;
void format_timestamp(VirtualTime t, char* out);
std::string timestamp(VirtualTime t);

}  // namespace dialmeter::sim
