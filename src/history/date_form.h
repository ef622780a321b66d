// The date and time forms in which the log's lines are dated, read back into local times.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/calendar.h"
#include "text/codepage.h"

namespace dialmeter::history {

// Local seconds since 1970-01-01 00:00:00 of the proleptic Gregorian calendar: the log has
// no time zone, so neither has the report.
using Seconds = std::int64_t;

constexpr Seconds local_seconds(const LocalDate& date, int hour, int minute, int second) {
    return days_from_civil(date) * 86'400 + (Seconds{hour} * 60 + minute) * 60 + second;
}

// A form that cannot be read: the message says why.
class FormError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One date or time form as a list of fields and literal texts. Two ways to write one:
//   Windows' locale pictures: d dd M MM yy yyyy H HH h hh m mm s ss t tt, 'quoted text';
//   strftime's: %d %e %m %y %Y %H %k %I %l %M %S %p %D %T %R %F %r, %% for "%".
// Fields of one letter take one or two digits, of two letters exactly two.
class StampForm {
  public:
    static StampForm parse(std::string_view text);
    // The form a formatter writes, found from its texts for a few chosen moments: the way to
    // take the user's own forms from a platform that gives only the texts.
    static StampForm of_dates(const std::function<std::string(const LocalDate&)>& short_date);
    static StampForm of_times(const std::function<std::string(const LocalTime&)>& long_time);

    // The form as a Windows picture, for messages.
    std::string picture() const;

    enum class Field { literal, day, month, year2, year4, hour24, hour12, minute, second, ampm };
    struct Item {
        Field field;
        int width = 0;     // 1: one or two digits; 2: exactly two; 4: four
        std::string text;  // literal: in the log's code page
    };
    const std::vector<Item>& items() const { return items_; }

    // The texts in the code page of the log (the forms come as UTF-8).
    StampForm in_code_page(const CodePage& code_page) const;
    // AM and PM texts, for a 12-hour form (in the form's own encoding).
    std::string am = "AM";
    std::string pm = "PM";
    // Two-digit years read as the 100 years from this one: 1930 to 2029 by default, as
    // Windows reads them; the report takes its window from the log or from today.
    int year2_start = 1930;

  private:
    std::vector<Item> items_;
};

// The fields a line's date and time give.
struct Stamp {
    LocalDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Reads `date` then `separator` then `time` from the start of `text`; the number of bytes read,
// or nullopt when the text does not start so or names no real date and time.
std::optional<std::size_t> read_stamp(std::string_view text, const StampForm& date,
                                      std::string_view separator, const StampForm& time,
                                      Stamp& out);

}  // namespace dialmeter::history
