// The number text forms: how setting texts read as numbers, how single-precision numbers are
// written and read back, how a number becomes a whole timer interval, and the figure's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/number_settings.h"

namespace dialmeter {

// The numeric parse of setting texts: blanks, tabs and line feeds ignored anywhere, optional
// sign, digits with at most one ".", optional exponent; 0 when no number begins the text.
// Ignores the user's settings. A number beyond the double range reads as +/-infinity: callers
// see an overflow with std::isfinite instead of an error nobody catches.
double ParseNumber(std::string_view text) noexcept;

// The text form of single-precision numbers: 7 significant digits, the exponent form from
// 10,000,000 on, the given decimal separator, no grouping.
std::string FormatSingle(float number, const NumberSettings& settings);

// Reads a text that FormatSingle wrote under the same settings. nullopt where the text is not
// such a number (the platform's type mismatch) or lies beyond the single range.
std::optional<float> ParseSingle(std::string_view text, const NumberSettings& settings) noexcept;

// Nearest whole number, an exact half to the even neighbour; nullopt when the result lies
// outside the signed 32-bit range (the platform's overflow).
std::optional<std::int32_t> RoundToInt32(double number) noexcept;

// A double rounded to the nearest single-precision value (ties to even); nullopt when it is not
// finite or rounds beyond the single range.
std::optional<float> to_single(double number) noexcept;

// The figure: the exact value of `total` rounded to hundredths, halves away from zero, two
// decimals, a digit before the separator, grouping and negative form from the settings.
std::string figure_text(float total, const NumberSettings& settings);

}  // namespace dialmeter
