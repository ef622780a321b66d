// FormatSingle, ParseSingle and the stored total's text: the text shows the float rounded to 7
// significant digits (as the C library's exact printf rounds it), ParseSingle reads back the
// float nearest that decimal, and ParseNumber reads a double's stored text back to it exactly.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "settings/numbers.h"
#include "settings/stored_total.h"

namespace {

locale_t c_locale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

[[noreturn]] void fail(const char* what, float x, const std::string& text) {
    std::fprintf(stderr, "%s: %a gives \"%s\"\n", what, static_cast<double>(x), text.c_str());
    std::abort();
}

// The 7-digit decimal of x as "d.dddddde+XX". The fuzzer runs in the "C" locale.
std::string seven_digits(float x) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(x));
    return buffer;
}

void check_form(float x, const dialmeter::NumberSettings& settings) {
    std::string text = dialmeter::FormatSingle(x, settings);
    std::string reference = seven_digits(x);
    double decimal = strtod_l(reference.c_str(), nullptr, c_locale());

    std::string plain = text;
    if (auto at = plain.find(settings.decimal_separator); at != std::string::npos) {
        plain.replace(at, settings.decimal_separator.size(), ".");
        std::size_t fraction_end = plain.find('E');
        if (fraction_end == std::string::npos) {
            fraction_end = plain.size();
        }
        if (plain[fraction_end - 1] == '0') {
            fail("trailing zero", x, text);
        }
    }
    if (plain.find_first_not_of("-0123456789.E+") != std::string::npos) {
        fail("stray character", x, text);
    }
    if (!(strtod_l(plain.c_str(), nullptr, c_locale()) == decimal)) {
        fail("digits", x, text);
    }
    double magnitude = std::fabs(decimal);
    bool exponent_form = magnitude != 0 && (magnitude >= 1e7 || magnitude < 1e-4);
    if (exponent_form != (text.find('E') != std::string::npos)) {
        fail("form", x, text);
    }

    std::optional<float> back = dialmeter::ParseSingle(text, settings);
    float nearest = strtof_l(reference.c_str(), nullptr, c_locale());
    if (!back || !(*back == nearest)) {
        fail("ParseSingle", x, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    float x;
    std::memcpy(&x, data, sizeof x);
    if (!std::isfinite(x)) {
        return 0;
    }
    dialmeter::NumberSettings dot;
    dialmeter::NumberSettings comma;
    comma.decimal_separator = ",";
    check_form(x, dot);
    check_form(x, comma);

    // The stored total of a double: its shortest text reads back to the same product.
    double total = x;
    if (size >= 8) {
        std::memcpy(&total, data, sizeof total);
    }
    double product = total * 1000;
    std::string summa = dialmeter::summa_text(total);
    if (std::isfinite(product) ? !(dialmeter::ParseNumber(summa) == product || product == 0)
                               : summa != "0") {
        fail("summa", x, summa);
    }
    (void)dialmeter::figure_text(total, comma);
    (void)dialmeter::seven_digits(total, comma);
    return 0;
}
