#include "tariff/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile_text.h"
#include "settings/stored_total.h"
#include "settings/timer_interval.h"
#include "tariff/billing.h"
#include "tariff/layout.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace dialmeter::tariff {

namespace {

using profile::detail::names_equal;
using Kind = FileLine::Kind;

constexpr std::array<std::string_view, 11> kGeneralKeys = {
    "IntervalInet", "IntervalReDraw", "LogFile", "Summa",       "BillingUnit", "ConnectFee",
    "Limit",        "LimitDay",       "Notify",  "PeriodStart", "PeriodSumma"};

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The number as the meter keeps it, in the shortest text that reads back to it.
std::string number_text(double number) {
    return std::isfinite(number) ? shortest_text(number) : "overflow";
}

std::string hours_text(int day, int first, int last) {
    auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return std::string(kDayNames[static_cast<std::size_t>(day)]) + " " + two(first) + ":00-" +
           two(last) + ":59";
}

// Cyrillic letters (UTF-8) that look like Latin ones, as a Russian keyboard layout slips them
// into a key.
struct LookAlike {
    std::string_view cyrillic;
    char latin;
};
constexpr LookAlike kLookAlikes[] = {
    {"А", 'A'}, {"В", 'B'}, {"С", 'C'}, {"Е", 'E'}, {"Н", 'H'}, {"К", 'K'}, {"М", 'M'},
    {"О", 'O'}, {"Р", 'P'}, {"Т", 'T'}, {"Х", 'X'}, {"а", 'a'}, {"в", 'b'}, {"с", 'c'},
    {"е", 'e'}, {"о", 'o'}, {"р", 'p'}, {"п", 'n'}, {"т", 't'}, {"у", 'y'}, {"х", 'x'},
};

struct Latinised {
    std::string text;
    std::string first_cyrillic;  // the first look-alike replaced, empty when none
    bool other_non_ascii = false;
};

Latinised latinise(std::string_view utf8) {
    Latinised out;
    for (std::size_t i = 0; i < utf8.size();) {
        bool replaced = false;
        for (const LookAlike& l : kLookAlikes) {
            if (utf8.substr(i, l.cyrillic.size()) == l.cyrillic) {
                if (out.first_cyrillic.empty()) {
                    out.first_cyrillic = l.cyrillic;
                }
                out.text += l.latin;
                i += l.cyrillic.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.other_non_ascii |= static_cast<unsigned char>(utf8[i]) >= 0x80;
            out.text += utf8[i++];
        }
    }
    return out;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Day codes as people also spell them.
struct DayAlias {
    std::string_view alias;
    int day;
};
constexpr DayAlias kDayAliases[] = {
    {"pn", 0},  {"pon", 0}, {"wt", 1}, {"vt", 1}, {"sr", 2}, {"cht", 3}, {"ch", 3},
    {"cth", 3}, {"pt", 4},  {"cb", 5}, {"sb", 5}, {"ws", 6}, {"vs", 6},
};

// What an unknown key of [Stoimost] was likely meant to be: "Pn09" -> "Pn9".
struct TariffGuess {
    std::optional<std::string> key;
    bool hour_out_of_range = false;
};

TariffGuess guess_tariff_key(std::string_view latin) {
    TariffGuess guess;
    std::size_t split = 0;
    while (split < latin.size() && !(latin[split] >= '0' && latin[split] <= '9')) {
        ++split;
    }
    const std::string code = lowered(latin.substr(0, split));
    std::string_view digits = latin.substr(split);
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return guess;
    }
    const int hour = std::stoi(std::string(digits));
    for (const DayAlias& alias : kDayAliases) {
        if (alias.alias == code) {
            if (hour >= kHours) {
                guess.hour_out_of_range = true;
            } else {
                guess.key = key_of(alias.day, hour);
            }
            return guess;
        }
    }
    return guess;
}

class Checker {
  public:
    Checker(std::string_view content, const CodePage& code_page, const ReadValue& read,
            std::string_view code_page_name)
        : content_(content), code_page_(code_page), read_(read), code_page_name_(code_page_name) {}

    std::vector<Finding> run();

  private:
    void add(int line, bool error, std::string message) {
        findings_.push_back({line, error, std::move(message)});
    }
    std::string text(std::string_view ansi) const { return code_page_.from_ansi(ansi); }
    int first_section(std::string_view name) const;
    // The lines after the section line at index `section`, up to the next section line.
    std::span<const FileLine> section_body(int section) const;
    // Calls fn(line) for each entry of that section in file order; a line with no "=" is
    // reported, as the reader skips it.
    template <typename Fn>
    void for_each_entry(int section, Fn fn);
    // The entry the reader's rules find for key in the section that starts at line index
    // `section`, or nullptr.
    const FileLine* entry_of(int section, std::string_view key) const;
    // The value through the meter's reader, with a warning where the line says otherwise.
    std::string read_value(std::string_view section_name, int section, std::string_view key);
    void billing(int section);
    void holidays(int section);
    // The same for a value already read.
    std::string compare_value(std::string_view section_name, int section, std::string_view key,
                              const std::string& value);

    void sections();
    void entries(int section, bool general);
    void general(int section);
    void interval(int section, std::string_view key, std::string_view timer,
                  std::string_view stopped);
    void stoimost(int section);

    std::string_view content_;
    std::string converted_;  // a UTF-16 file's text in the code page
    const CodePage& code_page_;
    const ReadValue& read_;
    std::string_view code_page_name_;
    std::vector<FileLine> lines_;
    std::vector<Finding> findings_;
};

int Checker::first_section(std::string_view name) const {
    for (const FileLine& line : lines_) {
        if (line.kind == Kind::section && names_equal(line.name, name)) {
            return line.number - 1;
        }
    }
    return -1;
}

std::span<const FileLine> Checker::section_body(int section) const {
    if (section < 0) {
        return {};
    }
    const auto first = lines_.begin() + section + 1;
    const auto end = std::find_if(first, lines_.end(),
                                  [](const FileLine& line) { return line.kind == Kind::section; });
    return {first, end};
}

template <typename Fn>
void Checker::for_each_entry(int section, Fn fn) {
    for (const FileLine& line : section_body(section)) {
        if (line.kind == Kind::other) {
            add(line.number, false,
                "line " + quoted(text(line.name)) + " has no \"=\": the reader skips it");
        } else if (line.kind == Kind::entry) {
            fn(line);
        }
    }
}

const FileLine* Checker::entry_of(int section, std::string_view key) const {
    for (const FileLine& line : section_body(section)) {
        if (line.kind == Kind::entry && names_equal(line.name, key)) {
            return &line;
        }
    }
    return nullptr;
}

std::string Checker::read_value(std::string_view section_name, int section, std::string_view key) {
    return compare_value(section_name, section, key, read_(section_name, key));
}

std::string Checker::compare_value(std::string_view section_name, int section, std::string_view key,
                                   const std::string& value) {
    const FileLine* entry = entry_of(section, key);
    const bool found = value != kNoKey;
    if (entry == nullptr) {
        if (found) {
            add(section >= 0 ? section + 1 : 1, false,
                "this system's reader finds " + std::string(key) + " = " + quoted(value) + " in [" +
                    std::string(section_name) +
                    "], which no line holds as written; the meter reads that value");
        }
        return value;
    }
    // The line as the reader gives it back: quotes gone, cut at a NUL and after 254 bytes.
    std::string_view raw = profile::detail::unquote(entry->value);
    raw = raw.substr(0, std::min<std::size_t>(raw.find('\0'), 254));
    const std::string written = text(raw);
    if (!found && written != kNoKey) {
        add(entry->number, false,
            "this system's reader does not find " + std::string(key) +
                " in this line; the meter reads it as missing");
    } else if (found && value != written) {
        add(entry->number, false,
            "this system's reader reads " + std::string(key) + " as " + quoted(value) +
                ", not as " + quoted(written) + "; the meter reads " + quoted(value));
    }
    return value;
}

void Checker::sections() {
    for (const FileLine& line : lines_) {
        if (line.kind != Kind::section) {
            continue;
        }
        const int first = first_section(line.name);
        if (first != line.number - 1) {
            add(line.number, false,
                "section [" + text(line.name) + "] repeats: only the one at line " +
                    std::to_string(first + 1) + " is read");
            continue;
        }
        if (names_equal(line.name, "General") || names_equal(line.name, "Stoimost") ||
            names_equal(line.name, "Holidays")) {
            continue;
        }
        const Latinised latin = latinise(text(line.name));
        for (std::string_view meant : {"General", "Stoimost", "Holidays"}) {
            if (!latin.first_cyrillic.empty() && names_equal(latin.text, meant)) {
                add(line.number, false,
                    "section [" + text(line.name) + "] is never read: its " +
                        quoted(latin.first_cyrillic) + " is a Cyrillic letter; did you mean [" +
                        std::string(meant) + "]?");
            }
        }
    }
}

void Checker::entries(int section, bool general) {
    for_each_entry(section, [&](const FileLine& line) {
        const std::string key = text(line.name);
        bool known = false;
        if (general) {
            known = std::any_of(kGeneralKeys.begin(), kGeneralKeys.end(),
                                [&](std::string_view k) { return names_equal(line.name, k); });
        } else {
            for (int day = 0; day < kDays && !known; ++day) {
                for (int hour = 0; hour < kHours && !known; ++hour) {
                    known = names_equal(line.name, key_of(day, hour));
                }
            }
        }
        if (known) {
            const FileLine* first = entry_of(section, line.name);
            if (first != &line) {
                add(line.number, false,
                    quoted(key) + " repeats: only line " + std::to_string(first->number) +
                        " is read");
            }
            return;
        }
        std::string message = "key " + quoted(key) + " is never read";
        const Latinised latin = latinise(key);
        std::optional<std::string> meant;
        if (general) {
            for (std::string_view k : kGeneralKeys) {
                if (names_equal(latin.text, k) || distance(latin.text, k) <= 2) {
                    meant = std::string(k);
                }
            }
            if (!meant && guess_tariff_key(latin.text).key) {
                message += ": rates belong in [Stoimost]";
            }
        } else {
            const TariffGuess guess = guess_tariff_key(latin.text);
            meant = guess.key;
            if (guess.hour_out_of_range) {
                message += ": the hours run 0 to 23";
            }
        }
        if (meant && !latin.first_cyrillic.empty()) {
            message += ": its " + quoted(latin.first_cyrillic) + " is a Cyrillic letter";
        }
        if (meant) {
            message += "; did you mean " + quoted(*meant) + "?";
        }
        add(line.number, false, message);
    });
}

void Checker::interval(int section, std::string_view key, std::string_view timer,
                       std::string_view stopped) {
    const std::string value = read_value("General", section, key);
    const FileLine* entry = entry_of(section, key);
    const int at = entry != nullptr ? entry->number : section + 1;
    if (value == kNoKey) {
        add(at, true,
            "[General] has no " + std::string(key) + ": the timer " + std::string(timer) +
                " gets the interval 0 and " + std::string(stopped));
        return;
    }
    const double number = ParseNumber(value);
    const std::uint32_t ms = timer_interval(number);
    const std::string said = std::string(key) + " " + quoted(value);
    if (ms == 0) {
        add(at, true,
            said + " gives the timer " + std::string(timer) +
                " the interval 0: " + std::string(stopped));
    } else if (!is_exact_number(value)) {
        add(at, false,
            said + " is read as " + number_text(number) + ": the timer " + std::string(timer) +
                " gets " + std::to_string(ms) + " ms");
    } else if (number > kLongestInterval) {
        add(at, false,
            said + " is clamped: the timer " + std::string(timer) + " gets " + std::to_string(ms) +
                " ms, the longest it takes");
    } else if (number != static_cast<double>(ms)) {
        add(at, false,
            said + " is rounded: the timer " + std::string(timer) + " gets " + std::to_string(ms) +
                " ms");
    }
}

void Checker::general(int section) {
    if (section < 0) {
        add(1, true,
            "no [General] section: the timers Inet and ReDraw get the interval 0 (the "
            "connection is looked at only once, at start-up, and nothing is ever charged), the "
            "log is off and the total starts at 0");
        return;
    }
    entries(section, true);
    billing(section);
    interval(section, "IntervalInet", "Inet", "the connection is looked at only once, at start-up");
    interval(section, "IntervalReDraw", "ReDraw", "nothing is ever charged");

    const std::string log = read_value("General", section, "LogFile");
    if (log != kNoKey && log != "1") {
        const std::string low = lowered(log);
        const bool yes_like = low == "yes" || low == "y" || low == "true" || low == "on" ||
                              low == "enabled" || low == "enable" || low == "da" || log == "да" ||
                              log == "Да" || log == "ДА" ||
                              (is_exact_number(log) && ParseNumber(log) == 1);
        if (yes_like) {
            const FileLine* entry = entry_of(section, "LogFile");
            add(entry != nullptr ? entry->number : section + 1, false,
                "LogFile " + quoted(log) + " leaves the log off: only \"1\" switches it on");
        }
    }

    const std::string summa = read_value("General", section, "Summa");
    if (summa != kNoKey) {
        const FileLine* entry = entry_of(section, "Summa");
        const int at = entry != nullptr ? entry->number : section + 1;
        const double number = ParseNumber(summa);
        const std::string said = "Summa " + quoted(summa);
        if (!std::isfinite(number)) {
            add(at, true,
                said +
                    " is beyond the range of numbers: the total loads as 0 and is lost at the "
                    "next store");
        } else if (!is_exact_number(summa)) {
            if (number == 0) {
                add(at, true,
                    said +
                        " is not a number: the total loads as 0 and is lost at the next "
                        "store");
            } else {
                add(at, false,
                    said + " is read as " + number_text(number) + ": the total loads as " +
                        number_text(stored_total(summa)));
            }
        }
    }
}

// BillingUnit, ConnectFee and Limit: optional; each read with ParseNumber.
void Checker::billing(int section) {
    struct Key {
        std::string_view name;
        std::string_view below_zero;  // what a value below 0 does
        std::string_view zero;        // what 0 does, when it is worth a word
    };
    const Key keys[] = {
        {"BillingUnit", "is below 0: charging stays continuous", ""},
        {"ConnectFee", "is below 0: each connection lowers the total", ""},
        {"Limit", "is below 0: there is no limit", "is 0: there is no limit"},
    };
    for (const Key& key : keys) {
        const std::string value = read_value("General", section, key.name);
        if (value == kNoKey) {
            continue;
        }
        const FileLine* entry = entry_of(section, key.name);
        const int at = entry != nullptr ? entry->number : section + 1;
        const double number = ParseNumber(value);
        const std::string said = std::string(key.name) + " " + quoted(value);
        if (!std::isfinite(number)) {
            add(at, true, said + " is beyond the range of numbers: it is read as none");
        } else if (!is_exact_number(value)) {
            add(at, true, said + " is read as " + number_text(number));
        } else if (number < 0) {
            add(at, false, said + " " + std::string(key.below_zero));
        } else if (number == 0 && !key.zero.empty()) {
            add(at, false, said + " " + std::string(key.zero));
        } else if (key.name == "BillingUnit" && number > 86400) {
            add(at, false, said + " is longer than a day: charging stays continuous");
        }
    }
}

// [Holidays]: each key a date the meter asks for (YYYY-MM-DD, a day that exists), each value
// a day code.
void Checker::holidays(int section) {
    for_each_entry(section, [&](const FileLine& line) {
        const std::string key = text(line.name);
        const std::optional<LocalDate> date = holiday_date(key);
        if (!date) {
            add(line.number, true,
                "holiday " + quoted(key) +
                    " is not a date as the meter asks for one (YYYY-MM-DD, such as 2027-01-01): "
                    "it is never read");
            return;
        }
        if (!date_exists(*date)) {
            add(line.number, true, "holiday " + quoted(key) + " is a date that does not exist");
            return;
        }
        const FileLine* first = entry_of(section, line.name);
        if (first != &line) {
            add(line.number, false,
                quoted(key) + " repeats: only line " + std::to_string(first->number) + " is read");
            return;
        }
        const std::string code = read_value("Holidays", section, key);
        if (!day_of_code(code)) {
            std::string message = "holiday " + quoted(key) + " has " + quoted(code) +
                                  ", no day code (Pn Wt Sr Cht Pt Cb Ws): the day keeps its "
                                  "weekday's rates";
            const Latinised latin = latinise(code);
            if (!latin.first_cyrillic.empty() && day_of_code(latin.text)) {
                message += "; its " + quoted(latin.first_cyrillic) +
                           " is a Cyrillic letter: did you mean " + quoted(latin.text) + "?";
            }
            add(line.number, true, message);
        }
    });
}

void Checker::stoimost(int section) {
    if (section < 0) {
        add(1, true, "no [Stoimost] section: all 168 rates are missing and nothing is charged");
        return;
    }
    entries(section, false);
    // The rates as the meter's grid reads them: the same read as the grid and the report.
    const Grid grid = read_grid(read_);
    for (int day = 0; day < kDays; ++day) {
        int missing_from = -1;
        auto close_run = [&](int hour) {
            if (missing_from < 0) {
                return;
            }
            const std::string first = key_of(day, missing_from);
            const std::string keys =
                missing_from == hour - 1 ? first : first + " to " + key_of(day, hour - 1);
            add(section + 1, true,
                "[Stoimost] has no " + keys + ": " + hours_text(day, missing_from, hour - 1) +
                    " is charged nothing");
            missing_from = -1;
        };
        for (int hour = 0; hour < kHours; ++hour) {
            const std::string key = key_of(day, hour);
            const Slot& slot = grid.at(day, hour);
            const std::string value = compare_value("Stoimost", section, key, slot.text);
            if (slot.missing) {
                if (missing_from < 0) {
                    missing_from = hour;
                }
                continue;
            }
            close_run(hour);
            const FileLine* entry = entry_of(section, key);
            const int at = entry != nullptr ? entry->number : section + 1;
            const double number = slot.number;
            const std::string said = key + " " + quoted(value);
            if (!std::isfinite(number)) {
                add(at, true,
                    said + " is beyond the range of numbers: " + hours_text(day, hour, hour) +
                        " is charged nothing");
            } else if (!slot.exact) {
                add(at, true, said + " is read as " + number_text(number));
            } else if (number < 0) {
                add(at, false,
                    said + " is negative: the total goes down during " +
                        hours_text(day, hour, hour));
            }
        }
        close_run(kHours);
    }
}

std::vector<Finding> Checker::run() {
    if (profile::detail::is_utf16(content_)) {
        bool read_any = false;
        for (std::string_view key : kGeneralKeys) {
            read_any = read_any || read_("General", key) != kNoKey;
        }
        for (int slot = 0; slot < kSlots && !read_any; ++slot) {
            read_any = read_("Stoimost", key_of(slot / kHours, slot % kHours)) != kNoKey;
        }
        if (!read_any) {
            add(1, true,
                "the file is UTF-16 text, which the meter reads as no file at all: every "
                "setting is missing (save it as " +
                    std::string(code_page_name_) + " text)");
            return findings_;
        }
        // Windows' kernel32 reads UTF-16 files: the lines are checked as it reads them.
        add(1, false,
            "the file is UTF-16 text: this system's reader reads it, the meter on Linux reads "
            "it as no file at all, and dialmeter-ini tariff set does not edit it (save it as " +
                std::string(code_page_name_) + " text)");
        converted_ = code_page_.to_ansi(utf8::of_utf16(content_));
        content_ = converted_;
    }
    lines_ = file_lines(content_);
    for (const FileLine& line : lines_) {
        if (line.section >= 0) {
            break;
        }
        if (line.kind == Kind::entry) {
            add(line.number, false,
                "key " + quoted(text(line.name)) + " lies before any section and is never read");
        }
    }
    sections();
    general(first_section("General"));
    stoimost(first_section("Stoimost"));
    holidays(first_section("Holidays"));
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings_;
}

}  // namespace

std::vector<Finding> check(std::string_view content, const CodePage& code_page,
                           const ReadValue& read, std::string_view code_page_name) {
    return Checker(content, code_page, read, code_page_name).run();
}

int error_count(const std::vector<Finding>& findings) {
    return static_cast<int>(
        std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.error; }));
}

std::string findings_text(std::string_view file, const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) {
        // The messages quote the file's own bytes: no control byte reaches the terminal.
        out += shown(file) + ":" + std::to_string(f.line) + ": " +
               (f.error ? "error: " : "warning: ") + shown(f.message) + "\n";
    }
    const int errors = error_count(findings);
    const int warnings = static_cast<int>(findings.size()) - errors;
    out += std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
           std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n");
    return out;
}

}  // namespace dialmeter::tariff
