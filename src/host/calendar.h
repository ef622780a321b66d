// Local dates and times as the host's clock gives them.
#pragma once

namespace dialmeter {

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
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int mp = (date.month + 9) % 12;
    int doy = (153 * mp + 2) / 5 + date.day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long days = static_cast<long>(era) * 146097 + doe - 719468;
    long wd = (days + 3) % 7;  // 0 is Monday
    if (wd < 0) {
        wd += 7;
    }
    return static_cast<int>(wd) + 1;
}

static_assert(weekday({1970, 1, 1}) == 4);
static_assert(weekday({2007, 7, 3}) == 2);
static_assert(weekday({2026, 12, 22}) == 2);
static_assert(weekday({2000, 2, 29}) == 2);

}  // namespace dialmeter
