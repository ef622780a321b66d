// ParseNumber and ParseSingle on any text, against the C library's correctly rounding strtod and
// strtof in the "C" locale, applied to the number that the rules pick out of the text.
#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "settings/numbers.h"

namespace {

locale_t c_locale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void fail(const char* what, std::string_view text, double ours, double reference) {
    std::fprintf(stderr, "%s: \"%.*s\": ours %.17g, reference %.17g\n", what,
                 static_cast<int>(text.size()), text.data(), ours, reference);
    std::abort();
}

// The rules, written the simple way: drop every blank first, then take the longest number at
// the start of what is left.
double reference_parse(std::string_view text) {
    std::string left;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') {
            left += c;
        }
    }
    std::string number;
    std::size_t i = 0;
    if (i < left.size() && (left[i] == '+' || left[i] == '-')) {
        number += left[i++];
    }
    bool any_digit = false;
    bool point = false;
    for (; i < left.size(); ++i) {
        if (digit(left[i])) {
            any_digit = true;
        } else if (left[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += left[i];
    }
    if (!any_digit) {
        return 0;
    }
    if (i < left.size() && (left[i] == 'E' || left[i] == 'e')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < left.size() && (left[j] == '+' || left[j] == '-')) {
            exponent += left[j++];
        }
        if (j < left.size() && digit(left[j])) {
            while (j < left.size() && digit(left[j])) {
                exponent += left[j++];
            }
            number += exponent;
        }
    }
    return strtod_l(number.c_str(), nullptr, c_locale());
}

// FormatSingle's own form under ".": -?d+(.d+)?(E[+-]d+)?
bool strict_form(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < text.size() && digit(text[i])) {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && text[i] == 'E') {
        ++i;
        if (i == text.size() || (text[i] != '+' && text[i] != '-')) {
            return false;
        }
        ++i;
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    double ours = dialmeter::ParseNumber(text);
    double reference = reference_parse(text);
    if (!(ours == reference)) {
        fail("ParseNumber", text, ours, reference);
    }

    dialmeter::NumberSettings dot;
    std::optional<float> single = dialmeter::ParseSingle(text, dot);
    if (strict_form(text)) {
        std::string terminated(text);
        errno = 0;
        float expected = strtof_l(terminated.c_str(), nullptr, c_locale());
        bool overflow = errno == ERANGE && std::isinf(expected);
        if (overflow ? single.has_value() : !(single && *single == expected)) {
            fail("ParseSingle", text, single ? *single : NAN, overflow ? INFINITY : expected);
        }
    } else if (single) {
        fail("ParseSingle accepted", text, *single, NAN);
    }
    dialmeter::NumberSettings middle_dot = dot;
    middle_dot.decimal_separator = "\xC2\xB7";
    (void)dialmeter::ParseSingle(text, middle_dot);
    return 0;
}
