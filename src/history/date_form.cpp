/*
 * Turns a written date or time form, or sample output of a formatter, into a list of items
 * (literal texts and numeric fields with a width), then reads stamps from log lines with it. parse
 * works from text in strftime or picture notation; of_dates and of_times work the items out by
 * formatting known moments and looking for their numbers. read_stamp walks the date items, the
 * separator and the time items over one line, with a single position and a single set of fields
 * shared by all three. A form that cannot be read back raises FormError while it is built; a line
 * that does not match yields nullopt.
 */
#include "history/date_form.h"
#include "text/translation.h"

#include <cctype>

namespace dialmeter::history {

namespace {

using Field = StampForm::Field;
using Item = StampForm::Item;

// Compares with the ASCII digits directly, so neither the locale nor a byte above 127 in the log's
// code page can make something else count as a digit.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Joins neighbouring texts into one literal item, since parse_strftime hands them over a character
// at a time. Empty text adds nothing, so callers may pass an empty lead or trail without checking.
void add_literal(std::vector<Item>& items, std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (!items.empty() && items.back().field == Field::literal) {
        items.back().text += text;
    } else {
        items.push_back({Field::literal, 0, std::string(text)});
    }
}

// Width 2 asks read_number for exactly two digits; width 1 lets it take one or two after an
// optional blank, which is what blank-padded fields such as %e need. Composite fields such as %T
// are expanded by a recursive call on a fixed string that holds only simple fields, so the
// recursion goes one level deep.
std::vector<Item> parse_strftime(std::string_view text) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            add_literal(items, text.substr(i, 1));
            continue;
        }
        // Steps from the % to the character after it; the check comes first because text[i] is
        // read straight away.
        if (++i == text.size()) {
            throw FormError(tr("the form ends in a lone %"));
        }
        // glibc's flags and widths ("%-d", "%_H", "%OH") change only the padding.
        int width = 2;
        // The flags may run up to the end of the text, as in "%-", hence the second end check
        // below. Only - and _ change the width; 0, E and O are skipped, so "%OH" gives the same
        // item as "%H".
        while (i < text.size() && (text[i] == '-' || text[i] == '_' || text[i] == '0' ||
                                   text[i] == 'E' || text[i] == 'O')) {
            if (text[i] == '-' || text[i] == '_') {
                width = 1;
            }
            ++i;
        }
        if (i == text.size()) {
            // xgettext:no-c-format
            throw FormError(tr("the form ends inside a %-field"));
        }
        auto field = [&](Field f, int w) { items.push_back({f, w, {}}); };
        switch (text[i]) {
            case 'd':
                field(Field::day, width);
                break;
            case 'e':
                field(Field::day, 1);
                break;
            case 'm':
                field(Field::month, width);
                break;
            case 'y':
                // The year fields ignore the flags: a year is read as exactly two or exactly four
                // digits.
                field(Field::year2, 2);
                break;
            case 'Y':
                field(Field::year4, 4);
                break;
            case 'H':
                field(Field::hour24, width);
                break;
            case 'k':
                field(Field::hour24, 1);
                break;
            case 'I':
                field(Field::hour12, width);
                break;
            case 'l':
                field(Field::hour12, 1);
                break;
            case 'M':
                field(Field::minute, width);
                break;
            case 'S':
                field(Field::second, width);
                break;
            case 'p':
            case 'P':
                field(Field::ampm, 0);
                break;
            case 'D':
                for (Item it : parse_strftime("%m/%d/%y"))
                    items.push_back(it);
                break;
            case 'T':
                for (Item it : parse_strftime("%H:%M:%S"))
                    items.push_back(it);
                break;
            case 'R':
                for (Item it : parse_strftime("%H:%M"))
                    items.push_back(it);
                break;
            case 'F':
                for (Item it : parse_strftime("%Y-%m-%d"))
                    items.push_back(it);
                break;
            case 'r':
                for (Item it : parse_strftime("%I:%M:%S %p"))
                    items.push_back(it);
                break;
            case 'n':
            case 't':
                add_literal(items, " ");
                break;
            case '%':
                add_literal(items, "%");
                break;
            default:
                throw FormError(
                    trf("the field %%%s cannot be read back (only numeric dates and "
                        "times)",
                        std::string(1, text[i])));
        }
    }
    return items;
}

// Takes the text in runs of one repeated character, case mattering: M is the month and m the
// minute, H the 24-hour and h the 12-hour clock. "dd.MM.yyyy" becomes day of width 2, ".", month
// of width 2, ".", four-digit year. Characters with no meaning here, such as "." or a blank,
// become literals.
std::vector<Item> parse_picture(std::string_view text) {
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\'') {
            std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) {
                throw FormError(tr("a quoted text in the form has no closing '"));
            }
            // '' stands for one quote.
            add_literal(items,
                        end == i + 1 ? std::string_view("'") : text.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == c) {
            ++run;
        }
        // A single letter accepts one or two digits, a longer run exactly two. Day and month
        // refuse runs over two because those stand for names; the hour, minute and second treat
        // them as two.
        int width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'd':
                if (run > 2) {
                    throw FormError(tr("day names (ddd, dddd) cannot be read back"));
                }
                items.push_back({Field::day, width, {}});
                break;
            case 'M':
                if (run > 2) {
                    throw FormError(tr("month names (MMM, MMMM) cannot be read back"));
                }
                items.push_back({Field::month, width, {}});
                break;
            case 'y':
                if (run <= 2) {
                    items.push_back({Field::year2, 2, {}});
                } else {
                    items.push_back({Field::year4, 4, {}});
                }
                break;
            case 'H':
                items.push_back({Field::hour24, width, {}});
                break;
            case 'h':
                items.push_back({Field::hour12, width, {}});
                break;
            case 'm':
                items.push_back({Field::minute, width, {}});
                break;
            case 's':
                items.push_back({Field::second, width, {}});
                break;
            case 't':
                items.push_back({Field::ampm, 0, {}});
                break;
            case 'g':
                throw FormError(tr("eras (g, gg) cannot be read back"));
            default:
                add_literal(items, text.substr(i, run));
                break;
        }
        i += run;
    }
    return items;
}

// A formatter's text as runs of digits and runs of other characters.
struct Run {
    // Neighbouring runs differ in this flag, because runs_of starts a new run only when it
    // changes.
    bool digits;
    std::string text;
};

// "1:04:05 PM" gives six runs: "1", ":", "04", ":", "05" and " PM". Empty text gives none.
std::vector<Run> runs_of(std::string_view text) {
    std::vector<Run> runs;
    for (char c : text) {
        bool d = is_digit(c);
        if (runs.empty() || runs.back().digits != d) {
            runs.push_back({d, {}});
        }
        runs.back().text += c;
    }
    return runs;
}

// Leading zeros drop out, so "04" and "4" both give 4 and the callers can switch on the value
// whatever the padding.
int value_of(const std::string& digits) {
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Stops long before an int could overflow. A value this large matches none of the numbers
        // the callers look for, so it ends in their error branch.
        if (value > 100'000) {
            break;
        }
    }
    return value;
}

// Reads a number of `width` digits (1: one or two, after at most one blank).
std::optional<int> read_number(std::string_view text, std::size_t& at, int width) {
    // Works on a copy of the position, so `at` stays where it was when too few digits are found.
    // With width 2, "7." fails and "123" gives 12, leaving the 3 for the next item.
    std::size_t i = at;
    if (width == 1 && i < text.size() && text[i] == ' ') {
        ++i;
    }
    std::size_t max = width == 1 ? 2 : static_cast<std::size_t>(width);
    std::size_t min = width == 1 ? 1 : static_cast<std::size_t>(width);
    std::size_t n = 0;
    int value = 0;
    while (n < max && i + n < text.size() && is_digit(text[i + n])) {
        value = value * 10 + (text[i + n] - '0');
        ++n;
    }
    if (n < min) {
        return std::nullopt;
    }
    at = i + n;
    return value;
}

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word) {
    // An empty word must not match: it would fit at every position, and a form with no AM text
    // would then read every line as AM.
    if (word.empty() || at + word.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        // std::tolower needs a value in the range of unsigned char, and bytes above 127 may be
        // negative as plain char. The folding goes byte by byte, by the current C locale.
        unsigned char a = static_cast<unsigned char>(text[at + i]);
        unsigned char b = static_cast<unsigned char>(word[i]);
        if (std::tolower(a) != std::tolower(b)) {
            return false;
        }
    }
    return true;
}

struct Fields {
    // -1 marks a field that no item has set. Minute and second start at 0 instead, so a form
    // without them still gives a time.
    int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
    int ampm = -1;  // 0 AM, 1 PM
    bool twelve = false;
};

// Adds to `f` without clearing it, which lets the date form and the time form fill the same fields
// in turn. On failure `at` and `f` may be left part way, so the caller has to drop both. Ranges
// are not checked here but in read_stamp, once all fields are known.
bool read_items(std::string_view text, std::size_t& at, const StampForm& form, Fields& f) {
    for (const Item& item : form.items()) {
        if (item.field == Field::literal) {
            // `at` moves only past characters already matched, so it never exceeds the text's size
            // and compare cannot throw. Where less text is left than the literal needs, the two
            // compare unequal.
            if (text.compare(at, item.text.size(), item.text) != 0) {
                return false;
            }
            at += item.text.size();
            continue;
        }
        if (item.field == Field::ampm) {
            if (starts_with_nocase(text, at, form.am)) {
                f.ampm = 0;
                at += form.am.size();
            } else if (starts_with_nocase(text, at, form.pm)) {
                f.ampm = 1;
                at += form.pm.size();
            } else {
                return false;
            }
            continue;
        }
        std::optional<int> v = read_number(text, at, item.width);
        if (!v) {
            return false;
        }
        switch (item.field) {
            case Field::day:
                f.day = *v;
                break;
            case Field::month:
                f.month = *v;
                break;
            // Two-digit years within the form's window of 100 years.
            case Field::year2:
                // Adds to the window's first year the distance, 0 to 99, up to the next year with
                // these last two digits. With a start of 1947, 47 gives distance 0 and 1947, while
                // 46 gives -1, then 99, and so 2046. The added 100 is there because % keeps the
                // sign of a negative difference.
                f.year = form.year2_start + ((*v - form.year2_start % 100) % 100 + 100) % 100;
                break;
            case Field::year4:
                f.year = *v;
                break;
            case Field::hour24:
                f.hour = *v;
                break;
            case Field::hour12:
                f.hour = *v;
                f.twelve = true;
                break;
            case Field::minute:
                f.minute = *v;
                break;
            case Field::second:
                f.second = *v;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

// One % anywhere in the text selects the strftime notation. The AM and PM texts and year2_start
// are not touched, so they keep the values of a new StampForm.
StampForm StampForm::parse(std::string_view text) {
    StampForm form;
    form.items_ =
        text.find('%') != std::string_view::npos ? parse_strftime(text) : parse_picture(text);
    // A form of literals alone would match fixed text and set no field, so it is refused here.
    bool any = false;
    for (const Item& item : form.items_) {
        any = any || item.field != Field::literal;
    }
    if (!any) {
        throw FormError(trf("the form \"%s\" has no date or time field", text));
    }
    return form;
}

// For a formatter that writes "22.11.2033" and "2.1.2033", the first text tells which number is
// which and the second that day and month are unpadded, giving d.M.yyyy.
StampForm StampForm::of_dates(const std::function<std::string(const LocalDate&)>& short_date) {
    // Day, month and year told apart by their values; the second date shows the padding.
    std::vector<Run> a = runs_of(short_date({2033, 11, 22}));
    std::vector<Run> b = runs_of(short_date({2033, 1, 2}));
    // The loop below uses one index for both lists, so they must be equally long.
    if (a.size() != b.size()) {
        throw FormError(trf("the short date form is not numeric: %s", short_date({2033, 11, 22})));
    }
    StampForm form;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].digits) {
            // Text that changes with the date is a name: " Nov " against " Jan " in "22 Nov 2033"
            // and "2 Jan 2033".
            if (a[i].text != b[i].text) {
                throw FormError(trf("the short date form names months or days: %s",
                                    short_date({2033, 11, 22})));
            }
            add_literal(form.items_, a[i].text);
            continue;
        }
        int width = b[i].text.size() >= 2 ? 2 : 1;
        switch (value_of(a[i].text)) {
            case 22:
                form.items_.push_back({Field::day, width, {}});
                break;
            case 11:
                form.items_.push_back({Field::month, width, {}});
                break;
            case 2033:
                form.items_.push_back({Field::year4, 4, {}});
                break;
            case 33:
                form.items_.push_back({Field::year2, 2, {}});
                break;
            default:
                throw FormError(
                    trf("the short date form holds a number that is no day, month or year: %s",
                        short_date({2033, 11, 22})));
        }
    }
    return form;
}

// Formats 13:04:05 and 01:04:05, whose hour, minute and second all differ. Text that is the same
// in both is a separator; text that differs is taken as the AM/PM marker and supplies the form's
// own am and pm.
StampForm StampForm::of_times(const std::function<std::string(const LocalTime&)>& long_time) {
    std::vector<Run> pm = runs_of(long_time({13, 4, 5, 0}));
    std::vector<Run> am = runs_of(long_time({1, 4, 5, 0}));
    if (pm.size() != am.size()) {
        throw FormError(
            trf("the long time form cannot be read back: %s", long_time({13, 4, 5, 0})));
    }
    StampForm form;
    bool twelve = false;
    // The afternoon text settles the clock: 13:04:05 shows a 1 only when hours are counted to 12.
    for (const Run& run : pm) {
        twelve = twelve || (run.digits && value_of(run.text) == 1);
    }
    for (std::size_t i = 0; i < pm.size(); ++i) {
        if (!pm[i].digits) {
            if (pm[i].text == am[i].text) {
                add_literal(form.items_, pm[i].text);
                continue;
            }
            // The AM/PM marker, with whatever blanks stand beside it in both texts.
            std::size_t lead = 0;
            while (lead < pm[i].text.size() && lead < am[i].text.size() &&
                   pm[i].text[lead] == ' ' && am[i].text[lead] == ' ') {
                ++lead;
            }
            std::size_t trail = 0;
            // Bounded by what the leading blanks left over, so no blank is counted at both ends
            // and the substr lengths below cannot wrap. " PM" and " AM" give lead 1, trail 0 and
            // the markers "PM" and "AM".
            while (trail < pm[i].text.size() - lead && trail < am[i].text.size() - lead &&
                   pm[i].text[pm[i].text.size() - 1 - trail] == ' ' &&
                   am[i].text[am[i].text.size() - 1 - trail] == ' ') {
                ++trail;
            }
            add_literal(form.items_, pm[i].text.substr(0, lead));
            form.items_.push_back({Field::ampm, 0, {}});
            form.pm = pm[i].text.substr(lead, pm[i].text.size() - lead - trail);
            form.am = am[i].text.substr(lead, am[i].text.size() - lead - trail);
            add_literal(form.items_, pm[i].text.substr(pm[i].text.size() - trail));
            continue;
        }
        // The hour's padding shows only in the morning text, since 13 has two digits either way.
        // Minute and second are 4 and 5 in both, so the afternoon text serves for them.
        int width = am[i].text.size() >= 2 ? 2 : 1;
        switch (value_of(pm[i].text)) {
            case 13:
                form.items_.push_back({Field::hour24, width, {}});
                break;
            case 1:
                form.items_.push_back({twelve ? Field::hour12 : Field::hour24, width, {}});
                break;
            case 4:
                form.items_.push_back({Field::minute, pm[i].text.size() >= 2 ? 2 : 1, {}});
                break;
            case 5:
                form.items_.push_back({Field::second, pm[i].text.size() >= 2 ? 2 : 1, {}});
                break;
            default:
                throw FormError(
                    trf("the long time form holds a number that is no hour, minute or second: %s",
                        long_time({13, 4, 5, 0})));
        }
    }
    return form;
}

// Writes the items in the notation parse_picture reads, whichever way the form was made:
// "%d.%m.%Y" comes out as "dd.MM.yyyy".
std::string StampForm::picture() const {
    std::string text;
    for (const Item& item : items_) {
        auto two = [&](const char* one, const char* two) { text += item.width == 1 ? one : two; };
        switch (item.field) {
            case Field::literal: {
                // A literal is quoted when it holds a character that parse_picture gives a meaning
                // to, so this set has to follow the cases there. Unquoted, the text "d" would pass
                // for a day field.
                bool plain = true;
                for (char c : item.text) {
                    plain =
                        plain && std::string_view("dMyHhmstg'").find(c) == std::string_view::npos;
                }
                text += plain ? item.text : "'" + item.text + "'";
                break;
            }
            case Field::day:
                two("d", "dd");
                break;
            case Field::month:
                two("M", "MM");
                break;
            case Field::year2:
                text += "yy";
                break;
            case Field::year4:
                text += "yyyy";
                break;
            case Field::hour24:
                two("H", "HH");
                break;
            case Field::hour12:
                two("h", "hh");
                break;
            case Field::minute:
                two("m", "mm");
                break;
            case Field::second:
                two("s", "ss");
                break;
            case Field::ampm:
                text += "tt";
                break;
        }
    }
    return text;
}

// read_items compares literals and markers with the log's raw bytes, so they must be in the log's
// encoding before reading starts. Number fields carry no text and need no change; the object
// itself stays as it is.
StampForm StampForm::in_code_page(const CodePage& code_page) const {
    StampForm form = *this;
    for (Item& item : form.items_) {
        if (item.field == Field::literal) {
            item.text = code_page.to_ansi(item.text);
        }
    }
    form.am = code_page.to_ansi(am);
    form.pm = code_page.to_ansi(pm);
    return form;
}

// Returns the position just after the stamp, so the caller can check what follows it. Text after
// the stamp is not looked at, and `out` is written only on success.
std::optional<std::size_t> read_stamp(std::string_view text, const StampForm& date,
                                      std::string_view separator, const StampForm& time,
                                      Stamp& out) {
    Fields f;
    std::size_t at = 0;
    if (!read_items(text, at, date, f)) {
        return std::nullopt;
    }
    if (text.compare(at, separator.size(), separator) != 0) {
        return std::nullopt;
    }
    at += separator.size();
    if (!read_items(text, at, time, f)) {
        return std::nullopt;
    }
    // Done after both forms are read, because the marker may stand before or after the hour. A
    // 12-hour value without a marker is ambiguous and is refused, as is an hour of 0 or 13.
    if (f.twelve) {
        if (f.hour < 1 || f.hour > 12 || f.ampm < 0) {
            return std::nullopt;
        }
        // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM gives 0, 12 PM
        // gives 12 and 1 PM gives 13.
        f.hour = f.hour % 12 + (f.ampm == 1 ? 12 : 0);
    }
    LocalDate d{f.year, f.month, f.day};
    // The hour is still -1 when neither form has an hour field, so such a pair of forms reads
    // nothing. Minute and second need no lower check: they start at 0 and read_number yields no
    // negative values.
    if (!valid_date(d) || f.hour < 0 || f.hour > 23 || f.minute > 59 || f.second > 59) {
        return std::nullopt;
    }
    out = Stamp{d, f.hour, f.minute, f.second};
    return at;
}

}  // namespace dialmeter::history
