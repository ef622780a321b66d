// The simulated host's local clock: virtual milliseconds, no time zone and no daylight saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/calendar.h"

namespace dialmeter::sim {

// Milliseconds since 1970-01-01 00:00:00.000 of the local calendar (proleptic Gregorian).
using VirtualTime = std::int64_t;
using Milliseconds = std::int64_t;

inline constexpr Milliseconds kMillisecondsPerDay = 86'400'000;

// Days since 1970-01-01.
constexpr std::int64_t days_from_civil(const LocalDate& date) {
    std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (date.month + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr LocalDate civil_from_days(std::int64_t days) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t doe = days - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

static_assert(days_from_civil({1970, 1, 1}) == 0);
static_assert(civil_from_days(days_from_civil({2000, 2, 29})) == LocalDate{2000, 2, 29});
static_assert(civil_from_days(-1) == LocalDate{1969, 12, 31});

constexpr bool valid_date(const LocalDate& date) {
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    return date.day <= kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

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
