// Numbers as the user writes them: digit groups, decimal separator and negative form from the
// user's number settings. The meter's figure and the report's money both go through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/number_settings.h"

namespace dialmeter {

// `whole` digits grouped by the settings, then the decimal separator and `fraction` (none when
// it is empty), the sign around it all in the settings' negative form when `negative`. A size of
// 0 or less in group_sizes ends the grouping; a negative form outside 0 to 4 is taken as 1.
void append_number(std::string& out, bool negative, std::string_view whole,
                   std::string_view fraction, const NumberSettings& settings);

// Cents as money: 1,234.56; -0.50 (in the settings' negative form).
std::string money_text(std::int64_t cents, const NumberSettings& settings);
void append_money(std::string& out, std::int64_t cents, const NumberSettings& settings);
// Cents as a plain number: 1234.56, -0.50.
std::string money_plain(std::int64_t cents);

}  // namespace dialmeter
