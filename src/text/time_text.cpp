#include "text/time_text.h"

#include <cstdio>

namespace dialmeter {

LocalDate date_of_seconds(std::int64_t t) {
    return civil_from_days(t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1);
}

std::string date_text(const LocalDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string month_text(int year, int month) {
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

std::string time_text(std::int64_t t, char between) {
    const LocalDate date = date_of_seconds(t);
    const std::int64_t in_day = t - days_from_civil(date) * 86'400;
    char text[48];
    std::snprintf(text, sizeof text, "%s%c%02d:%02d:%02d", date_text(date).c_str(), between,
                  static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                  static_cast<int>(in_day % 60));
    return text;
}

std::string duration_text(std::int64_t seconds) {
    const bool negative = seconds < 0;
    if (negative) {
        seconds = -seconds;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld:%02d:%02d", negative ? "-" : "",
                  static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

std::string_view weekday_name(int weekday0) {
    static constexpr std::string_view kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return kNames[weekday0 % 7];
}

}  // namespace dialmeter
