#include "platform/posix/posix_locale.h"

#include <langinfo.h>
#ifndef GROUPING
#include <xlocale.h>
#endif

#include <climits>
#include <ctime>
#include <vector>

namespace dialmeter {
namespace {

// Adds `category` of the locale `name` ("" for the environment's) to `base`. On failure
// newlocale leaves `base` as it was and gives null.
bool add_category(locale_t& base, int mask, const char* name) {
    locale_t added = newlocale(mask, name, base);
    if (added == nullptr) {
        return false;
    }
    base = added;
    return true;
}

std::string format_time(const char* format, const std::tm& tm, locale_t locale) {
    if (locale == nullptr) {
        return {};
    }
    std::vector<char> buffer(64);
    while (buffer.size() <= 4096) {
        std::size_t n = strftime_l(buffer.data(), buffer.size(), format, &tm, locale);
        // 0 is also the length of an empty result: a larger buffer settles which it was.
        if (n > 0 || buffer.size() == 4096) {
            return std::string(buffer.data(), n);
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

int day_of_year(const LocalDate& date) {
    static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
    return kBefore[month - 1] + (leap && month > 2 ? 1 : 0) + date.day - 1;
}

}  // namespace

PosixLocale::PosixLocale() {
    locale_ = newlocale(LC_ALL_MASK, "C", nullptr);
    bool numeric = add_category(locale_, LC_NUMERIC_MASK, "");
    bool time = add_category(locale_, LC_TIME_MASK, "");
    ok_ = locale_ != nullptr && numeric && time;
}

PosixLocale::PosixLocale(const char* name) {
    locale_ = newlocale(LC_ALL_MASK, "C", nullptr);
    ok_ = add_category(locale_, LC_NUMERIC_MASK | LC_TIME_MASK, name) && locale_ != nullptr;
}

PosixLocale::~PosixLocale() {
    if (locale_ != nullptr) {
        freelocale(locale_);
    }
}

NumberSettings PosixLocale::number_settings() const {
    if (locale_ == nullptr) {
        return NumberSettings::invariant();
    }
    NumberSettings settings;
    settings.decimal_separator = nl_langinfo_l(RADIXCHAR, locale_);
    settings.group_separator = nl_langinfo_l(THOUSEP, locale_);
    if (settings.decimal_separator.empty()) {
        settings.decimal_separator = ".";
    }
    // Each byte is the size of a group, from the decimal separator leftwards; CHAR_MAX (or
    // any size below 1) ends the grouping, and the end of the text repeats the last size.
#ifdef GROUPING
    const char* grouping = nl_langinfo_l(GROUPING, locale_);
#else
    // The BSDs and macOS have no langinfo item for it, but localeconv_l (<xlocale.h>).
    const char* grouping = localeconv_l(locale_)->grouping;
#endif
    settings.group_sizes.clear();
    settings.repeat_last = true;
    for (const char* g = grouping; *g != '\0'; ++g) {
        if (*g == CHAR_MAX || *g <= 0) {
            settings.repeat_last = false;
            break;
        }
        settings.group_sizes.push_back(*g);
    }
    if (settings.repeat_last) {
        // "\3\3" repeats threes as "\3" does.
        while (settings.group_sizes.size() > 1 &&
               settings.group_sizes.back() ==
                   settings.group_sizes[settings.group_sizes.size() - 2]) {
            settings.group_sizes.pop_back();
        }
    }
    if (settings.group_separator.empty() || settings.group_sizes.empty()) {
        settings.group_separator.clear();
        settings.group_sizes.clear();
        settings.repeat_last = false;
    }
    settings.negative_form = 1;
    return settings;
}

std::string PosixLocale::short_date_text(const LocalDate& date) const {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_wday = weekday(date) % 7;
    tm.tm_yday = day_of_year(date);
    return format_time(locale_ ? nl_langinfo_l(D_FMT, locale_) : "", tm, locale_);
}

std::string PosixLocale::long_time_text(const LocalTime& time) const {
    std::tm tm{};
    tm.tm_year = 70;
    tm.tm_mday = 1;
    tm.tm_wday = 4;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    return format_time(locale_ ? nl_langinfo_l(T_FMT, locale_) : "", tm, locale_);
}

}  // namespace dialmeter
