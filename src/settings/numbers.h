// The number text forms: how setting texts read as numbers, how single-precision numbers are
// written and read back, how a number becomes a whole timer interval, and the figure's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/number_settings.h"

namespace dialmeter {

// The numeric parse of setting texts: blanks, tabs and line feeds ignored anywhere, optional
// sign, digits with at most one ".", optional exponent; 0 when no number begins the text.
// Ignores the user's settings. A number beyond the double range reads as +/-infinity: callers
// see an overflow with std::isfinite instead of an error nobody catches.
// The result is the double nearest to the decimal number read, ties to even; below the
// smallest double it is 0. An "E" or "e" without digits after it (and its sign) ends the
// number before it. A carriage return is no blank: it ends the number. There are no radix
// prefixes ("&H10" reads as 0) and no "D" exponent ("1D3" reads as 1).
double ParseNumber(std::string_view text) noexcept;

// The text form of single-precision numbers: 7 significant digits, the exponent form from
// 10,000,000 on, the given decimal separator, no grouping.
// The exact value is rounded to 7 digits, an exact half to the even digit (1234568.5 gives
// 1234568). Magnitudes below 0.0001 after that rounding take the exponent form too
// (1.234E-05). Infinities and NaN, which the meter never formats, give "Infinity",
// "-Infinity" and "NaN": texts that ParseNumber reads as 0.
std::string FormatSingle(float number, const NumberSettings& settings);

// The same form for a double: its exact value rounded to 7 significant digits. The total and
// the reset's log line are written in it; for a float it gives FormatSingle's text.
std::string seven_digits(double number, const NumberSettings& settings);

// The shortest text that ParseNumber reads back as the same double ("." as separator, an
// exponent as "e+20" where that is shorter); "0" for zero and for what is not finite.
std::string shortest_text(double number);

// Reads a text that FormatSingle wrote under the same settings. nullopt where the text is not
// such a number (the platform's type mismatch) or lies beyond the single range.
// Exactly FormatSingle's form: an optional "-", digits, optionally the decimal separator and
// digits, optionally "E", a sign and digits; no blanks, groups or "+". The nearest float; a
// number below the smallest float gives 0.
std::optional<float> ParseSingle(std::string_view text, const NumberSettings& settings) noexcept;
// The same form read as the nearest double; nullopt also beyond the double range.
std::optional<double> parse_user_number(std::string_view text,
                                        const NumberSettings& settings) noexcept;

// Nearest whole number, an exact half to the even neighbour; nullopt when the result lies
// outside the signed 32-bit range (the platform's overflow).
std::optional<std::int32_t> RoundToInt32(double number) noexcept;

// A double rounded to the nearest single-precision value (ties to even); nullopt when it is not
// finite or rounds beyond the single range.
std::optional<float> to_single(double number) noexcept;

// The figure: the exact value of `total` rounded to hundredths, halves away from zero, two
// decimals, a digit before the separator, grouping and negative form from the settings.
// What rounds to 0.00 shows no minus. A size of 0 or less in group_sizes ends the grouping;
// a negative form outside 0 to 4 is taken as 1. Infinities and NaN show seven_digits' text.
std::string figure_text(double total, const NumberSettings& settings);
// The same into `out`, reusing its storage: the figure is rewritten on every online tick.
void figure_text(double total, const NumberSettings& settings, std::string& out);

}  // namespace dialmeter
