// The user's regional settings as the Windows host reads them (GetLocaleInfo, GetDateFormat,
// GetTimeFormat with LOCALE_USER_DEFAULT).
//  [X] decimal separator, group separator, digit grouping, negative number form
//  [X] short date form (DATE_SHORTDATE) and long time form (the default of GetTimeFormat)
//  [X] separators of several characters, and any Unicode ones (kept as UTF-8)
//  [ ] leading zero and digits after the separator: the figure's form fixes both
#pragma once

#include <string>
#include <string_view>

#include "text/calendar.h"
#include "text/number_settings.h"

namespace dialmeter::win32 {

// LOCALE_SGROUPING's text ("3;0", "3;2;0", "3", "0") as group sizes: a final 0 makes the last
// size repeat; a lone 0 or an empty text means no grouping.
void apply_grouping(std::string_view grouping, NumberSettings& settings);

NumberSettings user_number_settings();

std::string short_date_text(const LocalDate& date);
std::string long_time_text(const LocalTime& time);

}  // namespace dialmeter::win32
