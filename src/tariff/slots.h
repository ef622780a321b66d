// The 168 [Stoimost] slots as the meter reads them: the key of each weekday and hour, the text
// ReadIni gives for it and the Rate the meter keeps.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/number_settings.h"

namespace dialmeter::tariff {

inline constexpr int kDays = 7;
inline constexpr int kHours = 24;
inline constexpr int kSlots = kDays * kHours;

// Monday first, as DayCodes holds them.
inline constexpr std::array<std::string_view, kDays> kDayCodes = {"Pn", "Wt", "Sr", "Cht",
                                                                  "Pt", "Cb", "Ws"};
inline constexpr std::array<std::string_view, kDays> kDayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The weekday names in the user's language (Monday first): short ("Mon", "Пн") for headings,
// full ("Monday", "Понедельник"), and full as a sentence says them ("Monday", "понедельник").
std::array<std::string, kDays> weekday_names();
std::array<std::string, kDays> full_weekday_names();
std::string weekday_in_a_sentence(int day);

// day 0 (Monday) to 6, hour 0 to 23: "Pn0", "Sr9", "Ws23".
std::string key_of(int day, int hour);

// The slot (day * kHours + hour) whose key the name is, as the reader compares names (in any
// letter case: "pn9", "WS23"); nullopt for any other name ("Pn09", "Ws24").
std::optional<int> slot_of_key(std::string_view name);

// The meter's ReadIni: the value text (UTF-8) of section/key, or kNoKey when it is missing.
using ReadValue = std::function<std::string(std::string_view section, std::string_view key)>;

// True when the text is a number that ParseNumber reads whole, as written: an optional sign,
// digits with at most one ".", an optional exponent, and nothing else (no blanks either).
bool is_exact_number(std::string_view text);

struct Slot {
    std::string text;            // what ReadIni gives
    bool missing = true;         // ReadIni gave its default text
    double number = 0;           // ParseNumber of the text
    std::optional<double> rate;  // the Rate the meter keeps; nullopt beyond the double range
    bool exact = false;          // the text is exactly the number read
};

struct Grid {
    std::array<Slot, kSlots> slots;
    const Slot& at(int day, int hour) const { return slots[day * kHours + hour]; }
};

Grid read_grid(const ReadValue& read);

// The grid as text that fits 80 columns: hours as rows, the days as columns headed with their
// codes and their names in the user's language, each rate in the figure's unit per hour (3000
// shows as 30.00) with the user's decimal separator. `raw` shows the stored texts.
std::string grid_text(const Grid& grid, const NumberSettings& numbers, bool raw);

}  // namespace dialmeter::tariff
