/*
 * Turns typed days, hours and an amount into changes to the text of a settings file. parse_days
 * and parse_hours both go through parse_list, which gives sorted indexes or an error; block_keys
 * crosses the two lists into key names; stored_rate and stored_amount move the amount into
 * hundredths and let rate_problem judge the result; with_rates then writes one text under each
 * key. No state is shared: each result feeds the next step, so a caller has to look at the error
 * or the nullopt before going on. with_rates does not check the rate it is given.
 */
#include "tariff/edit.h"

#include <algorithm>
#include <cmath>

#include "settings/numbers.h"
#include "settings/profile_text.h"
#include "tariff/slots.h"
#include "text/translation.h"

namespace dialmeter::tariff {

namespace {

using profile::detail::names_equal;
using profile::detail::trim;

// ASCII and Cyrillic capitals to small letters (UTF-8); other bytes as they are.
std::string lower_utf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        if (a >= 'A' && a <= 'Z') {
            out += static_cast<char>(a - 'A' + 'a');
            continue;
        }
        if (i + 1 < text.size()) {
            const auto b = static_cast<unsigned char>(text[i + 1]);
            // The payload of a two-byte sequence: five bits of the lead byte, six of the next. The
            // value means something only once the masks in the condition below have confirmed that
            // form.
            unsigned cp = ((a & 0x1Fu) << 6) | (b & 0x3Fu);
            if ((a & 0xE0) == 0xC0 && (b & 0xC0) == 0x80 &&
                ((cp >= 0x410 && cp <= 0x42F) || (cp >= 0x400 && cp <= 0x40F))) {
                // А to Я lie 0x20 below their small letters, Ѐ to Џ 0x50 below. The lead byte has
                // to be built anew because it can change: Р is U+0420 (D0 A0), р is U+0440 (D1
                // 80).
                cp += cp >= 0x410 ? 0x20 : 0x50;
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
                // The second byte is already used; without this step it would be copied again as a
                // stray byte.
                ++i;
                continue;
            }
        }
        out += static_cast<char>(a);
    }
    return out;
}

// Always gives at least one part, so an empty text yields one empty part and "8," yields "8" and
// an empty one. parse_list relies on this to report empty items. The parts are trimmed views into
// `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // For the last part `end` is npos, and substr cuts the oversized length at the end of the
        // text.
        parts.push_back(trim(text.substr(start, end - start)));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// What a list says of a bad item: the item (or the whole text, for an empty item) fills it.
struct ListProblems {
    const char* not_an_item;
    const char* empty_item;
};

// A list of items and ranges over indexes 0 to count - 1; `index` reads one item.
template <typename Index>
Choice parse_list(std::string_view text, int count, const ListProblems& problems, Index index) {
    Choice choice;
    std::vector<bool> picked(static_cast<std::size_t>(count), false);
    // "all" counts only as the whole text; inside a list, as in "all,3", it goes to `index` like
    // any other item.
    if (names_equal(trim(text), "all")) {
        std::fill(picked.begin(), picked.end(), true);
    } else {
        for (std::string_view part : split(text, ',')) {
            if (part.empty()) {
                choice.error = trf(problems.empty_item, text);
                return choice;
            }
            // The split is at the first "-", so for hours "8-9-10" leaves "9-10" as the last item,
            // which is refused. An item without a dash becomes a range from itself to itself.
            const std::size_t dash = part.find('-');
            const std::string_view first_text = trim(part.substr(0, dash));
            const std::string_view last_text =
                dash == std::string_view::npos ? first_text : trim(part.substr(dash + 1));
            const std::optional<int> first = index(first_text);
            const std::optional<int> last = index(last_text);
            if (!first || !last) {
                choice.error = trf(problems.not_an_item, !first ? first_text : last_text);
                return choice;
            }
            // Walks forward from first to last and wraps at `count`: hours "22-6" give 22, 23, 0
            // and so on to 6. The end test comes after the marking, so both ends are taken and
            // "5-5" picks one hour. The loop ends only because `index` gives values from 0 to
            // count - 1.
            for (int i = *first;; i = (i + 1) % count) {
                picked[static_cast<std::size_t>(i)] = true;
                if (i == *last) {
                    break;
                }
            }
        }
    }
    // Reading the flags back in order is what sorts the result and drops repeats: "3,1-2,1" gives
    // 1, 2, 3.
    for (int i = 0; i < count; ++i) {
        if (picked[static_cast<std::size_t>(i)]) {
            choice.picked.push_back(i);
        }
    }
    return choice;
}

// "the rate "24OO"": the amount named by what it is, a rate, a fee or a limit.
std::string amount_said(std::string_view name, std::string_view amount) {
    return name == "fee"     ? trf("the fee \"%s\"", amount)
           : name == "limit" ? trf("the limit \"%s\"", amount)
                             : trf("the rate \"%s\"", amount);
}

// "15.00", or "15.00 or 15,00" where the user writes another decimal separator.
std::string example_amount(std::string_view decimal_separator) {
    return decimal_separator != "." && !decimal_separator.empty()
               ? trf("15.00 or 15%s00", decimal_separator)
               : std::string("15.00");
}

}  // namespace

std::optional<int> day_of_name(std::string_view word, const std::array<std::string, 7>& names,
                               const std::array<std::string, 7>& full_names) {
    constexpr std::array<std::string_view, kDays> english = {"Mon", "Tue", "Wed", "Thu",
                                                             "Fri", "Sat", "Sun"};
    // The meter's own language, whatever the user's locale names the days.
    constexpr std::array<std::string_view, kDays> russian = {"Пн", "Вт", "Ср", "Чт",
                                                             "Пт", "Сб", "Вс"};
    constexpr std::array<std::string_view, kDays> russian_names = {
        "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
    // "lun." and "lun" alike; names_equal folds ASCII letters, lower_utf8 the Cyrillic ones.
    const auto bare = [](std::string_view name) {
        name = trim(name);
        // A lone "." is kept, so it does not shrink to an empty word.
        if (name.size() > 1 && name.back() == '.') {
            name.remove_suffix(1);
        }
        return lower_utf8(name);
    };
    const std::string said = bare(word);
    for (int day = 0; day < kDays; ++day) {
        const auto d = static_cast<std::size_t>(day);
        // All the names of one day are tried before the next day, so a word that fits two days
        // gives the earlier one.
        for (std::string_view name :
             {kDayCodes[d], english[d], kDayNames[d], russian[d], russian_names[d],
              std::string_view(names[d]), std::string_view(full_names[d])}) {
            // `names` and `full_names` hold empty strings by default. Without the first test an
            // empty word, such as the end of "Pn-", would match one of them and be read as Monday.
            if (!name.empty() && names_equal(said, bare(name))) {
                return day;
            }
        }
    }
    return std::nullopt;
}

Choice parse_days(std::string_view text, const std::array<std::string, 7>& names,
                  const std::array<std::string, 7>& full_names) {
    // tr_noop leaves the message a constant that can sit in a constexpr table; parse_list passes
    // it to trf when an error arises.
    static constexpr ListProblems kDayProblems = {
        tr_noop("\"%s\" is not one of the days (Pn Wt Sr Cht Pt Cb Ws, or the weekday names)"),
        tr_noop("an empty item in the days (Pn Wt Sr Cht Pt Cb Ws, or the weekday names) \"%s\"")};
    return parse_list(text, kDays, kDayProblems,
                      [&](std::string_view word) { return day_of_name(word, names, full_names); });
}

Choice parse_hours(std::string_view text) {
    static constexpr ListProblems kHourProblems = {
        tr_noop("\"%s\" is not one of the hours (0 to 23)"),
        tr_noop("an empty item in the hours (0 to 23) \"%s\"")};
    return parse_list(text, kHours, kHourProblems,
                      [](std::string_view digits) -> std::optional<int> {
                          // At most two characters, all digits, so stoi can neither throw nor
                          // overflow. A leading zero is accepted here: "08" is hour 8.
                          if (digits.empty() || digits.size() > 2 ||
                              digits.find_first_not_of("0123456789") != std::string_view::npos) {
                              return std::nullopt;
                          }
                          const int hour = std::stoi(std::string(digits));
                          return hour < kHours ? std::optional<int>(hour) : std::nullopt;
                      });
}

std::string rate_problem(std::string_view rate, std::string_view name) {
    const std::string said = amount_said(name, rate);
    // The form is tested first, since a text that is read only in part can still give a finite
    // number; that number goes into the message.
    if (!is_exact_number(rate)) {
        return trf(
            "%s is not a number as the meter reads one (digits, at most one \".\", no "
            "blanks); the meter would read it as %s",
            said, shortest_text(ParseNumber(rate)));
    }
    // A well-formed text can still be too large for a double, for example "1e400".
    if (!std::isfinite(ParseNumber(rate))) {
        return trf("%s is beyond the range of numbers", said);
    }
    return {};
}

std::optional<std::string> stored_rate(std::string_view rate, std::string_view decimal_separator,
                                       bool hundredths, std::string& problem) {
    return stored_amount(rate, decimal_separator, hundredths, "rate", problem);
}

std::optional<std::string> stored_amount(std::string_view rate, std::string_view decimal_separator,
                                         bool hundredths, std::string_view name,
                                         std::string& problem) {
    const std::string said = amount_said(name, rate);
    std::string text;
    if (hundredths) {
        // Taken without shifting or trimming; only rate_problem below judges it. A sign or an
        // exponent can pass this way, while the other branch refuses both.
        text = std::string(rate);
    } else {
        // Digits with at most one separator, "." or the user's; shifted two places.
        std::string whole;
        std::string fraction;
        bool point = false;
        for (std::size_t i = 0; i < rate.size();) {
            const char c = rate[i];
            if (c >= '0' && c <= '9') {
                (point ? fraction : whole) += c;
                ++i;
                continue;
            }
            // Bytes taken by a separator at this place, 0 if there is none. The user's separator
            // is compared as a whole string because it may be several bytes long in UTF-8.
            std::size_t length = 0;
            if (c == '.') {
                length = 1;
            } else if (!decimal_separator.empty() &&
                       rate.substr(i, decimal_separator.size()) == decimal_separator) {
                length = decimal_separator.size();
            }
            // Refuses any other character as well as a second separator, so grouped digits such as
            // "1,500.00" fail whether the user's separator is "," or ".".
            if (length == 0 || point) {
                problem = name == "rate"
                              ? trf("%s is not an hourly rate in the figure's unit (digits with "
                                    "at most one decimal separator, such as %s)",
                                    said, example_amount(decimal_separator))
                              : trf("%s is not an amount in the figure's unit (digits with at "
                                    "most one decimal separator, such as %s)",
                                    said, example_amount(decimal_separator));
                return std::nullopt;
            }
            point = true;
            i += length;
        }
        // Reached with an empty text or a lone separator.
        if (whole.empty() && fraction.empty()) {
            problem = trf("%s has no digits", said);
            return std::nullopt;
        }
        // Two decimals are needed for the shift: "7" becomes 7 and "00", ".5" becomes "50".
        while (fraction.size() < 2) {
            fraction += '0';
        }
        // Multiplies by 100 by moving the point in the text, so no binary rounding gets in.
        // "0,125" has whole "0" and fraction "125": the text is "012" and the rest "5"; without
        // the leading zero that is "12", and with the rest "12.5".
        text = whole + fraction.substr(0, 2);
        const std::string rest = fraction.substr(2);
        const std::size_t lead = text.find_first_not_of('0');
        // Zeros alone shrink to a single "0", which keeps a digit before the point: "0.001"
        // becomes "0.1".
        text = lead == std::string::npos ? "0" : text.substr(lead);
        // Trailing zeros of the rest are dropped, and the point with them when nothing else is
        // left: "1.2500" gives "125".
        const std::size_t last = rest.find_last_not_of('0');
        if (last != std::string::npos) {
            text += "." + rest.substr(0, last + 1);
        }
    }
    // Both branches end here. Digits alone can still exceed the range of a double when there are
    // hundreds of them. On success this also clears whatever `problem` held before.
    problem = rate_problem(text, name);
    if (!problem.empty()) {
        return std::nullopt;
    }
    return text;
}

// The keys follow the order of the two lists, hours running fastest. If either list is empty there
// are no keys, and with_rates then returns the content unchanged.
std::vector<std::string> block_keys(const std::vector<int>& days, const std::vector<int>& hours) {
    std::vector<std::string> keys;
    for (int day : days) {
        for (int hour : hours) {
            keys.push_back(key_of(day, hour));
        }
    }
    return keys;
}

std::optional<std::string> with_rates(std::string_view content,
                                      const std::vector<std::string>& keys, std::string_view rate) {
    // Each edit works on the result of the one before, in a copy, so a refusal midway gives
    // nullopt and never a half-changed text.
    std::string next(content);
    for (const std::string& key : keys) {
        std::optional<std::string> edited =
            profile::detail::edit(next, profile::detail::Change::set, "Stoimost", key, rate);
        if (!edited) {
            return std::nullopt;
        }
        next = std::move(*edited);
    }
    return next;
}

}  // namespace dialmeter::tariff
