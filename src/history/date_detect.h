// Which date and time forms a log was written in, found from its first dated lines: the user's
// own forms, or else the one of the forms the meter writes in common locales (C and en_US,
// en_GB, ru_RU, uk_UA, de_DE, fr_FR, the Windows short-date pictures) that reads the most
// lines with their times running forward. A streaming reader shows the detector the log's
// first lines, takes the forms it chose and reads every line with them.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/date_form.h"
#include "text/codepage.h"

namespace dialmeter::history {

// What places the window of two-digit years, best first: the four-digit years of the log's own
// lines (in any form the detector reads), the year the log file last changed (no line of it is
// later), today.
struct YearHints {
    int this_year = 0;
    std::optional<int> latest_year;
};

// Where the window of two-digit years came from.
enum class Year2From { log_dates, file_changed, today };

// The first year of the window, from the hints: the 100 years around the four-digit years the
// log holds (`lowest` to `highest`, when it holds any), kept from running past the latest year
// the log can hold; else the 100 years ending with that latest year; else the 100 years ending
// 20 years after this year.
int year2_window(const YearHints& hints, std::optional<int> lowest, std::optional<int> highest,
                 Year2From& from);

struct DetectedForms {
    // The forms to read with, in the log's code page (the common forms' texts are ASCII).
    StampForm date;
    StampForm time;
    std::string date_picture;  // as said: "dd.MM.yyyy"
    std::string time_picture;  // "H:mm:ss"
    bool users = true;         // the user's own forms, or forms that read the log alike
    // Day first and month first read the sample alike: nothing in it settles which.
    bool doubt = false;
    std::string other_picture;  // the reading not taken when in doubt
    std::size_t sampled = 0;    // dated-looking lines looked at
    std::size_t read = 0;       // of them, read by the forms taken
    // The window two-digit years are read in (also set in `date`), and what placed it.
    int year2_start = 0;
    Year2From year2_from = Year2From::today;

    // "dates read as dd.MM.yyyy, times as H:mm:ss", with the doubt when there is one.
    std::string said() const;
};

// A line that looks dated: it begins with a digit and holds ": ". The reader counts them, so
// that a log read mostly as nothing says so.
bool looks_dated(std::string_view line);

class FormDetector {
  public:
    // The user's forms come first: they win every tie. The window of two-digit years is
    // chosen from the lines sampled and the hints, before the forms are weighed.
    FormDetector(const CodePage& code_page, const StampForm& user_date, const StampForm& user_time,
                 const YearHints& hints);
    ~FormDetector();
    FormDetector(const FormDetector&) = delete;
    FormDetector& operator=(const FormDetector&) = delete;

    // One line of the log, without its line end, in the log's code page.
    void line(std::string_view bytes);
    // Enough dated lines seen to choose.
    bool enough() const;
    DetectedForms choose() const;

    static constexpr std::size_t kSample = 500;

  private:
    struct Candidate;
    std::vector<Candidate> candidates_;
    std::vector<std::string> sample_;  // the dated lines looked at
    YearHints hints_;
};

// The window of two-digit years when the log gives none: the 100 years ending 20 years after
// `this_year`.
constexpr int default_year2_start(int this_year) {
    return this_year + 20 - 99;
}

// The detector over the first lines of `in` (its first `size` bytes at most); `in` is left at
// its start again. Lines end at LF, CR LF or a lone CR.
DetectedForms detect_forms(std::istream& in, std::uint64_t size, const CodePage& code_page,
                           const StampForm& user_date, const StampForm& user_time,
                           const YearHints& hints);

}  // namespace dialmeter::history
