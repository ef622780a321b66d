/*
 * Formats second counts and calendar dates as text, working in plain days of 86,400 seconds with
 * no time zone applied. The append functions do the work on a caller's string and the others wrap
 * them. append_time alone keeps state between calls, a per-thread copy of the last date text, so
 * threads need no lock.
 */
#include "text/time_text.h"

#include <algorithm>

namespace dialmeter {

namespace {

// `value` in `width` digits at least, zeros in front.
void append_digits(std::string& out, std::int64_t value, int width) {
    char digits[24];
    std::size_t n = sizeof digits;
    const bool negative = value < 0;
    std::uint64_t v =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[--n] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    // `width` counts digits without the sign, so -5 in width 4 is "-0005". Stopping at n > 1 keeps
    // one place free for the minus.
    while (sizeof digits - n < static_cast<std::size_t>(width) && n > 1) {
        digits[--n] = '0';
    }
    if (negative) {
        digits[--n] = '-';
    }
    out.append(digits + n, sizeof digits - n);
}

}  // namespace

LocalDate date_of_seconds(std::int64_t t) {
    // Division truncates towards zero, so negative times are shifted to round down: -1 gives 0 /
    // 86400 - 1 = day -1, and -86400 also gives -1, not -2.
    return civil_from_days(t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1);
}

void append_date(std::string& out, const LocalDate& date) {
    append_digits(out, date.year, 4);
    out += '-';
    append_digits(out, date.month, 2);
    out += '-';
    append_digits(out, date.day, 2);
}

std::string date_text(const LocalDate& date) {
    std::string text;
    append_date(text, date);
    return text;
}

std::string month_text(int year, int month) {
    std::string text;
    append_digits(text, year, 4);
    text += '-';
    append_digits(text, month, 2);
    return text;
}

void append_time(std::string& out, std::int64_t t, char between) {
    // Times come by the million, mostly on the day of the one before: its date is kept.
    thread_local std::int64_t cached_day = 0;
    thread_local char cached_date[32] = {};
    thread_local std::size_t cached_size = 0;
    const std::int64_t day = t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1;
    // The size doubles as the "nothing cached yet" mark, since day 0 is a real day and equals the
    // initial cached_day.
    if (cached_size == 0 || day != cached_day) {
        std::string date;
        append_date(date, civil_from_days(day));
        cached_size = std::min(date.size(), sizeof cached_date);
        std::copy_n(date.data(), cached_size, cached_date);
        cached_day = day;
    }
    // As `day` was rounded down, this lies in 0 to 86399 even before day 0: t = -1 gives 86399,
    // which is 23:59:59.
    const auto in_day = static_cast<int>(t - day * 86'400);
    const int parts[3] = {in_day / 3600, in_day / 60 % 60, in_day % 60};
    // Nine characters without a terminating zero: `between` at 0, digit pairs from 1, 4 and 7,
    // colons at 3 and 6. They must be appended with their length.
    char clock[9] = {between};
    for (int i = 0; i < 3; ++i) {
        clock[i * 3 + 1] = static_cast<char>('0' + parts[i] / 10);
        clock[i * 3 + 2] = static_cast<char>('0' + parts[i] % 10);
        if (i < 2) {
            clock[i * 3 + 3] = ':';
        }
    }
    out.append(cached_date, cached_size);
    out.append(clock, 9);
}

std::string time_text(std::int64_t t, char between) {
    std::string text;
    append_time(text, t, between);
    return text;
}

std::string duration_text(std::int64_t seconds) {
    std::string text;
    if (seconds < 0) {
        text += '-';
        seconds = -seconds;
    }
    // Hours are neither padded nor wrapped into days: 90061 seconds give 25:01:01.
    append_digits(text, seconds / 3600, 1);
    text += ':';
    append_digits(text, seconds / 60 % 60, 2);
    text += ':';
    append_digits(text, seconds % 60, 2);
    return text;
}

std::string_view weekday_name(int weekday0) {
    static constexpr std::string_view kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Expects 0 or more, Monday being 0; 7 comes round to Monday, but a negative value would give
    // a negative index.
    return kNames[weekday0 % 7];
}

}  // namespace dialmeter
