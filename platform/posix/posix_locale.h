// The user's regional forms on POSIX systems, from the locale that the environment names
// (LC_ALL, then LC_NUMERIC or LC_TIME, then LANG).
//   [X] decimal separator, group separator and digit grouping from LC_NUMERIC
//   [X] negative form: always "-1.1", POSIX has no negative form for plain numbers
//   [X] the short date (D_FMT) and the long time (T_FMT) from LC_TIME
//   [X] a category whose locale the system lacks falls back to "C"
//   [X] the process's global and thread locales stay as they are
//   [ ] a locale change while the program runs (read once, at construction)
#pragma once

#include <locale.h>

#include <string>

#include "text/calendar.h"
#include "text/number_settings.h"

namespace dialmeter {

class PosixLocale {
  public:
    // The locale of the environment.
    PosixLocale();
    // A locale by name, for both categories; ok() is false when the system lacks it, and the
    // forms are then those of "C".
    explicit PosixLocale(const char* name);
    ~PosixLocale();
    PosixLocale(const PosixLocale&) = delete;
    PosixLocale& operator=(const PosixLocale&) = delete;

    // False when a locale that was asked for is missing and "C" stands in for it.
    bool ok() const { return ok_; }

    NumberSettings number_settings() const;
    std::string short_date_text(const LocalDate& date) const;
    std::string long_time_text(const LocalTime& time) const;

  private:
    locale_t locale_ = nullptr;
    bool ok_ = true;
};

}  // namespace dialmeter
