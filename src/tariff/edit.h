// dialmeter-ini tariff FILE set DAYS HOURS RATE: a block of slots set in one store.
#pragma once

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

// Day codes, ranges and lists: "Pn-Pt", "Cb,Ws", "all". Codes in any letter case; a range
// runs forward and may wrap past Sunday ("Cb-Pn" is Saturday, Sunday and Monday).
Choice parse_days(std::string_view text);

// Hours 0 to 23, ranges and lists: "8", "8-18", "0-7,23", "all". A range takes both ends and
// may wrap past midnight: "22-6" is 22, 23 and 0 to 6.
Choice parse_hours(std::string_view text);

// Empty when the meter reads `rate` as written (exactly a number, and finite);
// otherwise why not.
std::string rate_problem(std::string_view rate);

// The keys of the block: every picked day with every picked hour, Monday first.
std::vector<std::string> block_keys(const std::vector<int>& days, const std::vector<int>& hours);

// The content with every key of [Stoimost] set to the rate, by the writer's rules, each other
// byte kept; nullopt when the writer refuses the content (UTF-16).
std::optional<std::string> with_rates(std::string_view content,
                                      const std::vector<std::string>& keys, std::string_view rate);

}  // namespace dialmeter::tariff
