// The tariff as the meter reads Data.ini, and exact prices of online time at it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "history/date_form.h"
#include "tariff/billing.h"
#include "tariff/slots.h"
#include "text/codepage.h"

namespace dialmeter::history {

using tariff::kDayCodes;
using tariff::kSlots;

// A slot: (weekday - 1) * 24 + hour, Monday 0:00 to 0:59 first.
constexpr int slot_of(Seconds t) {
    Seconds day = t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1;
    int weekday0 = static_cast<int>(((day + 3) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    return weekday0 * 24 + static_cast<int>((t - day * 86'400) / 3600);
}

// The cells of the chart of time online: the 168 slots of the weekdays' hours, then a row of
// the holidays' 24 hours, whatever day's rates each holiday takes.
inline constexpr int kHolidayRow = kSlots;
inline constexpr int kChartCells = kSlots + 24;

// ReadIni(strSection, strKey): the value text, or "Нет ключа".
using IniReader = std::function<std::string(std::string_view, std::string_view)>;

// The tariff as the meter reads it: the grid of tariff::read_grid and the timers' intervals by
// the core's own rule (settings/timer_interval), so that the report, the replay, check and the
// grid cannot disagree.
struct Tariff {
    // Hundredths per hour, as the meter keeps them: the grid's Rate, 0 for a missing key or a
    // rate beyond the double range.
    std::array<double, kSlots> rates{};
    int missing = 0;  // keys the file lacks
    // Milliseconds, as start-up sets the timers (whole, within 0 to 65535).
    std::int32_t interval_inet = 0;
    std::int32_t interval_redraw = 0;
    bool log_enabled = false;
    // "Summa" as stored (thousandths), or nullopt when the file has none.
    std::optional<std::string> summa;
    // The billing unit, the fee and the limit, as the meter reads them.
    tariff::Billing billing;
    // [Holidays]: days since 1970-01-01 and the day (0 Monday to 6 Sunday) whose rates apply.
    std::map<std::int64_t, int> holidays;
};

Tariff read_tariff(const IniReader& ReadIni);
Tariff tariff_of(const tariff::Grid& grid, const IniReader& ReadIni);
// The holidays of the tariff's file: its bytes, in its code page, read as the meter reads them.
void add_holidays(Tariff& tariff, std::string_view content, const CodePage& code_page,
                  const IniReader& ReadIni);

// An amount of money held exactly: hundredths + remainder / denominator, 0 <= remainder <
// denominator, the denominator that of its Pricer.
struct Amount {
    std::int64_t hundredths = 0;
    std::int64_t remainder = 0;
};

class Pricer {
  public:
    explicit Pricer(const Tariff& tariff);

    // Adds the charge of the online time [from, to), second by second at each slot's rate.
    void add(Amount& amount, Seconds from, Seconds to) const;
    // The same, hour by hour: each hour's piece with its cell of the chart (kChartCells),
    // seconds and charge.
    void add_by_slot(
        Seconds from, Seconds to,
        const std::function<void(int cell, Seconds seconds, const Amount& charge)>& piece) const;
    void add(Amount& amount, const Amount& other) const;

    // The charge of the part [from, to) of a session that began at `start`, by the meter's
    // rules: the fee when the part begins the session, then with a billing unit each unit that
    // starts in the part, whole, at the rate of the hour it starts in (the pieces give the
    // online seconds of each hour), else second by second. Holidays take their day's rates. A
    // session found and lost within one logged second (`within_its_second`, from == to ==
    // start) is charged as the meter charged it at the tick between: its fee and one unit.
    void add_session(Amount& amount, Seconds start, Seconds from, Seconds to,
                     bool within_its_second = false) const;
    void add_session_by_slot(
        Seconds start, Seconds from, Seconds to,
        const std::function<void(int cell, Seconds seconds, const Amount& charge)>& piece,
        bool within_its_second = false) const;

    // Whole hundredths (cents), rounded once, halves away from zero.
    std::int64_t cents(const Amount& amount) const;

    // False when a rate has more binary digits after the point than the exact sum can carry;
    // those rates are then taken to 2^-scale of a hundredth.
    bool exact() const { return exact_; }
    // The billing unit in milliseconds; 0 when the time is charged second by second.
    std::int64_t unit_ms() const { return unit_ms_; }

  private:
    void normalize(Amount& amount) const;

    // Each rate times 2^scale_, a whole number; the denominator is 3600 * 2^scale_.
    std::array<std::int64_t, kSlots> scaled_{};
    std::int64_t denominator_ = 3600;
    bool exact_ = true;
    // The fee times 2^scale_ and 3600; the unit in milliseconds (0: none); the holidays.
    Amount fee_{};
    std::int64_t unit_ms_ = 0;
    std::map<std::int64_t, int> holidays_;

    // The slot whose rate a second is charged at (on a holiday its day's), and its cell.
    struct Place {
        int slot;
        int cell;
    };
    Place place_at(Seconds t) const;
    // How many whole weeks from t, the start of an hour, to `to` are free of holidays (0 when
    // t starts no hour); and a slot's charge for so many seconds of its rate in each of them.
    Seconds whole_weeks(Seconds t, Seconds to) const;
    Amount weeks_of(int slot, Seconds seconds, Seconds weeks) const;
};

}  // namespace dialmeter::history
