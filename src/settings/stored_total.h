// The stored total: "Summa" holds the total in thousandths of the figure's unit.
#pragma once

#include <string>
#include <string_view>

namespace dialmeter {

// The text SaveSapis stores: the double product Summ x 1000 as the shortest text that reads
// back to it, with "." as separator; "0" when the product is not finite.
std::string summa_text(double Summ);

// The total a stored "Summa" text holds: ParseNumber of it divided by 1000, in double
// precision. Every text an earlier meter stored reads so, "1.31072E+08" included; a text
// without a number, or one beyond the double range, reads as 0.
double stored_total(std::string_view summa);

// The text LoadSapis gives for a stored "Summa" text: stored_total in shortest_text's form,
// which ParseNumber reads back exactly.
std::string loaded_total_text(std::string_view summa);

}  // namespace dialmeter
