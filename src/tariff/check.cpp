/*
 * Compares what a Data.ini says, line by line, with what the meter's reader makes of it, and
 * reports each difference or doubtful value with its line. The bytes tell where a key stands and
 * how it is written; the reader tells the value in force, and the verdicts on values rest on the
 * latter. Line numbers found first are the base of everything after: the value checks attach their
 * findings to them, and the final walk uses them to tell a key's first entry from a repeat.
 * Findings leave through a callback as they are said, and the functions at the end collect, count
 * or print them.
 */
#include "tariff/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile_text.h"
#include "settings/stored_total.h"
#include "settings/timer_interval.h"
#include "tariff/billing.h"
#include "tariff/edit.h"
#include "tariff/layout.h"
#include "text/escape.h"
#include "text/translation.h"
#include "text/utf8.h"

namespace dialmeter::tariff {

namespace {

using profile::detail::names_equal;
using Kind = FileLine::Kind;

// A key missing from this table is reported as never read and is unknown to meter_reads(), so any
// new [General] key the meter reads belongs here. The table's size also sets that of
// general_keys_, which holds the place of each key under the same index.
constexpr std::array<std::string_view, 12> kGeneralKeys = {
    "IntervalInet", "IntervalReDraw", "LogFile", "Summa",       "BillingUnit", "ConnectFee",
    "Limit",        "LimitDay",       "Notify",  "PeriodStart", "PeriodSumma", "Unstored"};

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The number as the meter keeps it, in the shortest text that reads back to it.
std::string number_text(double number) {
    return std::isfinite(number) ? shortest_text(number) : std::string(tr("overflow"));
}

// `last` is the last hour covered, not the one after it: first 9 and last 11 give "09:00-11:59".
std::string hours_text(int day, int first, int last) {
    auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return trf("%s %s:00-%s:59", weekday_in_a_sentence(day), two(first), two(last));
}

// Cyrillic letters (UTF-8) that look like Latin ones, as a Russian keyboard layout slips them
// into a key.
struct LookAlike {
    std::string_view cyrillic;
    char latin;
};
// The pairs go by shape and not by sound: Cyrillic "Р" gives "P" and "В" gives "B". A letter with
// no row here passes through latinise() unchanged.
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

// Goes byte by byte: a look-alike is replaced whole, and any other byte is copied as it is, so
// other UTF-8 letters survive intact. A letter cut off at the end matches no row, since substr()
// then gives fewer bytes. For Cyrillic "С" followed by "b" the text is "Cb" and first_cyrillic is
// "С".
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

// Folds ASCII letters alone, whatever the locale, so the bytes of UTF-8 Cyrillic letters stay
// untouched. This is why the callers list Cyrillic words in each letter case.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Edits from a to b (letter case aside), b one of the short names the meter reads. Only
// distances up to 2 matter: beyond them the answer is some number above 2, and a long key is not
// compared letter by letter.
std::size_t distance(std::string_view a, std::string_view b) {
    // Each edit changes the length by one at most, so the difference in length is a lower bound of
    // the distance.
    const std::size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (apart > 2) {
        return apart;
    }
    // Two edits leave at least one of three pieces of b whole in a: most lines of a file, which
    // may all be compared, share none.
    const auto holds = [&](std::string_view piece) {
        for (std::size_t at = 0; at + piece.size() <= a.size(); ++at) {
            std::size_t n = 0;
            while (n < piece.size() && lower(a[at + n]) == lower(piece[n])) {
                ++n;
            }
            if (n == piece.size()) {
                return true;
            }
        }
        return false;
    };
    // The last piece takes the remainder: "Stoimost" splits into "St", "oi" and "most". A name of
    // fewer than three letters has no pieces and goes straight to the full comparison.
    const std::size_t third = b.size() / 3;
    if (third > 0 && !holds(b.substr(0, third)) && !holds(b.substr(third, third)) &&
        !holds(b.substr(2 * third))) {
        return 3;
    }
    // A row on the stack.
    std::array<std::size_t, 32> row_space;
    // The row needs one cell more than b has letters, so 31 letters are the most it takes. A
    // longer b gets a number above 2, which callers treat as not near.
    if (b.size() >= row_space.size()) {
        return apart + 3;
    }
    // One row of the edit-distance table is enough: after pass i, row[j] is the distance from the
    // first i letters of a to the first j of b. It starts as the distances from an empty text,
    // which are j insertions.
    std::size_t* row = row_space.data();
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` keeps the previous pass's cell to the left, which the write to row[j - 1] has
        // already replaced. Without it, the cost of changing one letter for another would be
        // counted from the wrong pass.
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t least = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                               diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            least = std::min(least, row[j]);
            diagonal = up;
        }
        // No row's least is below the one before it.
        if (least > 2) {
            return least;
        }
    }
    // The last cell compares the whole of both texts: "Holiday" and "Holidays" give 1, for the one
    // letter added.
    return row[b.size()];
}

// Day codes as people also spell them in Latin letters.
struct DayAlias {
    std::string_view alias;
    int day;
};
// The aliases must be in lower-case ASCII, because guess_day() compares them with a text already
// latinised and lowered.
constexpr DayAlias kDayAliases[] = {
    {"pn", 0},  {"pon", 0}, {"wt", 1}, {"vt", 1}, {"sr", 2}, {"cht", 3}, {"ch", 3},
    {"cth", 3}, {"pt", 4},  {"cb", 5}, {"sb", 5}, {"ws", 6}, {"vs", 6},
};

// The day a code was likely meant to be (UTF-8): a day's name or its code in another letter
// case ("Сб", "Sat", "Saturday", "cb"), else a code as people also spell it, with Cyrillic
// look-alikes taken for the Latin letters they resemble ("Сr", "vt").
struct DayGuess {
    std::optional<int> day;
    // Decides the wording: a name calls for the list of codes, while a slip in a code calls for
    // the code itself.
    bool named = false;  // by the day's name, not its code
};

DayGuess guess_day(std::string_view code, const WeekdayNames& names) {
    // Names are tried before aliases. When the text is the day's own code in another letter case,
    // day_of_name's answer counts as a code and `named` stays false.
    if (const std::optional<int> day = day_of_name(code, names)) {
        return {day, !names_equal(code, kDayCodes[static_cast<std::size_t>(*day)])};
    }
    // Cyrillic "Р" followed by "t" becomes "pt" here and so day 4, whose code is Pt.
    const std::string latin = lowered(latinise(code).text);
    for (const DayAlias& alias : kDayAliases) {
        if (alias.alias == latin) {
            return {alias.day, false};
        }
    }
    return {};
}

// What an unknown key of [Stoimost] was likely meant to be (UTF-8): "Pn09" -> "Pn9",
// "Сб9" and "Sat9" -> "Cb9".
struct TariffGuess {
    std::optional<std::string> key;
    // Set when the day was recognised but the hour was not: "Pn24" gets this flag and no key.
    bool hour_out_of_range = false;
    bool named = false;
};

// Splits the key at its first digit into a day and an hour: "Pn09" gives "Pn" and 9, and key_of()
// writes them back as "Pn9". A key without a day part, without digits, or with anything after the
// digits gets no guess.
TariffGuess guess_tariff_key(std::string_view key, const WeekdayNames& names) {
    TariffGuess guess;
    std::size_t split = 0;
    while (split < key.size() && !(key[split] >= '0' && key[split] <= '9')) {
        ++split;
    }
    std::string_view digits = key.substr(split);
    // The limit of four digits keeps std::stoi below within the range of an int, however long the
    // key in the file is.
    if (split == 0 || digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return guess;
    }
    const DayGuess day = guess_day(key.substr(0, split), names);
    if (!day.day) {
        return guess;
    }
    const int hour = std::stoi(std::string(digits));
    if (hour >= kHours) {
        guess.hour_out_of_range = true;
    } else {
        guess.key = key_of(*day.day, hour);
        guess.named = day.named;
    }
    return guess;
}

// The nearest of the sections the meter reads to a name it does not (in the file's code page),
// within two edits of it once Cyrillic look-alikes are read as Latin letters: "Holiday" ->
// "Holidays".
std::optional<std::string_view> nearest_section(std::string_view name, const CodePage& code_page) {
    // A look-alike has a Cyrillic letter, which is no ASCII byte: only such names are read as
    // Latin letters, and none of more than twice the longest name's bytes is near.
    if (name.size() > 20) {
        return std::nullopt;
    }
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string latin = ascii ? std::string(name) : latinise(code_page.from_ansi(name)).text;
    std::optional<std::string_view> nearest;
    // Starting at 3 admits distances 0 to 2 alone, and on a tie the earlier name in the list
    // stays.
    std::size_t best = 3;
    for (std::string_view known : {"General", "Stoimost", "Holidays"}) {
        const std::size_t d = distance(latin, known);
        if (d < best) {
            best = d;
            nearest = known;
        }
    }
    return nearest;
}

// Where the meter's value of a key lies: the line of the key's first entry in the first
// section of its name (0 when no line holds it) and its value as written.
struct Place {
    std::size_t line = 0;
    // A view into content_, not a copy: the text must stay where it is from locate() to the end of
    // the walk.
    std::string_view value;
};

// Two walks of the file. The first finds the sections and the entries the meter reads; from
// them the findings about the values (a bounded number: the 175 keys of [General] and
// [Stoimost]) are made and kept, sorted by line. The second walks every line, says what each
// line itself holds (unread keys, repeats, holidays) and, after each line's own, the kept
// findings of that line. Nothing else is kept but the line of each holiday's first date.
class Checker {
  public:
    // Keeps references to the code page, the reader, the weekday names and the callback, so all of
    // them must outlive the checker. check() meets this by building and running it in a single
    // expression.
    Checker(std::string_view content, const CodePage& code_page, const ReadValue& read,
            std::string_view code_page_name, const WeekdayNames& weekday_names,
            const std::function<void(const Finding&)>& found)
        : content_(content),
          code_page_(code_page),
          read_(read),
          code_page_name_(code_page_name),
          weekday_names_(weekday_names),
          found_(found) {}

    FindingCounts run();

  private:
    // Counting happens here alone; a kept finding is counted when walk() finally says it, and so
    // just once.
    void say(std::size_t line, bool error, std::string message) {
        (error ? counts_.errors : counts_.warnings) += 1;
        found_(Finding{line, error, std::move(message)});
    }
    // For findings made before walk() starts. It must not be called during that walk, which holds
    // an iterator into kept_ that a push_back could invalidate.
    void keep(std::size_t line, bool error, std::string message) {
        kept_.push_back({line, error, std::move(message)});
    }
    std::string text(std::string_view ansi) const { return code_page_.from_ansi(ansi); }
    // The line a finding about a key names: its entry's, else its section's, else the first.
    static std::size_t line_of(const Place& place, std::size_t section) {
        return place.line != 0 ? place.line : section != 0 ? section : 1;
    }

    void locate();
    const Place& general_place(std::string_view key) const;
    // The value through the meter's reader, with a warning kept where the line says otherwise.
    std::string read_value(std::string_view section_name, std::size_t section, std::string_view key,
                           const Place& place);
    // The same for a value already read; the warning said at once with `now`.
    std::string compare_value(std::string_view section_name, std::size_t section,
                              std::string_view key, const Place& place, const std::string& value,
                              bool now = false);
    void general();
    void billing();
    void money_form(const std::string& said, std::string_view key, const std::string& value,
                    double number, std::size_t at);
    void billing_period();
    void stored_sum(std::string_view key, const char* what);
    void interval(std::string_view key, std::string_view timer, const char* stopped);
    void stoimost();

    void walk();
    std::string_view line_name(std::size_t section) const {
        // Meant for the line number of a section that was found; section_line() leaves out the
        // zeros before it asks.
        return section == general_ ? "General" : section == stoimost_ ? "Stoimost" : "Holidays";
    }
    void section_line(const FileLine& line);
    void control_bytes(const FileLine& line);
    void general_entry(const FileLine& line);
    void stoimost_entry(const FileLine& line);
    void holiday_entry(const FileLine& line);

    std::string_view content_;
    // Owns the bytes that content_ views after a conversion, so it must live as long as the
    // checker.
    std::string converted_;  // a UTF-16 file's text in the code page
    const CodePage& code_page_;
    const ReadValue& read_;
    std::string_view code_page_name_;
    const WeekdayNames& weekday_names_;
    const std::function<void(const Finding&)>& found_;
    FindingCounts counts_;

    // The first [General], [Stoimost] and [Holidays] lines, 0 when there is none.
    std::size_t general_ = 0;
    std::size_t stoimost_ = 0;
    std::size_t holidays_ = 0;
    // Index k is the place of kGeneralKeys[k]; a line of 0 means the first [General] has no such
    // entry.
    std::array<Place, kGeneralKeys.size()> general_keys_;
    // Indexed by day x 24 + hour, so Pn9 is at 9 and Wt0 at 24.
    std::array<Place, kSlots> slots_;
    std::vector<Finding> kept_;

    // The line of each date's first holiday.
    DateNumbers holiday_lines_;
};

// Records where the first entry of each known key stands. The other steps depend on these line
// numbers, so run() calls this before them, and after any conversion of the text.
void Checker::locate() {
    FileLines lines(content_);
    FileLine line;
    std::array<Place, kGeneralKeys.size()>* general = nullptr;
    bool stoimost = false;
    while (lines.next(line)) {
        if (line.kind == Kind::section) {
            // Each section header closes the one before it. A second [General] therefore leaves
            // `general` null, and its entries are not mistaken for those the meter reads.
            general = nullptr;
            stoimost = false;
            if (general_ == 0 && names_equal(line.name, "General")) {
                general_ = line.number;
                general = &general_keys_;
            } else if (stoimost_ == 0 && names_equal(line.name, "Stoimost")) {
                stoimost_ = line.number;
                stoimost = true;
            } else if (holidays_ == 0 && names_equal(line.name, "Holidays")) {
                holidays_ = line.number;
            }
        } else if (line.kind == Kind::entry && general != nullptr) {
            for (std::size_t k = 0; k < kGeneralKeys.size(); ++k) {
                // The line test keeps the first entry of a repeated key; the later ones are
                // reported by general_entry().
                if ((*general)[k].line == 0 && names_equal(line.name, kGeneralKeys[k])) {
                    (*general)[k] = {line.number, line.value};
                }
            }
        } else if (line.kind == Kind::entry && stoimost) {
            // The same rule of the first entry, for rates; keys that name no slot are left to
            // stoimost_entry().
            if (const auto slot = slot_of_key(line.name); slot && slots_[*slot].line == 0) {
                slots_[*slot] = {line.number, line.value};
            }
        }
    }
}

// Compares exactly, since the callers pass names spelled as in the table. A name not in it gives
// an empty place, static so that the reference stays valid.
const Place& Checker::general_place(std::string_view key) const {
    for (std::size_t k = 0; k < kGeneralKeys.size(); ++k) {
        if (kGeneralKeys[k] == key) {
            return general_keys_[k];
        }
    }
    static const Place none;
    return none;
}

std::string Checker::read_value(std::string_view section_name, std::size_t section,
                                std::string_view key, const Place& place) {
    return compare_value(section_name, section, key, place, read_(section_name, key));
}

// Returns `value` unchanged whatever it finds: the checks that follow judge what the meter gets,
// while the warning explains why the line looks different.
std::string Checker::compare_value(std::string_view section_name, std::size_t section,
                                   std::string_view key, const Place& place,
                                   const std::string& value, bool now) {
    const bool found = value != kNoKey;
    auto add = [&](std::size_t line, std::string message) {
        // Holiday entries are compared in the middle of walk(), where a kept finding would come
        // too late and disturb the iterator over kept_; they pass `now`.
        now ? say(line, false, std::move(message)) : keep(line, false, std::move(message));
    };
    // No line holds the key. That is worth a word when the reader finds a value all the same; when
    // it finds none, the caller decides whether a missing key matters.
    if (place.line == 0) {
        if (found) {
            add(section != 0 ? section : 1,
                trf("this system's reader finds %s = %s in [%s], which no line holds as written; "
                    "the meter reads that value",
                    key, quoted(value), section_name));
        }
        return value;
    }
    // The line as the reader gives it back: quotes gone, cut at a NUL and after 254 bytes.
    std::string_view raw = profile::detail::unquote(place.value);
    // With no NUL, find() gives npos and the cut falls at 254; a value of 300 bytes is compared by
    // its first 254, so a reader that cuts there raises no warning.
    raw = raw.substr(0, std::min<std::size_t>(raw.find('\0'), 254));
    const std::string written = text(raw);
    // A value that is itself the text of kNoKey cannot be told from a missing key, so nothing is
    // said about it.
    if (!found && written != kNoKey) {
        add(place.line, trf("this system's reader does not find %s in this line; the meter "
                            "reads it as missing",
                            key));
    } else if (found && value != written) {
        add(place.line, trf("this system's reader reads %s as %s, not as %s; the meter reads %s",
                            key, quoted(value), quoted(written), quoted(value)));
    }
    return value;
}

// Reports at most one finding about the interval itself, the first case that fits. `stopped`
// arrives marked by tr_noop and is translated here, where it is put into the sentence.
void Checker::interval(std::string_view key, std::string_view timer, const char* stopped) {
    const Place& place = general_place(key);
    const std::string value = read_value("General", general_, key, place);
    const std::size_t at = line_of(place, general_);
    if (value == kNoKey) {
        keep(at, true,
             trf("[General] has no %s: the timer %s gets the interval 0 and %s", key, timer,
                 tr(stopped)));
        return;
    }
    const double number = ParseNumber(value);
    const std::uint32_t ms = timer_interval(number);
    const std::string said = std::string(key) + " " + quoted(value);
    // Tested before the form of the number: whatever the text looks like, a timer with the
    // interval 0 is the consequence that matters, and it makes this an error where the cases below
    // are warnings.
    if (ms == 0) {
        keep(at, true, trf("%s gives the timer %s the interval 0: %s", said, timer, tr(stopped)));
    } else if (!is_exact_number(value)) {
        keep(
            at, false,
            trf("%s is read as %s: the timer %s gets %s ms", said, number_text(number), timer, ms));
    } else if (number > kLongestInterval) {
        keep(at, false,
             trf("%s is clamped: the timer %s gets %s ms, the longest it takes", said, timer, ms));
    } else if (number != static_cast<double>(ms)) {
        keep(at, false, trf("%s is rounded: the timer %s gets %s ms", said, timer, ms));
    }
}

void Checker::general() {
    // One finding replaces those each missing key would bring, and the return keeps them from
    // being made.
    if (general_ == 0) {
        keep(1, true,
             tr("no [General] section: the timers Inet and ReDraw get the interval 0 (the "
                "connection is looked at only once, at start-up, and nothing is ever charged), the "
                "log is off and the total starts at 0"));
        return;
    }
    billing();
    interval("IntervalInet", "Inet", tr_noop("the connection is looked at only once, at start-up"));
    interval("IntervalReDraw", "ReDraw", tr_noop("nothing is ever charged"));

    const Place& log_place = general_place("LogFile");
    const std::string log = read_value("General", general_, "LogFile", log_place);
    // "1" and a missing key need no word, and other texts are reported only when they look like a
    // wish to switch the log on; a "0" passes silently.
    if (log != kNoKey && log != "1") {
        const std::string low = lowered(log);
        // lowered() folds ASCII alone, so "да" has to be listed in its three spellings. The last
        // test catches the number 1 in another form, such as "1.0", which is not the text "1".
        const bool yes_like = low == "yes" || low == "y" || low == "true" || low == "on" ||
                              low == "enabled" || low == "enable" || low == "da" || log == "да" ||
                              log == "Да" || log == "ДА" ||
                              (is_exact_number(log) && ParseNumber(log) == 1);
        if (yes_like) {
            keep(line_of(log_place, general_), false,
                 trf("LogFile %s leaves the log off: only \"1\" switches it on", quoted(log)));
        }
    }

    stored_sum("Summa", tr_noop("the total"));
}

// Summa, or PeriodSumma: `what` it holds loads from it.
void Checker::stored_sum(std::string_view key, const char* what) {
    const Place& place = general_place(key);
    const std::string value = read_value("General", general_, key, place);
    if (value == kNoKey) {
        return;
    }
    const std::size_t at = line_of(place, general_);
    const double number = ParseNumber(value);
    const std::string said = std::string(key) + " " + quoted(value);
    if (!std::isfinite(number)) {
        keep(at, true,
             trf("%s is beyond the range of numbers: %s loads as 0 and is lost at the next store",
                 said, tr(what)));
    } else if (!is_exact_number(value)) {
        // A text that is no exact number and reads as 0 loses the whole sum, an error; one that
        // still gives another number is a warning that names both the number read and the total
        // loaded from it.
        if (number == 0) {
            keep(at, true,
                 trf("%s is not a number: %s loads as 0 and is lost at the next store", said,
                     tr(what)));
        } else {
            keep(at, false,
                 trf("%s is read as %s: %s loads as %s", said, number_text(number), tr(what),
                     number_text(stored_total(value))));
        }
    }
}

// A money key in the figure's form ("500.00", "1.5"): ConnectFee and Limit count whole
// hundredths, which dialmeter-ini tariff stores with no decimals, so decimals are the sign
// of an amount meant in the figure's unit.
void Checker::money_form(const std::string& said, std::string_view key, const std::string& value,
                         double number, std::size_t at) {
    // The point is looked for before the exponent: "1.5e3" counts as written with decimals
    // although its value, 1500, has no fraction. Without an exponent the whole text is searched.
    const std::size_t exponent = value.find_first_of("eE");
    const bool decimals = value.substr(0, exponent).find('.') != std::string::npos;
    const bool fraction = number != std::floor(number);
    // A plain whole number is the expected form and gets no finding.
    if (!decimals && !fraction) {
        return;
    }
    NumberSettings plain = NumberSettings::invariant();
    plain.group_sizes.clear();
    // A fraction of a hundredth takes the shortest exact text, as the figure's form could round it
    // away: 1.5 hundredths are 0.015 of the unit. A whole number takes the figure's form.
    const std::string amount =
        fraction ? number_text(number / 100) : figure_text(number / 100, plain);
    const bool fee = key == "ConnectFee";
    std::string message =
        fee ? (fraction ? trf("%s counts hundredths of the figure's unit, and holds a fraction of "
                              "one: each connection costs %s",
                              said, amount)
                        : trf("%s counts hundredths of the figure's unit: each connection costs %s",
                              said, amount))
            : (fraction ? trf("%s counts hundredths of the figure's unit, and holds a fraction of "
                              "one: the figure turns dark red at %s",
                              said, amount)
                        : trf("%s counts hundredths of the figure's unit: the figure turns dark "
                              "red at %s",
                              said, amount));
    // What the text stands for in the figure's unit, where that is a whole number of hundredths.
    std::string problem;
    const std::optional<std::string> meant =
        stored_amount(value, ".", false, fee ? "fee" : "limit", problem);
    // A point left in the result means that the text has more decimals than hundredths can hold,
    // and no replacement is offered. For "500.00" the amount meant is 500 units, which is 50000
    // hundredths.
    if (meant && meant->find('.') == std::string::npos) {
        const std::string as_figure = figure_text(number, plain);
        message +=
            trf(", not %1$s (for %1$s the file holds %2$s=%3$s, as dialmeter-ini tariff "
                "FILE %4$s %1$s stores it)",
                as_figure, key, *meant, fee ? "fee" : "limit");
    }
    keep(at, false, message);
}

// BillingUnit, ConnectFee and Limit: optional; each read with ParseNumber.
void Checker::billing() {
    struct Key {
        std::string_view name;
        const char* below_zero;  // what a value below 0 does (the key and its text fill it)
        const char* zero;        // what 0 does, when it is worth a word
    };
    const Key keys[] = {
        {"BillingUnit", tr_noop("%s is below 0: charging stays continuous"), nullptr},
        {"ConnectFee", tr_noop("%s is below 0: each connection lowers the total"), nullptr},
        {"Limit", tr_noop("%s is below 0: there is no limit"),
         tr_noop("%s is 0: there is no limit")},
    };
    for (const Key& key : keys) {
        const Place& place = general_place(key.name);
        const std::string value = read_value("General", general_, key.name, place);
        // All three keys are optional, so a missing one is no finding.
        if (value == kNoKey) {
            continue;
        }
        const std::size_t at = line_of(place, general_);
        const double number = ParseNumber(value);
        const std::string said = std::string(key.name) + " " + quoted(value);
        if (!std::isfinite(number)) {
            keep(at, true, trf("%s is beyond the range of numbers: it is read as none", said));
        } else if (!is_exact_number(value)) {
            keep(at, true, trf("%s is read as %s", said, number_text(number)));
        } else if (key.name != "BillingUnit" && std::fabs(number) > kLargestAmount) {
            keep(at, true,
                 trf("%s is too large for the total to hold: beyond %s the total no longer counts "
                     "cents",
                     said, number_text(kLargestAmount)));
        } else if (number < 0) {
            // The table's text is itself the format: the key and its value go in at its %s.
            keep(at, false, trf(key.below_zero, said));
        } else if (number == 0 && key.zero != nullptr) {
            keep(at, false, trf(key.zero, said));
        } else if (key.name == "BillingUnit" && number > 86400) {
            keep(at, false, trf("%s is longer than a day: charging stays continuous", said));
        } else if (key.name != "BillingUnit") {
            money_form(said, key.name, value, number, at);
        }
    }
    billing_period();
}

// LimitDay, Notify, and with a billing period the two keys the meter keeps of it.
void Checker::billing_period() {
    const Place& day_place = general_place("LimitDay");
    const std::string day = read_value("General", general_, "LimitDay", day_place);
    // The verdicts below rest on the meter's own reading of these keys, so the rules for a valid
    // day and limit are not written a second time here.
    const Billing read = read_billing(read_);
    if (day != kNoKey) {
        const std::size_t at = line_of(day_place, general_);
        const double number = ParseNumber(day);
        const std::string said = "LimitDay " + quoted(day);
        // A text that is no exact number is an error even if a valid day was read from it; the
        // wording then just names the number instead of saying that there is no period.
        if (!is_exact_number(day)) {
            keep(at, true,
                 read.limit_day == 0
                     ? trf("%s is read as %s: there is no billing period, and the limit counts "
                           "from the last reset",
                           said, number_text(number))
                     : trf("%s is read as %s", said, number_text(number)));
        } else if (number != 0 && read.limit_day == 0) {
            keep(at, true,
                 trf("%s is no day every month has (1 to 28): there is no billing period, and the "
                     "limit counts from the last reset",
                     said));
        } else if (read.limit_day != 0 && !read.limit) {
            keep(at, false, trf("%s has no Limit to count against", said));
        }
    }

    const Place& notify_place = general_place("Notify");
    const std::string notify = read_value("General", general_, "Notify", notify_place);
    // "0" and a missing key are clear; other texts are reported only when they look like a wish to
    // switch the notice off, such as "no" or "0.0".
    if (notify != kNoKey && notify != "0") {
        const std::string low = lowered(notify);
        const bool no_like = low == "no" || low == "n" || low == "false" || low == "off" ||
                             low == "disabled" || low == "disable" || low == "net" ||
                             notify == "нет" || notify == "Нет" || notify == "НЕТ" ||
                             (is_exact_number(notify) && ParseNumber(notify) == 0);
        if (no_like) {
            keep(line_of(notify_place, general_), false,
                 trf("Notify %s leaves the notice on: only \"0\" turns it off", quoted(notify)));
        }
    }

    // Without a billing period the two stored keys below have no effect to warn about.
    if (read.limit_day == 0) {
        return;
    }
    const Place& start_place = general_place("PeriodStart");
    const std::string start = read_value("General", general_, "PeriodStart", start_place);
    if (start != kNoKey) {
        // PeriodStart has the same form as a holiday's key, so the same two tests serve: first the
        // shape, then whether the day exists.
        const std::optional<LocalDate> date = holiday_date(start);
        if (!date || !date_exists(*date)) {
            keep(line_of(start_place, general_), false,
                 trf("PeriodStart %s is no date as the meter keeps it (YYYY-MM-DD, such as "
                     "2027-01-15): it takes the billing period running at its start, with "
                     "PeriodSumma as its charge",
                     quoted(start)));
        }
    }
    stored_sum("PeriodSumma", tr_noop("the billing period's charge"));
}

// Goes through all the slots day by day and joins neighbouring missing hours into one finding, so
// an empty day costs one message and not 24.
void Checker::stoimost() {
    if (stoimost_ == 0) {
        keep(1, true,
             tr("no [Stoimost] section: all 168 rates are missing and nothing is charged"));
        return;
    }
    // The rates as the meter's grid reads them: the same read as the grid and the report.
    const Grid grid = read_grid(read_);
    for (int day = 0; day < kDays; ++day) {
        // The first hour of the run of missing rates now open, or -1 when none is.
        int missing_from = -1;
        // `hour` is the one after the run. With Pn3 to Pn5 missing and Pn6 present, close_run(6)
        // reports "Pn3 to Pn5" and 03:00-05:59. It does nothing when no run is open, so it can be
        // called at each rate found.
        auto close_run = [&](int hour) {
            if (missing_from < 0) {
                return;
            }
            const std::string first = key_of(day, missing_from);
            const std::string keys =
                missing_from == hour - 1 ? first : trf("%s to %s", first, key_of(day, hour - 1));
            keep(stoimost_, true,
                 trf("[Stoimost] has no %s: %s is charged nothing", keys,
                     hours_text(day, missing_from, hour - 1)));
            missing_from = -1;
        };
        for (int hour = 0; hour < kHours; ++hour) {
            const std::string key = key_of(day, hour);
            const Slot& slot = grid.at(day, hour);
            const Place& place = slots_[static_cast<std::size_t>(day) * kHours + hour];
            // Compared before the test for a missing rate, so that a line the reader fails to find
            // gets its warning as well as its part in the run.
            const std::string value = compare_value("Stoimost", stoimost_, key, place, slot.text);
            if (slot.missing) {
                if (missing_from < 0) {
                    missing_from = hour;
                }
                continue;
            }
            close_run(hour);
            const std::size_t at = line_of(place, stoimost_);
            const double number = slot.number;
            const std::string said = key + " " + quoted(value);
            // The first case that fits is the one reported. A number beyond the range comes first
            // because its hour is charged nothing, whatever its form or sign.
            if (!std::isfinite(number)) {
                keep(at, true,
                     trf("%s is beyond the range of numbers: %s is charged nothing", said,
                         hours_text(day, hour, hour)));
            } else if (!slot.exact) {
                keep(at, true, trf("%s is read as %s", said, number_text(number)));
            } else if (std::fabs(number) > kLargestAmount) {
                keep(at, true,
                     trf("%s is too large for the total to hold: beyond %s an hour the total no "
                         "longer counts cents",
                         said, number_text(kLargestAmount)));
            } else if (number < 0) {
                keep(at, false,
                     trf("%s is negative: the total goes down during %s", said,
                         hours_text(day, hour, hour)));
            }
        }
        // A run is closed at the end of its day, so a finding does not reach across two weekdays.
        close_run(kHours);
    }
}

// Only [General], [Stoimost] and [Holidays] are read, each the first of its name: a repeat of
// one of them is not read, and any other section is never read at all, repeated or not.
void Checker::section_line(const FileLine& line) {
    for (const std::size_t first : {general_, stoimost_, holidays_}) {
        if (first != 0 && names_equal(line.name, line_name(first))) {
            if (first != line.number) {
                say(line.number, false,
                    trf("section [%s] repeats: only the one at line %s is read", text(line.name),
                        first));
            }
            return;
        }
    }
    // Any other section is another program's, unless its name is a slip of one of these: a
    // Cyrillic look-alike, or a letter or two amiss.
    const std::optional<std::string_view> meant = nearest_section(line.name, code_page_);
    if (!meant) {
        return;
    }
    const std::string name = text(line.name);
    const Latinised latin = latinise(name);
    // The Cyrillic letter is blamed only when replacing the look-alikes is enough to give the
    // name; if letters are also missing or wrong, the plain question is asked.
    const bool look_alike = !latin.first_cyrillic.empty() && names_equal(latin.text, *meant);
    say(line.number, false,
        look_alike ? trf("section [%s] is never read: its %s is a Cyrillic letter; did you mean "
                         "[%s]?",
                         name, quoted(latin.first_cyrillic), *meant)
                   : trf("section [%s] is never read; did you mean [%s]?", name, *meant));
}

// A known key either is the entry locate() recorded or repeats it. An unknown one gets a single
// message, built up from whatever guess fits.
void Checker::general_entry(const FileLine& line) {
    for (std::size_t k = 0; k < kGeneralKeys.size(); ++k) {
        if (names_equal(line.name, kGeneralKeys[k])) {
            if (general_keys_[k].line != line.number) {
                say(line.number, false,
                    trf("%s repeats: only line %s is read", quoted(text(line.name)),
                        general_keys_[k].line));
            }
            return;
        }
    }
    const std::string key = text(line.name);
    std::string message = trf("key %s is never read", quoted(key));
    const Latinised latin = latinise(key);
    std::optional<std::string> meant;
    for (std::string_view k : kGeneralKeys) {
        // The comparison is made on the latinised key, so a look-alike does not use up one of the
        // two edits allowed.
        if (names_equal(latin.text, k) || distance(latin.text, k) <= 2) {
            meant = std::string(k);
        }
    }
    // Tried only when no [General] key is near: "Pn9" under [General] is a rate in the wrong
    // section.
    if (!meant && guess_tariff_key(key, weekday_names_).key) {
        message += tr(": rates belong in [Stoimost]");
    }
    if (meant && !latin.first_cyrillic.empty()) {
        message += trf(": its %s is a Cyrillic letter", quoted(latin.first_cyrillic));
    }
    if (meant) {
        message += trf("; did you mean %s?", quoted(*meant));
    }
    say(line.number, false, message);
}

void Checker::stoimost_entry(const FileLine& line) {
    // A key that names a slot ends here, as a repeat or as the entry whose value stoimost() has
    // already judged.
    if (const auto slot = slot_of_key(line.name)) {
        const Place& first = slots_[static_cast<std::size_t>(*slot)];
        if (first.line != line.number) {
            say(line.number, false,
                trf("%s repeats: only line %s is read", quoted(text(line.name)), first.line));
        }
        return;
    }
    const std::string key = text(line.name);
    std::string message = trf("key %s is never read", quoted(key));
    const Latinised latin = latinise(key);
    const TariffGuess guess = guess_tariff_key(key, weekday_names_);
    if (guess.hour_out_of_range) {
        message += tr(": the hours run 0 to 23");
    }
    // A day's name is explained before a Cyrillic letter is: for "Сб9" the point is that codes are
    // wanted, not that one letter is wrong.
    if (guess.key && guess.named) {
        message += tr(": the days' codes are Pn Wt Sr Cht Pt Cb Ws");
    } else if (guess.key && !latin.first_cyrillic.empty()) {
        message += trf(": its %s is a Cyrillic letter", quoted(latin.first_cyrillic));
    }
    if (guess.key) {
        message += trf("; did you mean %s?", quoted(*guess.key));
    }
    say(line.number, false, message);
}

// [Holidays]: each key a date the meter asks for (YYYY-MM-DD, a day that exists), each value
// a day code.
void Checker::holiday_entry(const FileLine& line) {
    const std::string key = text(line.name);
    // The tests go from shape to calendar to repeat, and each one ends the entry. The date must be
    // known to exist before it indexes holiday_lines_, where dates out of range share cells.
    const std::optional<LocalDate> date = holiday_date(key);
    if (!date) {
        say(line.number, true,
            trf("holiday %s is not a date as the meter asks for one (YYYY-MM-DD, such as "
                "2027-01-01): it is never read",
                quoted(key)));
        return;
    }
    if (!date_exists(*date)) {
        say(line.number, true, trf("holiday %s is a date that does not exist", quoted(key)));
        return;
    }
    // 0 means that the date has not been seen. The reference is into the table itself, so the
    // assignment below records the line.
    std::uint32_t& first = holiday_lines_[*date];
    if (first != 0) {
        say(line.number, false, trf("%s repeats: only line %s is read", quoted(key), first));
        return;
    }
    // Recorded before the code is judged: the first entry is the one read, and a repeat points to
    // it even if its code is wrong.
    first = static_cast<std::uint32_t>(line.number);
    const std::string code = compare_value("Holidays", holidays_, key, {line.number, line.value},
                                           read_("Holidays", key), true);
    if (!day_of_code(code)) {
        std::string message =
            trf("holiday %s has %s, no day code (Pn Wt Sr Cht Pt Cb Ws): the "
                "day keeps its weekday's rates",
                quoted(key), quoted(code));
        const Latinised latin = latinise(code);
        const DayGuess guess = guess_day(code, weekday_names_);
        if (guess.day) {
            const std::string meant(kDayCodes[static_cast<std::size_t>(*guess.day)]);
            // A day's name, or a code without look-alikes, gets the plain question; the Cyrillic
            // letter is named only where it is part of the slip.
            message += guess.named || latin.first_cyrillic.empty()
                           ? trf("; did you mean %s?", quoted(meant))
                           : trf("; its %s is a Cyrillic letter: did you mean %s?",
                                 quoted(latin.first_cyrillic), quoted(meant));
        }
        say(line.number, true, message);
    }
}

// A control byte inside a value: the meter reads a value only up to a NUL, and any other such
// byte is a slip no editor shows.
void Checker::control_bytes(const FileLine& line) {
    const std::string_view value = line.value;
    const std::size_t nul = value.find('\0');
    const std::string said = text(line.name) + " " + quoted(text(value));
    // Handled first, since the value ends there for the meter; bytes after the NUL are not looked
    // at for a second finding.
    if (nul != std::string_view::npos) {
        say(line.number, true,
            trf("%s holds a NUL byte: the meter reads it only up to there, as %s", said,
                quoted(text(profile::detail::unquote(value.substr(0, nul))))));
        return;
    }
    for (const char c : value) {
        // A plain char may be signed, and the letters of the code page above 0x7F would then be
        // negative and pass for control bytes.
        const auto byte = static_cast<unsigned char>(c);
        // A tab is allowed, and the first other control byte ends the search, so a line gets one
        // such warning at most.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            say(line.number, false, trf("%s holds a control byte", said));
            return;
        }
    }
}

void Checker::walk() {
    // The sort must be stable: findings on the same line keep the order in which the checks made
    // them.
    std::stable_sort(kept_.begin(), kept_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    auto kept = kept_.begin();
    FileLines lines(content_);
    FileLine line;
    while (lines.next(line)) {
        const bool body = line.kind != Kind::section && line.section != 0;
        if (line.kind == Kind::entry) {
            control_bytes(line);
        }
        if (line.kind == Kind::section) {
            section_line(line);
        } else if (line.section == 0 && line.kind == Kind::entry) {
            say(line.number, false,
                trf("key %s lies before any section and is never read", quoted(text(line.name))));
        } else if (body && line.kind == Kind::other &&
                   (line.section == general_ || line.section == stoimost_ ||
                    line.section == holidays_)) {
            say(line.number, false,
                trf("line %s has no \"=\": the reader skips it", quoted(text(line.name))));
        } else if (body && line.kind == Kind::entry) {
            if (line.section == general_) {
                general_entry(line);
            } else if (line.section == stoimost_) {
                stoimost_entry(line);
            } else if (line.section == holidays_) {
                holiday_entry(line);
            }
        }
        // Runs after the line's own findings, which puts them first. The comparison is <= so that
        // each finding due by this line is let out.
        for (; kept != kept_.end() && kept->line <= line.number; ++kept) {
            say(kept->line, kept->error, std::move(kept->message));
        }
    }
    for (; kept != kept_.end(); ++kept) {
        say(kept->line, kept->error, std::move(kept->message));
    }
}

FindingCounts Checker::run() {
    if (profile::detail::is_utf16(content_)) {
        // Whether the reader copes with UTF-16 is found by trial: one known key with a value is
        // enough, and the || and the loop's condition stop asking after the first.
        bool read_any = false;
        for (std::string_view key : kGeneralKeys) {
            read_any = read_any || read_("General", key) != kNoKey;
        }
        for (int slot = 0; slot < kSlots && !read_any; ++slot) {
            read_any = read_("Stoimost", key_of(slot / kHours, slot % kHours)) != kNoKey;
        }
        // With nothing read, findings about single keys would repeat the same cause, so the check
        // ends with this one.
        if (!read_any) {
            say(1, true,
                trf("the file is UTF-16 text, which the meter reads as no file at all: every "
                    "setting is missing (save it as %s text)",
                    code_page_name_));
            return counts_;
        }
        // Windows' kernel32 reads UTF-16 files: the lines are checked as it reads them.
        say(1, false,
            trf("the file is UTF-16 text: this system's reader reads it, the meter on Linux "
                "reads it as no file at all, and dialmeter-ini tariff set does not edit it (save "
                "it as %s text)",
                code_page_name_));
        // The rest of the code compares bytes in the code page, so the text is brought into it.
        // This has to come before locate(), whose places are views into content_.
        converted_ = code_page_.to_ansi(utf8::of_utf16(content_));
        content_ = converted_;
    }
    locate();
    // The two value checks fill kept_ and so have to finish before walk() sorts it and says what
    // it holds.
    general();
    stoimost();
    walk();
    return counts_;
}

}  // namespace

// Two tests: the first for section names, the second for a key within its section. Any key of
// [Holidays] passes, as its dates are an open set, and so does a key of any other section, which
// the first test rejects by its name.
profile::detail::IndexedNames meter_reads() {
    return {[](std::string_view section) {
                return names_equal(section, "General") || names_equal(section, "Stoimost") ||
                       names_equal(section, "Holidays");
            },
            [](std::string_view section, std::string_view key) {
                if (names_equal(section, "General")) {
                    return std::any_of(kGeneralKeys.begin(), kGeneralKeys.end(),
                                       [&](std::string_view k) { return names_equal(key, k); });
                }
                return !names_equal(section, "Stoimost") || slot_of_key(key).has_value();
            }};
}

FindingCounts check(std::string_view content, const CodePage& code_page, const ReadValue& read,
                    std::string_view code_page_name, const WeekdayNames& weekday_names,
                    const std::function<void(const Finding&)>& found) {
    return Checker(content, code_page, read, code_page_name, weekday_names, found).run();
}

// Gathers the findings in the order said, by line as walk() gives them, and drops the counts;
// error_count() and findings_text() count again from the list.
std::vector<Finding> check(std::string_view content, const CodePage& code_page,
                           const ReadValue& read, std::string_view code_page_name,
                           const WeekdayNames& weekday_names) {
    std::vector<Finding> findings;
    check(content, code_page, read, code_page_name, weekday_names,
          [&](const Finding& finding) { findings.push_back(finding); });
    return findings;
}

std::size_t error_count(const std::vector<Finding>& findings) {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.error; }));
}

// `shown_file` is put in as it stands, so the caller passes it through shown() beforehand, as
// findings_text() does once for the whole list. The result has the form "Data.ini:12: warning:
// ...".
std::string finding_text(std::string_view shown_file, const Finding& finding) {
    // The messages quote the file's own bytes: no control byte reaches the terminal.
    std::string out(shown_file);
    out += ":" + std::to_string(finding.line) + ": " + (finding.error ? "error: " : "warning: ") +
           shown(finding.message) + "\n";
    return out;
}

// Each count is given twice: once to choose the singular or plural form and once to be printed.
std::string counts_text(const FindingCounts& counts) {
    return trf("%s, %s\n", trnf("%s error", "%s errors", counts.errors, counts.errors),
               trnf("%s warning", "%s warnings", counts.warnings, counts.warnings));
}

// With no findings the result is the line of counts alone, with both at 0.
std::string findings_text(std::string_view file, const std::vector<Finding>& findings) {
    std::string out;
    const std::string file_shown = shown(file);
    FindingCounts counts;
    for (const Finding& f : findings) {
        out += finding_text(file_shown, f);
        (f.error ? counts.errors : counts.warnings) += 1;
    }
    return out + counts_text(counts);
}

}  // namespace dialmeter::tariff
