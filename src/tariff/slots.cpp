/*
 * Maps weekday and hour to the keys of [Stoimost] and back, reads all slots into a Grid and prints
 * that grid as a table. read_grid asks the caller's ReadValue for each key built by key_of and
 * records what the text means: missing, a finite rate, or beyond range, and whether it is exactly
 * a number. grid_text works from those records alone and reads nothing again. is_exact_number and
 * slot_of_key look only at the text they are given.
 */
#include "tariff/slots.h"

#include <cmath>

#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile_text.h"
#include "text/escape.h"
#include "text/translation.h"
#include "text/utf8.h"

namespace dialmeter::tariff {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Code points of UTF-8 text: the grid's columns are counted in characters, not bytes.
std::size_t width_of(std::string_view text) {
    return utf8::count(text);
}

// At most `width` characters: a longer text keeps its first width - 1 and ends in "~".
std::string fit(std::string_view text, std::size_t width) {
    // The limit is in code points, while substr needs bytes; utf8::prefix turns the one into the
    // other so that no character is cut in two. `width` has to be at least 1, because width - 1 is
    // unsigned.
    if (width_of(text) <= width) {
        return std::string(text);
    }
    return std::string(text.substr(0, utf8::prefix(text, width - 1))) + "~";
}

// Pads on the left after fit has cut the text, so a cell never exceeds its column and the table
// stays aligned.
std::string right(std::string_view utf8, std::size_t width) {
    std::string text = fit(utf8, width);
    const std::size_t w = width_of(text);
    return std::string(width > w ? width - w : 0, ' ') + text;
}

// A row is 5 + 7 * 10 = 75 characters wide, within 80 columns.
constexpr std::size_t kHourWidth = 5;
constexpr std::size_t kColumn = 10;
constexpr std::string_view kMissingMark = "--";

}  // namespace

std::array<std::string, kDays> weekday_names() {
    return {trc("weekday", "Mon"), trc("weekday", "Tue"), trc("weekday", "Wed"),
            trc("weekday", "Thu"), trc("weekday", "Fri"), trc("weekday", "Sat"),
            trc("weekday", "Sun")};
}

std::array<std::string, kDays> full_weekday_names() {
    return {trc("weekday", "Monday"),   trc("weekday", "Tuesday"), trc("weekday", "Wednesday"),
            trc("weekday", "Thursday"), trc("weekday", "Friday"),  trc("weekday", "Saturday"),
            trc("weekday", "Sunday")};
}

// Has a translation context of its own because some languages write the weekday differently inside
// a sentence. Any day outside 0 to 5 is said as Sunday.
std::string weekday_in_a_sentence(int day) {
    switch (day) {
        case 0:
            return trc("weekday in a sentence", "Monday");
        case 1:
            return trc("weekday in a sentence", "Tuesday");
        case 2:
            return trc("weekday in a sentence", "Wednesday");
        case 3:
            return trc("weekday in a sentence", "Thursday");
        case 4:
            return trc("weekday in a sentence", "Friday");
        case 5:
            return trc("weekday in a sentence", "Saturday");
        default:
            return trc("weekday in a sentence", "Sunday");
    }
}

std::string key_of(int day, int hour) {
    return std::string(kDayCodes[static_cast<std::size_t>(day)]) + std::to_string(hour);
}

// Undoes key_of: "Cht5" splits at the first digit into "Cht" and 5 and gives 3 * 24 + 5 = 77;
// "Ws23" gives the last slot, 167. Spellings key_of would not write, such as "Pn09", are refused,
// so each slot has one key apart from letter case.
std::optional<int> slot_of_key(std::string_view name) {
    std::size_t split = 0;
    while (split < name.size() && !is_digit(name[split])) {
        ++split;
    }
    const std::string_view digits = name.substr(split);
    // The hour as key_of writes it: one or two digits, no leading zero, below 24.
    if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0') ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int hour =
        digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + digits[1] - '0';
    if (hour >= kHours) {
        return std::nullopt;
    }
    const std::string_view code = name.substr(0, split);
    for (int day = 0; day < kDays; ++day) {
        if (profile::detail::names_equal(code, kDayCodes[static_cast<std::size_t>(day)])) {
            return day * kHours + hour;
        }
    }
    return std::nullopt;
}

// Walks once from left to right, and the text passes only if the walk ends exactly at its end; a
// blank or a second "." stops it early. "+12.5e3" passes, " 5" and "1.2.3" do not.
bool is_exact_number(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass but "." alone does
    // not.
    std::size_t digits = 0;
    while (i < n && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        while (i < n && is_digit(text[i])) {
            ++i;
            ++exponent;
        }
        // An "e" needs at least one digit after it: "5e" and "5e+" fail.
        if (exponent == 0) {
            return false;
        }
    }
    return i == n;
}

Grid read_grid(const ReadValue& read) {
    Grid grid;
    for (int day = 0; day < kDays; ++day) {
        for (int hour = 0; hour < kHours; ++hour) {
            Slot& slot = grid.slots[static_cast<std::size_t>(day) * kHours + hour];
            slot.text = read("Stoimost", key_of(day, hour));
            // A missing key is known only by the text being equal to kNoKey.
            slot.missing = slot.text == kNoKey;
            slot.number = ParseNumber(slot.text);
            // Beyond the range `rate` stays nullopt, which grid_text shows as overflow.
            if (std::isfinite(slot.number)) {
                slot.rate = slot.number;
            }
            slot.exact = !slot.missing && is_exact_number(slot.text);
        }
    }
    return grid;
}

std::string grid_text(const Grid& grid, const NumberSettings& numbers, bool raw) {
    NumberSettings plain = numbers;
    // Without group sizes the rates are printed with no digit grouping; the decimal separator is
    // still the user's.
    plain.group_sizes.clear();
    std::string out = right("", kHourWidth);
    for (std::string_view code : kDayCodes) {
        out += right(code, kColumn);
    }
    out += "\n" + right("", kHourWidth);
    for (const std::string& name : weekday_names()) {
        out += right(name, kColumn);
    }
    out += "\n";
    bool any_missing = false;
    bool any_inexact = false;
    bool any_unreadable = false;
    for (int hour = 0; hour < kHours; ++hour) {
        out += right(std::to_string(hour), kHourWidth);
        for (int day = 0; day < kDays; ++day) {
            const Slot& slot = grid.at(day, hour);
            std::string cell;
            // The order of these tests matters: a missing slot shows its mark even in raw mode,
            // and `rate` is read only after the test that it holds a value.
            if (slot.missing) {
                cell = kMissingMark;
                any_missing = true;
            } else if (raw) {
                // Seven characters and two quotes make nine, which leaves a blank before each cell
                // in a column of ten.
                cell = "\"" + fit(shown(slot.text), kColumn - 3) + "\"";
            } else if (!slot.rate) {
                cell = tr("overflow");
                any_unreadable = true;
            } else {
                // Hundredths per hour, shown in the figure's unit.
                cell = figure_text(*slot.rate / 100, plain);
                if (!slot.exact) {
                    cell += "*";
                    any_inexact = true;
                }
            }
            out += right(cell, kColumn);
        }
        out += "\n";
    }
    // Each note is printed only if its mark was used in the table.
    if (any_missing) {
        out += trf("%s no rate: that hour is charged nothing\n", kMissingMark);
    }
    if (any_inexact) {
        out += tr("* the stored text is not exactly this number (see dialmeter-ini check)\n");
    }
    if (any_unreadable) {
        out += trf("%s: beyond the range of numbers, charged as 0\n", tr("overflow"));
    }
    return out;
}

}  // namespace dialmeter::tariff
