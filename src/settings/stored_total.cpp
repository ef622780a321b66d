#include "settings/stored_total.h"

#include <cmath>
#include <limits>

#include "settings/numbers.h"

namespace dialmeter {
namespace {

// Both steps are single-precision operations, each rounded once. They are written in double
// precision, where the product of a float and 1000 is exact and the quotient of two floats
// rounds to the same float as a direct single-precision division, and rounded to single
// precision by to_single: so the results hold also where float arithmetic carries excess
// precision (x87 code), whatever the compiler keeps in registers.

// Beyond the single range the product is an infinity, as in IEEE single-precision arithmetic;
// its text reads back as 0.
float thousandfold(float total) {
    double exact = static_cast<double>(total) * 1000.0;
    if (auto product = to_single(exact)) {
        return *product;
    }
    return std::isnan(exact) ? std::numeric_limits<float>::quiet_NaN()
                             : std::copysign(std::numeric_limits<float>::infinity(), total);
}

float thousandth(float stored) {
    return *to_single(static_cast<double>(stored) / 1000.0);
}

}  // namespace

std::string summa_text(float Summ) {
    return FormatSingle(thousandfold(Summ), NumberSettings::invariant());
}

std::string loaded_total_text(std::string_view summa, const NumberSettings& user) {
    // A number beyond the double or the single range reads as 0, like a text without a number.
    float stored = to_single(ParseNumber(summa)).value_or(0);
    return FormatSingle(thousandth(stored), user);
}

}  // namespace dialmeter
