// dialmeter-ini tariff FILE set DAYS HOURS RATE: a block of slots set in one store.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialmeter::tariff {

// A parse that either gives the chosen indexes (sorted, no repeats) or says what is wrong.
struct Choice {
    std::vector<int> picked;
    std::string error;  // empty when the text was good
};

// The day (0 Monday to 6 Sunday) a word names: its code, its English or Russian name (Mon,
// Monday, Пн, Понедельник) or one of `names` and `full_names`, the weekday names of the user's
// locale, short and full (Monday first), in any letter case and with or without a closing ".".
std::optional<int> day_of_name(std::string_view word, const std::array<std::string, 7>& names = {},
                               const std::array<std::string, 7>& full_names = {});

// Days, ranges and lists: "Pn-Pt", "Cb,Ws", "Mon-Fri", "all", each day as day_of_name reads it;
// a range runs forward and may wrap past Sunday ("Cb-Pn" is Saturday, Sunday and Monday).
Choice parse_days(std::string_view text, const std::array<std::string, 7>& names = {},
                  const std::array<std::string, 7>& full_names = {});

// Hours 0 to 23, ranges and lists: "8", "8-18", "0-7,23", "all". A range takes both ends and
// may wrap past midnight: "22-6" is 22, 23 and 0 to 6.
Choice parse_hours(std::string_view text);

// Empty when the meter reads `rate` as written (exactly a number, and finite);
// otherwise why not. `name` names the value in the answer: "rate", "fee", "limit".
std::string rate_problem(std::string_view rate, std::string_view name = "rate");

// RATE as the grid shows it, in the figure's unit per hour with `decimal_separator` or ".",
// as the text of hundredths that [Stoimost] keeps: "15.00" gives "1500", "0,125" gives "12.5".
// With `hundredths` the text is taken as it stands. Either way the text stored is one the
// meter reads as written; `problem` says why not when nullopt comes back.
std::optional<std::string> stored_rate(std::string_view rate, std::string_view decimal_separator,
                                       bool hundredths, std::string& problem);
// The same for another amount of money in the figure's unit, as ConnectFee and Limit keep it
// in hundredths; `name` is "fee" or "limit".
std::optional<std::string> stored_amount(std::string_view amount,
                                         std::string_view decimal_separator, bool hundredths,
                                         std::string_view name, std::string& problem);

// The keys of the block: every picked day with every picked hour, Monday first.
std::vector<std::string> block_keys(const std::vector<int>& days, const std::vector<int>& hours);

// The content with every key of [Stoimost] set to the rate, by the writer's rules, each other
// byte kept; nullopt when the writer refuses the content (UTF-16).
std::optional<std::string> with_rates(std::string_view content,
                                      const std::vector<std::string>& keys, std::string_view rate);

}  // namespace dialmeter::tariff
