#include "settings/stored_total.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "settings/numbers.h"

namespace dialmeter {
namespace {

// "Summa" is the double product total x 1000 in its shortest text, with "."; it reads back to
// the same product, and the total comes back as the product divided by 1000.
TEST(stored_total, stores_the_shortest_text_of_the_thousandfold_total) {
    struct Row {
        double total;
        const char* summa;
    } rows[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.5, "500"},
        {12.34, "12340"},
        {1.0 / 240, "4.166666666666667"},
        {3.1415925, "3141.5924999999997"},
        {30.0027885, "30002.788500000002"},
        {10000, "1e+07"},
        {12345.67, "12345670"},
        {131072.0 + 1.0 / 240, "131072004.16666669"},
        {1.0000001, "1000.0001000000001"},
        {-0.5, "-500"},
        {1e300, "1e+303"},
        {DBL_MAX, "0"},  // the product is not finite
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.total);
        EXPECT_EQ(summa_text(row.total), row.summa);
        if (std::string(row.summa) != "0") {
            EXPECT_EQ(ParseNumber(summa_text(row.total)), row.total * 1000);
            EXPECT_EQ(stored_total(summa_text(row.total)), row.total * 1000 / 1000);
        }
        // LoadSapis's text reads back exactly.
        EXPECT_EQ(ParseNumber(loaded_total_text(summa_text(row.total))),
                  stored_total(summa_text(row.total)));
    }
}

// Texts an earlier meter stored, under "." or ",", and texts made by hand.
TEST(stored_total, older_and_odd_texts_load_as_their_number_or_zero) {
    struct Row {
        const char* summa;
        double total;
    } rows[] = {
        {"1.31072E+08", 131072},
        {"1.234567E+07", 12345.67},
        {"30002.79", 30.00279},
        {"4.166667", 0.004166667},
        {"4,166667", 0.004},
        {"1E+07", 10000},
        {"-500", -0.5},
        {"12 340", 12.34},
        {"12340abc", 12.34},
        {"12340,5", 12.34},
        {"1E-50", 1e-53},
        {"1E39", 1e36},
        {"1E400", 0},
        {"-1E400", 0},
        {"Нет ключа", 0},
        {"", 0},
        {"Infinity", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.summa);
        EXPECT_DOUBLE_EQ(stored_total(row.summa), row.total);
    }
}

}  // namespace
}  // namespace dialmeter
