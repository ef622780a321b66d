#include "settings/stored_total.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/numbers.h"

namespace dialmeter {
namespace {

NumberSettings decimal_separator(std::string separator) {
    NumberSettings s;
    s.decimal_separator = std::move(separator);
    s.group_separator = " ";
    return s;
}

// Under any decimal separator the total is stored with ".", and loads back as under ".".
TEST(stored_total, worked_values_come_back) {
    struct Row {
        float total;
        const char* summa;
        const char* loaded;
        float total_loaded;
    } rows[] = {
        {0, "0", "0", 0},
        {0.5f, "500", "0.5", 0.5f},
        {12.3400002f, "12340", "12.34", 12.3400002f},
        {0.00416666688f, "4.166667", "0.004166667", 0.00416666688f},
        {0.0122999996f, "12.3", "0.0123", 0.0122999996f},
        {3.1415925f, "3141.593", "3.141593", 3.14159298f},
        {30.0027885f, "30002.79", "30.00279", 30.0027905f},
        {123.456703f, "123456.7", "123.4567", 123.456703f},
        {9999.99902f, "9999999", "9999.999", 9999.99902f},
        {10000, "1E+07", "10000", 10000},
        {12345.6699f, "1.234567E+07", "12345.67", 12345.6699f},
        {1.00000012f, "1000", "1", 1},
        {1.0000001f, "1000", "1", 1},
    };
    for (const char* separator : {".", ","}) {
        NumberSettings user = decimal_separator(separator);
        for (const Row& row : rows) {
            std::string loaded = row.loaded;
            if (auto at = loaded.find('.'); at != std::string::npos) {
                loaded.replace(at, 1, separator);
            }
            EXPECT_EQ(summa_text(row.total), row.summa) << row.total;
            EXPECT_EQ(loaded_total_text(summa_text(row.total), user), loaded) << row.total;
            EXPECT_EQ(ParseSingle(loaded, user), row.total_loaded) << loaded;
        }
    }
}

TEST(stored_total, odd_stored_texts_load_as_their_number_or_zero) {
    struct Row {
        const char* summa;
        const char* loaded;
    } rows[] = {
        {"-500", "-0.5"},
        {"1E-50", "0"},
        {"12 340", "12.34"},
        {"12340abc", "12.34"},
        {"12340,5", "12.34"},
        {"1E39", "0"},
        {"-1E39", "0"},
        {"1E400", "0"},
        {"3.402823E+38", "3.402823E+35"},
        {"Нет ключа", "0"},
        {"", "0"},
        {"Infinity", "0"},
    };
    NumberSettings dot = decimal_separator(".");
    for (const Row& row : rows) {
        EXPECT_EQ(loaded_total_text(row.summa, dot), row.loaded) << '"' << row.summa << '"';
    }
}

TEST(stored_total, totals_beyond_what_the_text_holds) {
    EXPECT_EQ(summa_text(3.5e35f), "Infinity");
    EXPECT_EQ(summa_text(-3.5e35f), "-Infinity");
    EXPECT_EQ(loaded_total_text(summa_text(3.5e35f), decimal_separator(".")), "0");
}

}  // namespace
}  // namespace dialmeter
