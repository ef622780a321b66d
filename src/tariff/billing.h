// The billing rules beside the hourly rates, all optional: a billing unit, a fee for each
// connection, holidays charged as another weekday, and a limit the figure warns at, counted
// from the last reset or over a billing period of a month. A Data.ini without them bills as
// before: continuously, with no fee, no holidays and no limit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tariff/slots.h"
#include "text/calendar.h"
#include "text/codepage.h"
#include "text/number_settings.h"

namespace dialmeter::tariff {

// The largest amount the total holds to the cent, in hundredths of the figure's unit (2^53): a
// rate, fee or limit beyond it charges or warns at amounts the total cannot count.
inline constexpr double kLargestAmount = 9007199254740992.0;

struct Billing {
    // [General] BillingUnit, in seconds: each started unit is charged whole. 0: continuously.
    double unit_seconds = 0;
    std::int64_t unit_ms = 0;  // the same in whole milliseconds, at least 1 when there is a unit
    // [General] ConnectFee, in hundredths of the figure's unit: once a session.
    double connect_fee = 0;
    // [General] Limit, in hundredths of the figure's unit; none when missing or not above 0.
    std::optional<double> limit;
    // [General] LimitDay: the day of the month, 1 to 28, on which a billing period starts, the
    // limit then counting the period's charge; 0 (missing, or any other value): the limit
    // counts from the last reset.
    int limit_day = 0;
    // [General] Notify: a notice on the desktop when the limit is reached, unless it is "0".
    bool notify = true;
};

// The [General] keys as the meter reads them: ParseNumber of each number; a unit or a limit
// that is not a finite number above 0 is none, and so is a fee that is not finite; a LimitDay
// that is not a whole number from 1 to 28 is none.
Billing read_billing(const ReadValue& read);

// The longest day of the month a billing period may start on: every month has it.
inline constexpr int kLastLimitDay = 28;

// The first day of the billing period that `date` falls in: the latest date on or before it
// whose day of the month is `limit_day`.
LocalDate period_start(const LocalDate& date, int limit_day);
// The first day of the period after the one that began on `start`: the first date after it
// whose day of the month is `limit_day`.
LocalDate next_period_start(const LocalDate& start, int limit_day);

// The [Holidays] key of a date, and the text of PeriodStart: "2027-01-01".
std::string holiday_key(const LocalDate& date);

// The date of a [Holidays] key written exactly as the meter asks for it: four digits, "-", two,
// "-", two. Whether that day exists is date_exists'.
std::optional<LocalDate> holiday_date(std::string_view key);
bool date_exists(const LocalDate& date);

// A number for each date a [Holidays] key can name (years 0000 to 9999), 0 until one is set:
// the line of a date's first holiday. Made zeroed at the first use, its pages touched only where
// there are dates, so a few holidays cost a few pages and a million of them 4 MB.
class DateNumbers {
  public:
    std::uint32_t& operator[](const LocalDate& date);

  private:
    struct Free {
        void operator()(std::uint32_t* numbers) const;
    };
    std::unique_ptr<std::uint32_t[], Free> numbers_;
};

// The day (0 Monday to 6 Sunday) of a day code as [Stoimost] spells them, exactly; nullopt for
// any other text.
std::optional<int> day_of_code(std::string_view code);

// A [Holidays] entry as the meter reads it: the date key and the code the reader gives.
struct Holiday {
    std::string date;
    std::string code;
    bool read = false;  // a day code: that date is charged by its rates
};

// The [Holidays] entries of a file's bytes (in its code page), each read through the meter's
// reader, in the file's order; a repeated key once. The first hands them on one at a time.
void for_each_holiday(std::string_view content, const CodePage& code_page, const ReadValue& read,
                      const std::function<void(const Holiday&)>& fn);
std::vector<Holiday> holidays_of(std::string_view content, const CodePage& code_page,
                                 const ReadValue& read);

// "2027-01-01 as Ws", or the code and why it is never read.
std::string holiday_text(const Holiday& holiday);

// What the grid shows below the rates: the unit, the fee, the limit and the holidays, in the
// figure's unit with the user's decimal separator; nothing for a file without them.
std::string billing_text(const Billing& billing, const std::vector<Holiday>& holidays,
                         const NumberSettings& numbers);

// The charge of one unit in the figure's unit: rate / 100 x N / 3600.
inline double unit_charge(double rate, double unit_seconds) {
    return rate / 100 * unit_seconds / 3600;
}

}  // namespace dialmeter::tariff
