// The total after many ticks of one charge, in one move: bit for bit what the additions one
// after another give, wherever the total lies and whatever the charge.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/repeated_sum.h"

namespace dialmeter {
namespace {

double one_by_one(double total, double charge, std::uint64_t times) {
    for (std::uint64_t n = 0; n < times; ++n) {
        total = added(total, charge);
    }
    return total;
}

void expect_same(double total, double charge, std::uint64_t times) {
    const double expected = one_by_one(total, charge, times);
    const double moved = repeated_sum(total, charge, times);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(moved), std::bit_cast<std::uint64_t>(expected))
        << std::hexfloat << "total " << total << " charge " << charge << " times " << times << ": "
        << moved << " against " << expected;
}

// The charges the meter adds: a rate's share of a tick, the four divisions in their order.
TEST(repeated_sum, the_meters_ticks_from_any_total) {
    const double rates[] = {1, 3, 7, 1500, 3000, 3600, 12345.678, 999999, -3000};
    const double intervals[] = {1, 100, 333, 500, 1000, 65535};
    const double totals[] = {0,   -0.0,   1e-9, 0.004166666666666667, 12.34, 65536, 131072.5,
                             1e9, 3.7e13, -5};
    for (double rate : rates) {
        for (double i : intervals) {
            for (double total : totals) {
                expect_same(total, rate / 60 / 60 / 1000 / 100 * i, 20000);
            }
        }
    }
}

// Random totals and charges of every magnitude and sign, so that steps cross exponents up and
// down and through zero, and exact ties (a charge of a half or one and a half spacings) occur.
TEST(repeated_sum, random_totals_and_charges) {
    std::mt19937_64 random(20270104);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<std::uint64_t> times(0, 5000);
    std::uniform_int_distribution<int> spacings(-4, 4);
    for (int n = 0; n < 4000; ++n) {
        double total = std::ldexp(unit(random), exponent(random));
        if (n % 3 == 0) {
            // A few spacings from a power of two, where the exponent changes.
            const double edge = std::ldexp(unit(random) < 0 ? -1.0 : 1.0, exponent(random));
            total = edge + std::ldexp(spacings(random), std::ilogb(edge) - 53);
        }
        double charge = std::ldexp(unit(random), exponent(random));
        if (n % 4 == 0) {
            // A whole or half number of the total's spacings.
            int e = 0;
            std::frexp(total == 0 ? 1.0 : total, &e);
            charge = std::ldexp(std::round(unit(random) * 8) / 2, e - 53);
        }
        expect_same(total, charge, times(random));
    }
}

TEST(repeated_sum, ties_saturation_and_the_ends_of_the_range) {
    const double u = std::ldexp(1.0, -52);  // the spacing of [1, 2)
    for (double k : {0.5, 1.5, 2.5, 3.5, -0.5, -1.5, -2.5, 0.25, 0.75}) {
        for (double total : {1.0, 1.0 + u, 2.0 - u, 1.5, -1.0 - u}) {
            expect_same(total, k * u, 100000);
        }
    }
    // Where a tick no longer moves the total it never will again, however many follow.
    EXPECT_EQ(repeated_sum(1e20, 1e-3, 1'000'000'000'000ULL), 1e20);
    expect_same(DBL_MAX / 2, DBL_MAX / 4, 10);
    expect_same(-DBL_MAX, -DBL_MAX / 3, 5);
    expect_same(DBL_MIN, DBL_MIN / 4, 1000);
    expect_same(5e-324, 5e-324, 1000);
    EXPECT_TRUE(std::isnan(repeated_sum(NAN, 1, 1'000'000'000'000ULL)));
    EXPECT_EQ(repeated_sum(7, NAN, 1'000'000'000'000ULL), 7);
    EXPECT_EQ(repeated_sum(7, INFINITY, 3), 7);
}

// A year online at 30.00 an hour, a tick of 500 ms: 63,072,000 additions.
TEST(repeated_sum, a_year_of_ticks) {
    expect_same(0, 3000.0 / 60 / 60 / 1000 / 100 * 500, 63'072'000);
}

}  // namespace
}  // namespace dialmeter
