// The user's regional number settings, handed as a value to the conversions that follow them.
#pragma once

#include <string>
#include <vector>

namespace dialmeter {

struct NumberSettings {
    // UTF-8 texts; either may be several bytes (a Russian locale groups digits with U+00A0
    // or U+202F).
    std::string decimal_separator = ".";
    std::string group_separator = ",";
    // Sizes of the digit groups, from the decimal separator leftwards. When repeat_last is set
    // the last size repeats for all further digits (Windows "3;0", POSIX grouping "\3");
    // otherwise the digits left of the listed groups stay ungrouped (Windows "3", POSIX
    // grouping ending in CHAR_MAX). An empty list means no grouping.
    std::vector<int> group_sizes = {3};
    bool repeat_last = true;
    // Windows' negative number forms (LOCALE_INEGNUMBER):
    // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
    int negative_form = 1;

    // "." as decimal separator, no grouping, "-1.1": the fixed form of stored numbers.
    static NumberSettings invariant() { return {".", "", {}, false, 1}; }

    bool operator==(const NumberSettings&) const = default;
};

}  // namespace dialmeter
