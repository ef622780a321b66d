// Local times, days, months and durations as the programs write them: fixed, sortable forms
// (ISO 8601 dates, 24-hour times), the same in every rendering and every locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/calendar.h"

namespace dialmeter {

// Local seconds since 1970-01-01 00:00:00.
LocalDate date_of_seconds(std::int64_t t);
// "YYYY-MM-DD HH:MM:SS", or with "T" between for ISO 8601.
std::string time_text(std::int64_t t, char between = ' ');
// "YYYY-MM-DD".
std::string date_text(const LocalDate& date);
// The same at the end of `out`, for the renderings that write millions of them.
void append_time(std::string& out, std::int64_t t, char between = ' ');
void append_date(std::string& out, const LocalDate& date);
// "YYYY-MM": the month's key in every table.
std::string month_text(int year, int month);
// Seconds as H:MM:SS, hours unbounded.
std::string duration_text(std::int64_t seconds);
// "Mon" to "Sun"; Monday 0.
std::string_view weekday_name(int weekday0);

}  // namespace dialmeter
