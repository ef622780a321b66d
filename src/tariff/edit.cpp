#include "tariff/edit.h"

#include <algorithm>
#include <cmath>

#include "settings/numbers.h"
#include "settings/profile_text.h"
#include "tariff/slots.h"

namespace dialmeter::tariff {

namespace {

using profile::detail::names_equal;
using profile::detail::trim;

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(trim(text.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// A list of items and ranges over indexes 0 to count - 1; `index` reads one item.
template <typename Index>
Choice parse_list(std::string_view text, int count, std::string_view what, Index index) {
    Choice choice;
    std::vector<bool> picked(static_cast<std::size_t>(count), false);
    if (names_equal(trim(text), "all")) {
        std::fill(picked.begin(), picked.end(), true);
    } else {
        for (std::string_view part : split(text, ',')) {
            if (part.empty()) {
                choice.error =
                    "an empty item in the " + std::string(what) + " \"" + std::string(text) + "\"";
                return choice;
            }
            const std::size_t dash = part.find('-');
            const std::string_view first_text = trim(part.substr(0, dash));
            const std::string_view last_text =
                dash == std::string_view::npos ? first_text : trim(part.substr(dash + 1));
            const std::optional<int> first = index(first_text);
            const std::optional<int> last = index(last_text);
            if (!first || !last) {
                choice.error = "\"" + std::string(!first ? first_text : last_text) +
                               "\" is not one of the " + std::string(what);
                return choice;
            }
            for (int i = *first;; i = (i + 1) % count) {
                picked[static_cast<std::size_t>(i)] = true;
                if (i == *last) {
                    break;
                }
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        if (picked[static_cast<std::size_t>(i)]) {
            choice.picked.push_back(i);
        }
    }
    return choice;
}

}  // namespace

Choice parse_days(std::string_view text) {
    return parse_list(text, kDays, "days (Pn Wt Sr Cht Pt Cb Ws)",
                      [](std::string_view code) -> std::optional<int> {
                          for (int day = 0; day < kDays; ++day) {
                              if (names_equal(code, kDayCodes[static_cast<std::size_t>(day)])) {
                                  return day;
                              }
                          }
                          return std::nullopt;
                      });
}

Choice parse_hours(std::string_view text) {
    return parse_list(text, kHours, "hours (0 to 23)",
                      [](std::string_view digits) -> std::optional<int> {
                          if (digits.empty() || digits.size() > 2 ||
                              digits.find_first_not_of("0123456789") != std::string_view::npos) {
                              return std::nullopt;
                          }
                          const int hour = std::stoi(std::string(digits));
                          return hour < kHours ? std::optional<int>(hour) : std::nullopt;
                      });
}

std::string rate_problem(std::string_view rate) {
    const std::string said = "\"" + std::string(rate) + "\"";
    if (!is_exact_number(rate)) {
        return "the rate " + said +
               " is not a number as the meter reads one (digits, at most "
               "one \".\", no blanks); the meter would read it as " +
               shortest_text(ParseNumber(rate));
    }
    if (!std::isfinite(ParseNumber(rate))) {
        return "the rate " + said + " is beyond the range of numbers";
    }
    return {};
}

std::vector<std::string> block_keys(const std::vector<int>& days, const std::vector<int>& hours) {
    std::vector<std::string> keys;
    for (int day : days) {
        for (int hour : hours) {
            keys.push_back(key_of(day, hour));
        }
    }
    return keys;
}

std::optional<std::string> with_rates(std::string_view content,
                                      const std::vector<std::string>& keys, std::string_view rate) {
    std::string next(content);
    for (const std::string& key : keys) {
        std::optional<std::string> edited =
            profile::detail::edit(next, profile::detail::Change::set, "Stoimost", key, rate);
        if (!edited) {
            return std::nullopt;
        }
        next = std::move(*edited);
    }
    return next;
}

}  // namespace dialmeter::tariff
