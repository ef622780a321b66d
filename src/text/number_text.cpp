/*
 * Builds number text from digit strings and the user's settings. money_plain and money_text lead
 * to append_money, which splits cents into whole and fraction digits, and append_number then adds
 * grouping, separator and sign. Output is appended, so what the caller already has in `out` stays.
 */
#include "text/number_text.h"

#include <string>

namespace dialmeter {

void append_number(std::string& out, bool negative, std::string_view whole,
                   std::string_view fraction, const NumberSettings& settings) {
    struct SignForm {
        std::string_view before;
        std::string_view after;
    };
    static constexpr SignForm kSignForms[] = {
        {"(", ")"}, {"-", ""}, {"- ", ""}, {"", "-"}, {"", " -"},
    };
    const SignForm& sign = kSignForms[settings.negative_form >= 0 && settings.negative_form <= 4
                                          ? settings.negative_form
                                          : 1];
    if (negative) {
        out += sign.before;
    }
    // Where the groups end, counted in digits from the right end of the whole part.
    std::size_t next_boundary = 0;
    // `group` and `size` live across calls of advance: once the list runs out with repeat_last
    // set, `size` still holds the last entry and is used again. With an empty list it is still 0,
    // which ends the grouping.
    std::size_t group = 0;
    int size = 0;
    auto advance = [&] {
        if (settings.group_separator.empty()) {
            next_boundary = 0;
            return;
        }
        if (group < settings.group_sizes.size()) {
            size = settings.group_sizes[group];
        } else if (!settings.repeat_last) {
            next_boundary = 0;
            return;
        }
        ++group;
        // A size of 0 or less ends the grouping rather than looping forever.
        if (size <= 0) {
            next_boundary = 0;
            return;
        }
        next_boundary += static_cast<std::size_t>(size);
    };
    // The boundaries from the right, so the left-most first.
    std::size_t boundaries[64];
    std::size_t count = 0;
    advance();
    // The strict comparison keeps a separator from landing before the first digit: "123" in threes
    // gets none. Beyond 64 boundaries the digits further left stay ungrouped.
    while (next_boundary > 0 && next_boundary < whole.size() && count < 64) {
        boundaries[count++] = next_boundary;
        advance();
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        out += whole[i];
        const std::size_t right = whole.size() - 1 - i;
        // Boundaries were stored from the right, so they are used up from the back of the array.
        // "1234567" in threes stores 3 and 6: the separator follows "1" with 6 digits left, then
        // "4" with 3 left, giving 1,234,567.
        if (count > 0 && right == boundaries[count - 1]) {
            out += settings.group_separator;
            --count;
        }
    }
    if (!fraction.empty()) {
        out += settings.decimal_separator;
        out += fraction;
    }
    if (negative) {
        out += sign.after;
    }
}

void append_money(std::string& out, std::int64_t cents, const NumberSettings& settings) {
    const bool negative = cents < 0;
    // Negated as unsigned, because the lowest int64 has no positive counterpart and negating it as
    // signed would overflow.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const char fraction[2] = {static_cast<char>('0' + magnitude % 100 / 10),
                              static_cast<char>('0' + magnitude % 10)};
    magnitude /= 100;
    char whole[24];
    std::size_t n = sizeof whole;
    // Filled from the end, as the digits come out lowest first. The body runs at least once, so
    // -50 cents gets a whole part of "0" and reads -0.50. A 64-bit value has at most 20 digits, so
    // 24 places suffice.
    do {
        whole[--n] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    append_number(out, negative, std::string_view(whole + n, sizeof whole - n),
                  std::string_view(fraction, 2), settings);
}

std::string money_text(std::int64_t cents, const NumberSettings& settings) {
    std::string text;
    append_money(text, cents, settings);
    return text;
}

std::string money_plain(std::int64_t cents) {
    return money_text(cents, NumberSettings::invariant());
}

}  // namespace dialmeter
