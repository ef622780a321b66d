#include "history/date_detect.h"
#include "text/translation.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace dialmeter::history {

namespace {

constexpr Seconds kDay = 86'400;

// The date forms the meter writes in common locales. Fields of one letter read one or two
// digits, so "d.M.yyyy" reads "07.12.2026" and "7.12.2026" alike; the picture said is the
// locale's own.
struct DatePicture {
    const char* reads;
    const char* said;
    // Day first or month first, and the twin read the other way ("" for year first).
    const char* twin;
};
constexpr DatePicture kDates[] = {
    {"d.M.yyyy", "dd.MM.yyyy", "M.d.yyyy"},  // ru_RU, de_DE, uk_UA on Windows
    {"d.M.yy", "dd.MM.yy", "M.d.yy"},        // uk_UA's %x
    {"M/d/yyyy", "M/d/yyyy", "d/M/yyyy"},    // en_US
    {"d/M/yyyy", "dd/MM/yyyy", "M/d/yyyy"},  // en_GB and fr_FR on Windows, fr_FR's %x
    {"M/d/yy", "MM/dd/yy", "d/M/yy"},        // C's %x
    {"d/M/yy", "dd/MM/yy", "M/d/yy"},        // en_GB's %x
    {"yyyy-M-d", "yyyy-MM-dd", ""},          // ISO 8601, several Windows pictures
    {"d-M-yyyy", "dd-MM-yyyy", "M-d-yyyy"},  //
    {"yyyy/M/d", "yyyy/MM/dd", ""},          //
    {"yyyy.M.d", "yyyy.MM.dd", ""},          //
    {"M.d.yyyy", "MM.dd.yyyy", "d.M.yyyy"},  // the twins, for the doubt
    {"M-d-yyyy", "MM-dd-yyyy", "d-M-yyyy"},
};
struct TimePicture {
    const char* reads;
    const char* said;
};
constexpr TimePicture kTimes[] = {
    {"H:m:s", "H:mm:ss"},        // every 24-hour form
    {"h:m:s tt", "h:mm:ss tt"},  // en_US: 1:04:05 PM
};

}  // namespace

struct FormDetector::Candidate {
    StampForm date;
    StampForm time;
    std::string date_said;
    std::string time_said;
    std::string reads;  // the date picture it reads with
    std::string twin;   // the date picture read the other way round, "" when none
    bool users = false;
    bool four_digit_years = false;
    std::size_t read = 0;
    std::size_t forward = 0;  // read lines not before the line read above them
    bool have_last = false;
    Seconds last = 0;
    Seconds first = 0;  // the earliest and latest times read
    Seconds latest = 0;
    Seconds span() const { return latest - first; }
};

bool looks_dated(std::string_view line) {
    return !line.empty() && line[0] >= '0' && line[0] <= '9' &&
           line.find(": ") != std::string_view::npos;
}

int year2_window(const YearHints& hints, std::optional<int> lowest, std::optional<int> highest,
                 Year2From& from) {
    if (lowest && highest) {
        from = Year2From::log_dates;
        // Lines of two-digit years lie among those of four: the window is centred on them.
        int start = (*lowest + *highest) / 2 - 49;
        if (hints.latest_year && *hints.latest_year >= *highest) {
            start = std::min(start, *hints.latest_year - 99);
        }
        return start;
    }
    if (hints.latest_year) {
        from = Year2From::file_changed;
        return *hints.latest_year - 99;
    }
    from = Year2From::today;
    return default_year2_start(hints.this_year);
}

FormDetector::FormDetector(const CodePage& code_page, const StampForm& user_date,
                           const StampForm& user_time, const YearHints& hints)
    : hints_(hints) {
    auto add = [&](const StampForm& date, const StampForm& time, std::string date_said,
                   std::string time_said, std::string reads, std::string twin, bool users) {
        Candidate c;
        c.date = date.in_code_page(code_page);
        c.time = time.in_code_page(code_page);
        c.date_said = std::move(date_said);
        c.time_said = std::move(time_said);
        c.reads = std::move(reads);
        c.twin = std::move(twin);
        c.users = users;
        for (const StampForm::Item& item : c.date.items()) {
            c.four_digit_years |= item.field == StampForm::Field::year4;
        }
        candidates_.push_back(std::move(c));
    };
    add(user_date, user_time, user_date.picture(), user_time.picture(), "", "", true);
    for (const DatePicture& d : kDates) {
        for (const TimePicture& t : kTimes) {
            add(StampForm::parse(d.reads), StampForm::parse(t.reads), d.said, t.said, d.reads,
                d.twin, false);
        }
    }
}

FormDetector::~FormDetector() = default;

void FormDetector::line(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\r') {
        bytes.remove_suffix(1);
    }
    if (!looks_dated(bytes) || enough()) {
        return;
    }
    sample_.emplace_back(bytes);
}

bool FormDetector::enough() const {
    return sample_.size() >= kSample;
}

namespace {

std::optional<Seconds> stamp_of(std::string_view bytes, const StampForm& date,
                                const StampForm& time, Stamp& stamp) {
    std::optional<std::size_t> n = read_stamp(bytes, date, " ", time, stamp);
    if (!n || bytes.compare(*n, 2, ": ") != 0) {
        return std::nullopt;
    }
    return local_seconds(stamp.date, stamp.hour, stamp.minute, stamp.second);
}

}  // namespace

DetectedForms FormDetector::choose() const {
    // The window first, from the years of the lines the forms of four-digit years read.
    std::optional<int> lowest, highest;
    for (const std::string& bytes : sample_) {
        for (const Candidate& c : candidates_) {
            Stamp stamp;
            if (c.four_digit_years && stamp_of(bytes, c.date, c.time, stamp)) {
                lowest = std::min(lowest.value_or(stamp.date.year), stamp.date.year);
                highest = std::max(highest.value_or(stamp.date.year), stamp.date.year);
                break;
            }
        }
    }
    Year2From from = Year2From::today;
    const int year2_start = year2_window(hints_, lowest, highest, from);
    // Then every form weighed over the sample, two-digit years in that window.
    std::vector<Candidate> candidates = candidates_;
    for (Candidate& c : candidates) {
        c.date.year2_start = year2_start;
        for (const std::string& bytes : sample_) {
            Stamp stamp;
            const std::optional<Seconds> t = stamp_of(bytes, c.date, c.time, stamp);
            if (!t) {
                continue;
            }
            ++c.read;
            // A day of slack: the clock put back an hour, a line at midnight with the old date.
            if (!c.have_last || *t + kDay >= c.last) {
                ++c.forward;
            }
            c.first = c.have_last ? std::min(c.first, *t) : *t;
            c.latest = c.have_last ? std::max(c.latest, *t) : *t;
            c.have_last = true;
            c.last = *t;
        }
    }
    // The most lines read running forward; of readings alike in that, the one whose lines lie
    // closer together (a day-first log read month-first runs forward a month a day); the first
    // of the best, so that the user's forms win a tie.
    auto better = [](const Candidate& a, const Candidate& b) {
        if (a.forward != b.forward) {
            return a.forward > b.forward;
        }
        if (a.read != b.read) {
            return a.read > b.read;
        }
        return a.span() < b.span();
    };
    const Candidate* best = &candidates.front();
    for (const Candidate& c : candidates) {
        if (better(c, *best)) {
            best = &c;
        }
    }
    DetectedForms forms;
    forms.date = best->date;
    forms.time = best->time;
    forms.date_picture = best->date_said;
    forms.time_picture = best->time_said;
    forms.sampled = sample_.size();
    forms.read = best->read;
    forms.year2_start = year2_start;
    forms.year2_from = from;
    forms.users = best->users;
    // A candidate that reads exactly as the user's forms is theirs.
    const Candidate& user = candidates.front();
    if (!best->users && !better(*best, user)) {
        forms.users = true;
    }
    // The doubt: the same form read the other way round does as well. None where the user's own
    // forms read the log as well as any: the meter writes in them, and a log of one day (or of
    // days whose day and month are alike) cannot say otherwise.
    auto alike = [&](const Candidate& a, const Candidate& b) {
        return !better(a, b) && !better(b, a);
    };
    for (const Candidate& chosen : candidates) {
        if (forms.users) {
            break;
        }
        if (chosen.twin.empty() || chosen.read == 0 || !alike(chosen, *best) ||
            (&chosen != best && !best->users)) {
            continue;
        }
        for (const Candidate& c : candidates) {
            if (c.reads == chosen.twin && c.time_said == chosen.time_said && alike(c, chosen)) {
                forms.doubt = true;
                forms.other_picture = c.date_said;
            }
        }
        if (forms.doubt) {
            break;
        }
    }
    return forms;
}

std::string DetectedForms::said() const {
    return doubt ? trf("dates read as %s, times as %s; nothing in the log tells day from month "
                       "(%s reads it as well): give --date-form to choose",
                       date_picture, time_picture, other_picture)
                 : trf("dates read as %s, times as %s", date_picture, time_picture);
}

DetectedForms detect_forms(std::istream& in, std::uint64_t size, const CodePage& code_page,
                           const StampForm& user_date, const StampForm& user_time,
                           const YearHints& hints) {
    FormDetector detector(code_page, user_date, user_time, hints);
    constexpr std::size_t kBuffer = 1 << 16;
    constexpr std::size_t kLongest = 1024;
    std::string buffer(kBuffer, '\0');
    std::string line;
    bool long_line = false;
    std::uint64_t done = 0;
    auto end_line = [&] {
        if (!long_line) {
            detector.line(line);
        }
        line.clear();
        long_line = false;
    };
    bool after_cr = false;
    while (done < size && !detector.enough()) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, size - done));
        in.read(buffer.data(), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        done += got;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' && after_cr) {
                after_cr = false;
                continue;
            }
            after_cr = c == '\r';
            if (c == '\n' || c == '\r') {
                end_line();
            } else if (line.size() < kLongest) {
                line += c;
            } else {
                long_line = true;
            }
        }
    }
    if (!line.empty()) {
        end_line();
    }
    in.clear();
    in.seekg(0);
    return detector.choose();
}

}  // namespace dialmeter::history
