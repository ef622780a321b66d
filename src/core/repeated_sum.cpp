#include "core/repeated_sum.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace dialmeter {

std::optional<double> finite_sum(double total, double charge) {
    const double sum = charge + total;
    if (!std::isfinite(sum) || !std::isfinite(sum * 1000)) {
        return std::nullopt;
    }
    return sum;
}

double added(double total, double charge) {
    return finite_sum(total, charge).value_or(total);
}

namespace {

constexpr std::int64_t kLow = std::int64_t{1} << 52;   // the least significand, as a multiple
constexpr std::int64_t kHigh = std::int64_t{1} << 53;  // the first multiple of the next exponent

// How many of the steps still to take can be taken in one move from `total`, and the total after
// them; 0 when the next step must be taken alone.
struct Move {
    std::uint64_t steps = 0;
    double total = 0;
};

Move move_within_exponent(double total, double charge, std::uint64_t times) {
    // The sum is symmetric in sign: -a + -b rounds to -(a + b).
    const bool negative = std::signbit(total);
    const double t = std::fabs(total);
    const double c = negative ? -charge : charge;
    // Near 0, and near the largest totals the store can hold (in thousandths), step by step.
    if (!(t >= DBL_MIN) || !(t < 0x1p1000) || !std::isfinite(c)) {
        return {};
    }
    int e = 0;
    std::frexp(t, &e);  // t in [2^(e-1), 2^e): the spacing u is 2^(e-53)
    const auto m = static_cast<std::int64_t>(std::ldexp(t, 53 - e));  // t = m u, exactly
    const double q = std::ldexp(c, 53 - e);                           // c = q u, exactly
    if (!(std::fabs(q) < 0x1p62)) {
        return {};
    }
    const double whole = std::floor(q);
    const double part = q - whole;  // exact: q and its floor lie within 2^62
    const auto floor_q = static_cast<std::int64_t>(whole);
    // A step stays within the exponent while its exact sum does: m + q in [2^52, 2^53), that is
    // m + floor(q) within [2^52, 2^53 - 1] for whole multiples m. Below 2^52 the spacing halves.
    const std::int64_t room = q >= 0 ? kHigh - 1 - floor_q - m : m + floor_q - kLow;
    if (room < 0) {
        return {};
    }
    std::int64_t d = 0;  // the move of each step, in spacings
    if (std::fabs(q) < 0.5) {
        d = 0;
    } else if (part == 0.5) {
        // A tie rounds to the even multiple: from an even m always by the even neighbour.
        if (m % 2 != 0) {
            return {};
        }
        d = floor_q % 2 == 0 ? floor_q : floor_q + 1;
    } else {
        d = part < 0.5 ? floor_q : floor_q + 1;
    }
    if (d == 0) {
        // The sum rounds back to the total, now and at every step after.
        return {times, total};
    }
    const std::uint64_t steps =
        std::min<std::uint64_t>(times, static_cast<std::uint64_t>(room / (d > 0 ? d : -d)) + 1);
    if (steps < 2) {
        return {};
    }
    const double moved =
        std::ldexp(static_cast<double>(m + static_cast<std::int64_t>(steps) * d), e - 53);
    return {steps, negative ? -moved : moved};
}

}  // namespace

double repeated_sum(double total, double charge, std::uint64_t times) {
    while (times > 0) {
        const Move move = move_within_exponent(total, charge, times);
        if (move.steps > 0) {
            total = move.total;
            times -= move.steps;
            continue;
        }
        const double next = added(total, charge);
        --times;
        if (std::bit_cast<std::uint64_t>(next) == std::bit_cast<std::uint64_t>(total)) {
            // Nothing moved it: nothing will.
            return next;
        }
        total = next;
    }
    return total;
}

}  // namespace dialmeter
