// Local dates and times as the host's clock gives them.
#pragma once

#include <cstdint>

namespace dialmeter {

// Holds a local date and time and does calendar arithmetic at compile time or run time. A date
// becomes a count of days from 1970-01-01 and back, through years that start in March and eras of
// 400 years, or 146097 days; weekday takes its answer from the same count. The conversions do not
// check their input; valid_date tests for a real date in years 1 to 9999.
struct LocalDate {
    int year = 1;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
    bool operator==(const LocalDate&) const = default;
};

struct LocalTime {
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const LocalTime&) const = default;
};

// The weekday of a date of the proleptic Gregorian calendar, Monday 1 to Sunday 7.
constexpr int weekday(const LocalDate& date) {
    // Days since 1970-01-01 (a Thursday), by the civil-from-days inverse.
    int y = date.year - (date.month <= 2 ? 1 : 0);
    // Division rounds toward zero, so negative years are moved down first: -1 gives era -1, not 0.
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    // March is month 0 and February 11, which puts the leap day at the end of the year.
    int mp = (date.month + 9) % 12;
    // 153 / 5 follows the run of 31 and 30 day months: April (1) starts after 155 / 5 = 31 days.
    int doy = (153 * mp + 2) / 5 + date.day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long days = static_cast<long>(era) * 146097 + doe - 719468;
    // Day 0 gives 3, Thursday counted from Monday as 0.
    long wd = (days + 3) % 7;  // 0 is Monday
    // The remainder of a negative count can be negative: day -4 gives -1, which becomes 6, a
    // Sunday.
    if (wd < 0) {
        wd += 7;
    }
    return static_cast<int>(wd) + 1;
}

static_assert(weekday({1970, 1, 1}) == 4);
static_assert(weekday({2007, 7, 3}) == 2);
static_assert(weekday({2026, 12, 22}) == 2);
static_assert(weekday({2000, 2, 29}) == 2);

// Days since 1970-01-01.
constexpr std::int64_t days_from_civil(const LocalDate& date) {
    // The same steps as in weekday, in 64 bits.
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
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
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
    // The month has to be checked before it indexes the table below.
    if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    return date.day <= kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

}  // namespace dialmeter
