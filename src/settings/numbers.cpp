#include "settings/numbers.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include "text/number_text.h"

namespace dialmeter {
namespace {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559);

// Where arithmetic is evaluated with excess precision (x87 code of 32-bit builds without SSE2
// math), a value stays wider than its type until it is stored. The volatile store rounds it to
// single precision there. Every value handed to this is exact or correctly rounded in double or
// extended precision, and double or extended precision carries more than twice the 24 bits of
// single precision plus two, so the second rounding gives the correctly rounded single.
inline float round_to_single(double x) {
#if FLT_EVAL_METHOD == 0
    return static_cast<float>(x);
#else
    volatile float stored = static_cast<float>(x);
    return stored;
#endif
}

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The numeric parse of setting texts skips these wherever they stand. A carriage return is not
// among them: it ends the number like any other character.
constexpr bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// A decimal number collected digit by digit: value = 0.d1 d2 ... dn x 10^point_. Leading zeros
// are not kept. Beyond kMaxDigits significant digits only whether a non-zero digit follows
// matters: every value halfway between two doubles has at most 767 significant digits, so the
// kept digits with one more non-zero digit lie on the same side of each of them as the whole
// number does.
class Decimal {
  public:
    void integer_digit(char c) {
        if (count_ == 0 && c == '0') {
            return;
        }
        ++point_;
        keep(c);
    }

    void fraction_digit(char c) {
        if (count_ == 0 && c == '0') {
            --point_;
            return;
        }
        keep(c);
    }

    void set_negative() { negative_ = true; }
    void add_exponent(std::int64_t exponent) { point_ += exponent; }

    // The double nearest to the number; +/-infinity beyond the double range.
    double to_double() const {
        if (count_ == 0) {
            return negative_ ? -0.0 : 0.0;
        }
#if FLT_EVAL_METHOD == 0
        // Exactly representable digits times an exactly representable power of ten, rounded
        // once: the correctly rounded result without a look at the digits' text.
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (count_ <= 15 && !sticky_) {
            std::int64_t scale = point_ - count_;
            if (scale >= -22 && scale <= 22) {
                double m = static_cast<double>(leading_);
                double v = scale >= 0 ? m * kPowers[scale] : m / kPowers[-scale];
                return negative_ ? -v : v;
            }
        }
#endif
        constexpr double kInfinity = std::numeric_limits<double>::infinity();
        // 0.1 x 10^310 is beyond the largest double; 10^-324 is below half the smallest.
        if (point_ > 310) {
            return negative_ ? -kInfinity : kInfinity;
        }
        if (point_ < -324) {
            return negative_ ? -0.0 : 0.0;
        }
        double v = 0;
        if (!convert(v)) {
            v = point_ > 0 ? kInfinity : 0.0;
        }
        return negative_ ? -v : v;
    }

    // The float nearest to the number; nullopt beyond the single range.
    std::optional<float> to_float() const {
        if (count_ == 0) {
            return negative_ ? -0.0f : 0.0f;
        }
        if (point_ > 40) {
            return std::nullopt;
        }
        float v = 0;
        if (point_ < -46) {
            v = 0;
        } else if (!convert(v)) {
            if (point_ > 0) {
                return std::nullopt;
            }
            v = 0;
        }
        return negative_ ? -v : v;
    }

  private:
    static constexpr int kMaxDigits = 800;

    void keep(char c) {
        if (count_ < kMaxDigits) {
            if (count_ < 19) {
                leading_ = leading_ * 10 + static_cast<std::uint64_t>(c - '0');
            }
            digits_[count_++] = c;
        } else if (c != '0') {
            sticky_ = true;
        }
    }

    // The kept digits as a whole number with the exponent of its last digit, read by the
    // correctly rounding std::from_chars. False when the result lies beyond the type's range.
    template <typename T>
    bool convert(T& value) const {
        char text[kMaxDigits + 32];
        std::memcpy(text, digits_, static_cast<std::size_t>(count_));
        char* end = text + count_;
        std::int64_t exponent = point_ - count_;
        if (sticky_) {
            *end++ = '1';
            --exponent;
        }
        *end++ = 'e';
        end = std::to_chars(end, text + sizeof text, exponent).ptr;
        return std::from_chars(text, end, value).ec == std::errc{};
    }

    char digits_[kMaxDigits];
    int count_ = 0;
    bool sticky_ = false;
    bool negative_ = false;
    std::int64_t point_ = 0;
    std::uint64_t leading_ = 0;  // the first 19 kept digits as a number
};

// Exponent digits beyond this cannot change the result and must not overflow.
constexpr std::int64_t kExponentCap = 100'000'000;

// The seven-digit form of a non-negative finite number into `out`, without the sign.
// Gives the length. `out` holds at least 16 + separator bytes.
std::size_t format_magnitude(double magnitude, std::string_view separator, char* out) {
    if (magnitude == 0) {
        out[0] = '0';
        return 1;
    }
    char* p = out;
    char digits[7];
    int exponent = 0;  // of the first of the 7 digits
    // Whole numbers below 10,000,000 need no rounding.
    if (magnitude < 1e7 && magnitude == std::floor(magnitude)) {
        auto whole = static_cast<std::uint32_t>(magnitude);
        char* end = std::to_chars(p, p + 8, whole).ptr;
        return static_cast<std::size_t>(end - p);
    }
    {
        // The exact value rounded to 7 significant digits, an exact half to the even digit.
        char sci[32];
        char* end =
            std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, 6).ptr;
        // "d.dddddde+XX" or "d.dddddde+XXX"
        digits[0] = sci[0];
        std::memcpy(digits + 1, sci + 2, 6);
        std::from_chars(sci + 9 + (sci[9] == '+' ? 1 : 0), end, exponent);
    }
    int count = 7;
    while (count > 1 && digits[count - 1] == '0') {
        --count;
    }
    if (exponent >= 7 || exponent < -4) {
        *p++ = digits[0];
        if (count > 1) {
            std::memcpy(p, separator.data(), separator.size());
            p += separator.size();
            std::memcpy(p, digits + 1, static_cast<std::size_t>(count - 1));
            p += count - 1;
        }
        *p++ = 'E';
        *p++ = exponent < 0 ? '-' : '+';
        int e = exponent < 0 ? -exponent : exponent;
        if (e >= 100) {
            *p++ = static_cast<char>('0' + e / 100);
        }
        *p++ = static_cast<char>('0' + e / 10 % 10);
        *p++ = static_cast<char>('0' + e % 10);
        return static_cast<std::size_t>(p - out);
    }
    if (exponent < 0) {
        *p++ = '0';
        std::memcpy(p, separator.data(), separator.size());
        p += separator.size();
        for (int i = -1; i > exponent; --i) {
            *p++ = '0';
        }
        std::memcpy(p, digits, static_cast<std::size_t>(count));
        return static_cast<std::size_t>(p + count - out);
    }
    int whole = exponent + 1;
    for (int i = 0; i < whole; ++i) {
        *p++ = i < count ? digits[i] : '0';
    }
    if (count > whole) {
        std::memcpy(p, separator.data(), separator.size());
        p += separator.size();
        std::memcpy(p, digits + whole, static_cast<std::size_t>(count - whole));
        p += count - whole;
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace

double ParseNumber(std::string_view text) noexcept {
    const char* p = text.data();
    const char* end = p + text.size();
    auto skip_blanks = [&] {
        while (p != end && is_blank(*p)) {
            ++p;
        }
    };
    Decimal number;
    skip_blanks();
    if (p != end && (*p == '+' || *p == '-')) {
        if (*p == '-') {
            number.set_negative();
        }
        ++p;
        skip_blanks();
    }
    bool any_digit = false;
    bool in_fraction = false;
    for (; p != end; ++p) {
        char c = *p;
        if (is_digit(c)) {
            any_digit = true;
            if (in_fraction) {
                number.fraction_digit(c);
            } else {
                number.integer_digit(c);
            }
        } else if (c == '.' && !in_fraction) {
            in_fraction = true;
        } else if (!is_blank(c)) {
            break;
        }
    }
    if (!any_digit) {
        return 0;
    }
    if (p != end && (*p == 'E' || *p == 'e')) {
        // The exponent counts only when digits follow; otherwise the number ends before the E.
        const char* q = p + 1;
        auto skip = [&] {
            while (q != end && is_blank(*q)) {
                ++q;
            }
        };
        skip();
        bool negative = false;
        if (q != end && (*q == '+' || *q == '-')) {
            negative = *q == '-';
            ++q;
            skip();
        }
        std::int64_t exponent = 0;
        bool exponent_digit = false;
        for (; q != end; ++q) {
            if (is_digit(*q)) {
                exponent_digit = true;
                if (exponent < kExponentCap) {
                    exponent = exponent * 10 + (*q - '0');
                }
            } else if (!is_blank(*q)) {
                break;
            }
        }
        if (exponent_digit) {
            number.add_exponent(negative ? -exponent : exponent);
        }
    }
    return number.to_double();
}

std::string seven_digits(double number, const NumberSettings& settings) {
    if (std::isnan(number)) {
        return "NaN";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-Infinity" : "Infinity";
    }
    const std::string& separator = settings.decimal_separator;
    char buffer[64];
    char* out = buffer;
    std::string heap;
    if (separator.size() > sizeof buffer - 20) {
        heap.resize(separator.size() + 20);
        out = heap.data();
    }
    std::size_t length = 0;
    if (std::signbit(number) && number != 0) {
        out[length++] = '-';
    }
    length += format_magnitude(std::fabs(number), separator, out + length);
    return std::string(out, length);
}

// A float widens exactly, and its exact value is what the seven digits round.
std::string FormatSingle(float number, const NumberSettings& settings) {
    return seven_digits(number, settings);
}

std::string shortest_text(double number) {
    if (!std::isfinite(number) || number == 0) {
        return "0";
    }
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, number).ptr;
    return std::string(text, end);
}

namespace {

// FormatSingle's form read into `number`; false where the text is not such a number.
bool read_user_form(std::string_view text, const NumberSettings& settings, Decimal& number) {
    const std::string& separator = settings.decimal_separator;
    const char* p = text.data();
    const char* end = p + text.size();
    if (p != end && *p == '-') {
        number.set_negative();
        ++p;
    }
    const char* first = p;
    for (; p != end && is_digit(*p); ++p) {
        number.integer_digit(*p);
    }
    if (p == first) {
        return false;
    }
    if (!separator.empty() && static_cast<std::size_t>(end - p) >= separator.size() &&
        std::memcmp(p, separator.data(), separator.size()) == 0) {
        p += separator.size();
        first = p;
        for (; p != end && is_digit(*p); ++p) {
            number.fraction_digit(*p);
        }
        if (p == first) {
            return false;
        }
    }
    if (p != end && *p == 'E') {
        ++p;
        if (p == end || (*p != '+' && *p != '-')) {
            return false;
        }
        bool negative = *p++ == '-';
        first = p;
        std::int64_t exponent = 0;
        for (; p != end && is_digit(*p); ++p) {
            if (exponent < kExponentCap) {
                exponent = exponent * 10 + (*p - '0');
            }
        }
        if (p == first) {
            return false;
        }
        number.add_exponent(negative ? -exponent : exponent);
    }
    if (p != end) {
        return false;
    }
    return true;
}

}  // namespace

std::optional<float> ParseSingle(std::string_view text, const NumberSettings& settings) noexcept {
    Decimal number;
    if (!read_user_form(text, settings, number)) {
        return std::nullopt;
    }
    return number.to_float();
}

std::optional<double> parse_user_number(std::string_view text,
                                        const NumberSettings& settings) noexcept {
    Decimal number;
    if (!read_user_form(text, settings, number)) {
        return std::nullopt;
    }
    double value = number.to_double();
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> RoundToInt32(double number) noexcept {
    // -2147483648.5 rounds to the even -2147483648; 2147483647.5 to 2147483648, outside.
    if (!(number >= -2147483648.5 && number < 2147483647.5)) {
        return std::nullopt;
    }
    double whole = std::floor(number);
    double fraction = number - whole;  // exact
    auto result = static_cast<std::int64_t>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0)) {
        ++result;
    }
    return static_cast<std::int32_t>(result);
}

std::optional<float> to_single(double number) noexcept {
    // Halfway between FLT_MAX and 2^128: from here on the nearest-even rounding overflows. The
    // conversion itself is never run there, since it would be undefined.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (!(std::fabs(number) < kOverflow)) {
        return std::nullopt;
    }
    return round_to_single(number);
}

void figure_text(double total, const NumberSettings& settings, std::string& out) {
    out.clear();
    double magnitude = std::fabs(total);
    char digits[340];  // 1.8E+308 x 100 has 311 digits
    int count = 0;
    if (magnitude < 0x1p52) {
        // The exact hundredths in whole numbers: magnitude = m x 2^e with m below 2^53, so
        // m x 100 fits in 64 bits, and what the shift drops decides the rounding, a half away
        // from zero.
        int exponent = 0;
        double fraction = std::frexp(magnitude, &exponent);
        auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
        int shift = 53 - exponent;  // at least 1 below 2^52
        std::uint64_t scaled = m * 100;
        std::uint64_t whole = 0;
        bool up = false;
        if (shift < 64) {
            whole = scaled >> shift;
            std::uint64_t dropped = scaled - (whole << shift);
            up = dropped >= (std::uint64_t{1} << (shift - 1));
        }
        if (up) {
            ++whole;
        }
        count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
    } else if (std::isfinite(magnitude)) {
        // So large a double is a whole number: its exact digits, and no hundredths.
        char* end = std::to_chars(digits, digits + sizeof digits - 2, magnitude,
                                  std::chars_format::fixed, 0)
                        .ptr;
        *end++ = '0';
        *end++ = '0';
        count = static_cast<int>(end - digits);
    } else {
        out = seven_digits(total, settings);
        return;
    }
    // At least one digit before the separator: 0.50, never .50.
    char padded[3];
    if (count < 3) {
        std::memset(padded, '0', 3);
        std::memcpy(padded + 3 - count, digits, static_cast<std::size_t>(count));
        std::memcpy(digits, padded, 3);
        count = 3;
    }
    int whole_count = count - 2;
    bool zero = count == 3 && digits[0] == '0' && digits[1] == '0' && digits[2] == '0';
    const bool negative = total < 0 && !zero;
    append_number(out, negative, std::string_view(digits, static_cast<std::size_t>(whole_count)),
                  std::string_view(digits + whole_count, 2), settings);
}

std::string figure_text(double total, const NumberSettings& settings) {
    std::string out;
    figure_text(total, settings, out);
    return out;
}

}  // namespace dialmeter
