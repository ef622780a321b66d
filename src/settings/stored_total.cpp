#include "settings/stored_total.h"

#include <cmath>

#include "settings/numbers.h"

namespace dialmeter {

std::string summa_text(double Summ) {
    return shortest_text(Summ * 1000);
}

double stored_total(std::string_view summa) {
    double total = ParseNumber(summa) / 1000;
    return std::isfinite(total) ? total : 0;
}

std::string loaded_total_text(std::string_view summa) {
    return shortest_text(stored_total(summa));
}

}  // namespace dialmeter
