// The stored total: "Summa" holds the total in thousandths of the figure's unit.
#pragma once

#include <string>
#include <string_view>

#include "text/number_settings.h"

namespace dialmeter {

// The text SaveSapis stores: FormatSingle of the single-precision product Summ x 1000, always
// with "." as decimal separator so that every total reads back as it was stored. A product
// beyond the single range is an infinity, whose text reads back as 0.
std::string summa_text(float Summ);

// The text LoadSapis gives for a stored "Summa" text: ParseNumber of it in single precision,
// divided by 1000 in single precision, in FormatSingle's form under the user's settings.
// A stored number that is not a finite single-precision number reads as 0.
std::string loaded_total_text(std::string_view summa, const NumberSettings& user);

}  // namespace dialmeter
