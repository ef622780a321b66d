/*
 * Pins number reading and writing for settings and totals with exact expectations: EXPECT_EQ
 * compares without a tolerance, so one wrong last bit fails. Most tests are tables of input and
 * expected result run through one loop. ParseNumber takes the longest usable start of a text,
 * while ParseSingle and parse_user_number refuse a text that does not fit the given separators.
 * Several tests feed a writer's output into a reader, so a change to one form has to be matched in
 * the other. Two constant settings, one with a decimal point and one with a decimal comma, are
 * shared by these tests.
 */
#include "settings/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace dialmeter {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Fields other than the two separators keep the defaults of NumberSettings. The figure_text tables
// depend on that: 1234.5f must come out as "1,234.50" with groups of three, and -0.125f as "-0.13"
// with a leading minus.
NumberSettings with_separators(std::string decimal, std::string group) {
    NumberSettings s;
    s.decimal_separator = std::move(decimal);
    s.group_separator = std::move(group);
    return s;
}

// Tables below hold references or pointers to these two objects, so tests that need other settings
// change a copy.
const NumberSettings kDot = with_separators(".", ",");
const NumberSettings kComma = with_separators(",", " ");

// ParseNumber takes no settings: the point is its decimal mark, and there is no error result. It
// stops at the first character that cannot continue the number and returns what it has, so "30,5"
// gives 30 and "0x10" gives the leading 0. An exponent without digits is dropped, so "1E+" gives
// 1. A text with no digits before the stop gives 0, and a number too large for a double gives
// infinity.
TEST(ParseNumber, reads_setting_texts) {
    struct Row {
        const char* text;
        double result;
    } rows[] = {
        {"500", 500},
        {"1 000", 1000},
        {"30.5", 30.5},
        {"30,5", 30},
        {"-5", -5},
        {"+5", 5},
        {".5", 0.5},
        {"1.5E3", 1500},
        {"1.234567E+07", 12345670},
        {"1,234567E+07", 1},
        {"12340abc", 12340},
        {"1.2.3", 1.2},
        {"0x10", 0},
        {"inf", 0},
        {"nan", 0},
        {"abc", 0},
        {"Нет ключа", 0},
        {"", 0},
        // Blanks, tabs and line feeds go anywhere, also between sign, digits and exponent.
        {"1 2 3", 123},
        {" \t\n-\t1 . 5 e - 1\n", -0.15},
        {"3000\n", 3000},
        // A carriage return is no blank: it ends the number, and before it there is none.
        {"3000\r\n", 3000},
        {"\r3000", 0},
        {"\xC2\xA0"
         "5",
         0},
        {".", 0},
        {"-", 0},
        {"+-5", 0},
        {"--5", 0},
        {"-.5", -0.5},
        {"5.", 5},
        {".e5", 0},
        {"5.e3", 5000},
        {"1e2", 100},
        {"1E", 1},
        {"1E+", 1},
        {"2E-x", 2},
        {"1D3", 1},
        {"&H10", 0},
        {"&O17", 0},
        {"0.1", 0.1},
        {"30002.79", 30002.79},
        {"4.166667", 4.166667},
        {"0.000123456", 0.000123456},
        {"12345678901234567890", 12345678901234567890.0},
        {"1.7976931348623157E308", DBL_MAX},
        {"1.7976931348623159E308", kInf},
        {"4.9E-324", 4.9E-324},
        {"2.2250738585072011E-308", 2.2250738585072011E-308},
        {"1E400", kInf},
        {"-1E400", -kInf},
        {"1E-400", 0},
        {"1E999999999999999999999999", kInf},
        {"1E-999999999999999999999999", 0},
        {"0E999999999999999999999999", 0},
        {"000000000000000000000000000012.5", 12.5},
        {"0.0000000000000000000000000000125E30", 12.5},
    };
    for (const Row& row : rows) {
        // The comparison treats 0 and -0 as equal, so the rows expecting 0 do not fix the sign of
        // a zero.
        EXPECT_EQ(ParseNumber(row.text), row.result) << '"' << row.text << '"';
    }
}

TEST(ParseNumber, rounds_long_digit_texts_correctly) {
    // 2^53 + 1 lies halfway between two doubles: the even one wins, unless any digit, however
    // far out, puts the number above the half.
    std::string half = "9007199254740993." + std::string(900, '0');
    // The neighbours are 9007199254740992 and 9007199254740994. The 900 zeros add nothing, so this
    // is still the exact half.
    EXPECT_EQ(ParseNumber(half), 9007199254740992.0);
    // The deciding 1 is the 901st digit after the point. A reader that drops digits past some
    // fixed length would see the half again and return the lower neighbour.
    EXPECT_EQ(ParseNumber(half + "1"), 9007199254740994.0);
    // The digits alone mean 1E-401, which is below the smallest double; with the exponent the
    // value is 0.1. Underflow can therefore be judged only after digits and exponent are combined.
    EXPECT_EQ(ParseNumber("0." + std::string(400, '0') + "1E400"), 0.1);
    EXPECT_EQ(ParseNumber("1" + std::string(400, '0')), kInf);
    // Over a million blanks come first, so skipped blanks must not use up any limit on the text's
    // length.
    EXPECT_EQ(ParseNumber(std::string(1 << 20, ' ') + "7"), 7);
}

// The value is first rounded to seven digits, and the result picks the form: plain from 0.0001 up
// to 9999999, otherwise a mantissa with a signed exponent of at least two digits. Trailing zeros
// go, so 12345670 becomes "1.234567E+07" and 1.00000012f becomes "1". Because of the rounding,
// different floats can share one text.
TEST(FormatSingle, writes_seven_significant_digits) {
    struct Row {
        float number;
        const char* dot;
        const char* comma;
    } rows[] = {
        {0, "0", "0"},
        {-0.0f, "0", "0"},
        {0.5f, "0.5", "0,5"},
        {100, "100", "100"},
        {12340, "12340", "12340"},
        {12.3400002f, "12.34", "12,34"},
        {0.00416666688f, "0.004166667", "0,004166667"},
        {0.000123456004f, "0.000123456", "0,000123456"},
        {3141.59253f, "3141.593", "3141,593"},
        {30.0027885f, "30.00279", "30,00279"},
        {-12.5f, "-12.5", "-12,5"},
        {9999999, "9999999", "9999999"},
        {10000000, "1E+07", "1E+07"},
        {12345670, "1.234567E+07", "1,234567E+07"},
        {123456792, "1.234568E+08", "1,234568E+08"},
        {FLT_MAX, "3.402823E+38", "3,402823E+38"},
        {-FLT_MAX, "-3.402823E+38", "-3,402823E+38"},
        // An exact half between two 7-digit results goes to the even one.
        {1234568.5f, "1234568", "1234568"},
        {1234567.5f, "1234568", "1234568"},
        {1.00000012f, "1", "1"},
        {0.1f, "0.1", "0,1"},
        {1e-4f, "0.0001", "0,0001"},  // 9.99999975E-05, rounded up to 0.0001
        {9.999999e-5f, "9.999999E-05", "9,999999E-05"},
        {1.234e-5f, "1.234E-05", "1,234E-05"},
        {-1e-10f, "-1E-10", "-1E-10"},
        {FLT_TRUE_MIN, "1.401298E-45", "1,401298E-45"},
        {1e20f, "1E+20", "1E+20"},
        {std::numeric_limits<float>::infinity(), "Infinity", "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity", "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN", "NaN"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FormatSingle(row.number, kDot), row.dot) << row.number;
        // Groups are not written in this form: 12340 has the same text under both settings,
        // although kComma has a blank as its group separator.
        EXPECT_EQ(FormatSingle(row.number, kComma), row.comma) << row.number;
    }
    // The separator is a string of any length, here two bytes. The expected literal is split
    // because a hex escape would otherwise take the following 5 as another of its digits.
    EXPECT_EQ(FormatSingle(1.5f, with_separators("\xD9\xAB", "")),
              "1\xD9\xAB"
              "5");
    EXPECT_EQ(FormatSingle(1.5e9f, with_separators("<sep>", "")), "1<sep>5E+09");
}

// Totals are doubles: the same form of their exact value, and read back as the nearest double.
TEST(seven_digits, writes_and_reads_doubles_in_FormatSingles_form) {
    // The first row is 131072.004166..., whose seven digits are 131072.0, hence "131072".
    // Exponents of doubles can need three digits, as in "1E+100".
    struct Row {
        double number;
        const char* dot;
        const char* comma;
    } rows[] = {
        {131072.0 + 1.0 / 240, "131072", "131072"},
        {10950.004999, "10950", "10950"},
        {1234567.85, "1234568", "1234568"},
        {12345678.5, "1.234568E+07", "1,234568E+07"},
        {0.1, "0.1", "0,1"},
        {-30.0027885, "-30.00279", "-30,00279"},
        {1e100, "1E+100", "1E+100"},
        {1.2345678e-300, "1.234568E-300", "1,234568E-300"},
    };
    for (const Row& row : rows) {
        // The checks below do not print the number themselves; the trace names the row that
        // failed.
        SCOPED_TRACE(row.number);
        EXPECT_EQ(seven_digits(row.number, kDot), row.dot);
        EXPECT_EQ(seven_digits(row.number, kComma), row.comma);
        // With a decimal point both readers must agree on text that seven_digits writes.
        EXPECT_EQ(parse_user_number(row.dot, kDot), ParseNumber(row.dot));
        // Reads the comma text and writes it with a point, so "0,1" must come back as "0.1". The
        // dereference relies on each comma text in the table being readable.
        EXPECT_EQ(seven_digits(*parse_user_number(row.comma, kComma), kDot), row.dot);
    }
    // A float's exact value gives FormatSingle's text.
    for (float x : {0.00416666688f, 30.0027885f, 123456792.0f, FLT_MAX, FLT_TRUE_MIN}) {
        EXPECT_EQ(seven_digits(x, kComma), FormatSingle(x, kComma));
    }
    // Unlike ParseNumber, which would stop at the comma and return 12, this reader gives no value
    // when part of the text does not fit. Overflow and empty text give no value either, instead of
    // infinity and 0.
    EXPECT_EQ(parse_user_number("12,34", kDot), std::nullopt);
    EXPECT_EQ(parse_user_number("1E+400", kDot), std::nullopt);
    EXPECT_EQ(parse_user_number("", kDot), std::nullopt);
}

// shortest_text takes no settings and writes what ParseNumber reads, with as many digits as the
// exact double needs. Its exponent uses a small e, which ParseNumber accepts as well.
TEST(shortest_text, reads_back_to_the_same_double) {
    for (double x : {0.5, 12340.0, 4.166666666666667, 3141.5924999999997, 131072004.16666669, 1e303,
                     -2.5e-300, DBL_MAX, DBL_TRUE_MIN}) {
        EXPECT_EQ(ParseNumber(shortest_text(x)), x) << shortest_text(x);
    }
    EXPECT_EQ(shortest_text(12340), "12340");
    EXPECT_EQ(shortest_text(1e303), "1e+303");
    EXPECT_EQ(shortest_text(-0.0), "0");
    // Infinity does not survive the round trip: it is written as 0, as negative zero is.
    EXPECT_EQ(shortest_text(kInf), "0");
}

// The whole text must have FormatSingle's form: no plus in front, no blanks, no groups, a digit on
// both sides of the separator, and an exponent with a capital E, a sign and two digits, so "1E7"
// is refused.
TEST(ParseSingle, reads_what_FormatSingle_writes) {
    struct Row {
        const char* text;
        const NumberSettings& settings;
        // No value means refused or too large, which keeps it apart from a real zero: "1E-50"
        // underflows to 0, while "1E+39" gives nothing.
        std::optional<float> result;
    } rows[] = {
        {"0", kDot, 0.0f},
        {"12.34", kDot, 12.3400002f},
        {"12,34", kComma, 12.3400002f},
        {"-12,5", kComma, -12.5f},
        {"1E+07", kComma, 1e7f},
        {"1,234567E+07", kComma, 12345670.0f},
        {"3.402823E+38", kDot, 3.402823e38f},
        {"1.401298E-45", kDot, FLT_TRUE_MIN},
        {"0.004166667", kDot, 0.004166667f},
        {"1E-50", kDot, 0.0f},
        {"3.5E+38", kDot, std::nullopt},
        {"1E+39", kDot, std::nullopt},
        // Nothing beyond FormatSingle's own form.
        {"12.34", kComma, std::nullopt},
        {"1 234", kDot, std::nullopt},
        {"1,234.5", kDot, std::nullopt},
        {"+5", kDot, std::nullopt},
        {" 5", kDot, std::nullopt},
        {"5 ", kDot, std::nullopt},
        {".5", kDot, std::nullopt},
        {"5.", kDot, std::nullopt},
        {"1E7", kDot, std::nullopt},
        {"1e+07", kDot, std::nullopt},
        {"1E+", kDot, std::nullopt},
        {"-", kDot, std::nullopt},
        {"", kDot, std::nullopt},
        {"Infinity", kDot, std::nullopt},
        {"NaN", kDot, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseSingle(row.text, row.settings), row.result) << '"' << row.text << '"';
    }
}

TEST(ParseSingle, gives_the_float_nearest_the_text) {
    for (float x : {12.3400002f, 1.00000012f, 3.14159253f, 0.1f, 16777217.0f, FLT_MAX}) {
        for (const NumberSettings* s : {&kDot, &kComma}) {
            std::string text = FormatSingle(x, *s);
            std::string plain = text;
            // strtof expects a point in the default C locale. One replacement is enough, since
            // FormatSingle writes no group separators.
            if (auto at = plain.find(','); at != std::string::npos) {
                plain[at] = '.';
            }
            // The expected value comes from the text, not from x, because seven digits can lose
            // part of x. 16777217.0f is stored as 16777216 and written "1.677722E+07", which reads
            // back as 16777220.
            EXPECT_EQ(ParseSingle(text, *s), std::strtof(plain.c_str(), nullptr)) << text;
        }
    }
}

// The range is checked on the rounded result. -2147483648.5 is a half that goes to the even
// -2147483648 and fits; the next double below it rounds to -2147483649 and does not. At the top,
// 2147483647.5 goes to the even 2147483648, which is too large. The row 0.49999999999999994
// catches rounding done by adding 0.5, since that sum itself rounds up to 1.
TEST(RoundToInt32, rounds_halves_to_even) {
    struct Row {
        double number;
        std::optional<std::int32_t> result;
    } rows[] = {
        {500, 500},
        {500.4, 500},
        {500.5, 500},
        {501.5, 502},
        {999.5, 1000},
        {2.5, 2},
        {-2.5, -2},
        {-0.5, 0},
        {0.6, 1},
        {0.5, 0},
        {1.5, 2},
        {1000.5, 1000},
        {1001.5, 1002},
        {-1.5, -2},
        {-1.4, -1},
        {0.49999999999999994, 0},
        {-2147483648.5, -2147483648},
        {std::nextafter(-2147483648.5, -kInf), std::nullopt},
        {2147483647.4999998, 2147483647},
        {2147483647.5, std::nullopt},
        {1e300, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RoundToInt32(row.number), row.result) << row.number;
    }
}

TEST(to_single, rounds_to_nearest_even_within_range) {
    // A tie here would go to the even neighbour 2^128, which no float holds, so this value is
    // refused while the next double below it still gives FLT_MAX.
    constexpr double kHalfBeyond = 0x1.ffffffp127;  // halfway from FLT_MAX to 2^128
    struct Row {
        // 1 + 2^-24 is halfway between 1 and the next float and goes down to the even 1; 1 + 3 *
        // 2^-24 is halfway between the next two and goes up to 1 + 2^-22. Values too small for a
        // float become 0 and are not refused.
        double number;
        std::optional<float> result;
    } rows[] = {
        {0.1, 0.1f},
        {-3000, -3000.0f},
        {1 + 0x1p-24, 1.0f},
        {1 + 0x3p-24, 1 + 0x1p-22f},
        {1e-50, 0.0f},
        {FLT_MAX, FLT_MAX},
        {std::nextafter(kHalfBeyond, 0), FLT_MAX},
        {-std::nextafter(kHalfBeyond, 0), -FLT_MAX},
        {kHalfBeyond, std::nullopt},
        {1e39, std::nullopt},
        {-1e39, std::nullopt},
        {kInf, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(to_single(row.number), row.result) << row.number;
    }
}

// Rounding to hundredths comes before grouping and before the sign: 999.999f gains a digit and
// with it a separator, "1,000.00". Halves go away from zero here, unlike the functions above,
// which send them to the even neighbour.
TEST(figure_text, shows_hundredths_in_the_users_form) {
    // These separators take two and three bytes in UTF-8, so they must be inserted whole at each
    // group.
    const NumberSettings nbsp = with_separators(",", "\xC2\xA0");
    const NumberSettings narrow_nbsp = with_separators(",", "\xE2\x80\xAF");
    struct Row {
        float total;
        const NumberSettings& settings;
        const char* text;
    } rows[] = {
        {0, kDot, "0.00"},
        {0.004166667f, kDot, "0.00"},
        {0.5f, kDot, "0.50"},
        {0.5f, kComma, "0,50"},
        {30.002789f, kDot, "30.00"},
        {1234.5f, kDot, "1,234.50"},
        {1234.5f, kComma, "1 234,50"},
        {1234.5f, nbsp,
         "1\xC2\xA0"
         "234,50"},
        {1234567.0f, narrow_nbsp,
         "1\xE2\x80\xAF"
         "234\xE2\x80\xAF"
         "567,00"},
        {999.999f, kDot, "1,000.00"},
        // The exact binary value decides: 1.005f lies below 1.005, 123456.79f above 123456.785.
        {1.005f, kDot, "1.00"},
        {123456.79f, kDot, "123,456.79"},
        // Exact halves go away from zero.
        {0.125f, kDot, "0.13"},
        {-0.125f, kDot, "-0.13"},
        {2.5f, kDot, "2.50"},
        // What rounds to zero shows no minus.
        {-0.001f, kDot, "0.00"},
        {-0.0f, kDot, "0.00"},
        {-0.005f, kDot, "0.00"},  // -0.00499999989
        {-0.0050001f, kDot, "-0.01"},
        {16777216.0f, kDot, "16,777,216.00"},
        {1e17f, kDot, "99,999,998,430,674,944.00"},
        {FLT_MAX, kDot, "340,282,346,638,528,859,811,704,183,484,516,925,440.00"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(figure_text(row.total, row.settings), row.text) << row.total;
    }
}

// The exact binary value of the double decides, up to and beyond 2^52.
TEST(figure_text, rounds_the_exact_double) {
    struct Row {
        // Below 2^52 doubles still have steps of one half, so 4503599627370495.5 keeps its
        // fraction; from 2^52 on there is none, and the decimals are 00.
        double total;
        const char* text;
    } rows[] = {
        {1.005, "1.00"},           // 1.00499999999999989...
        {1.025, "1.02"},           // 1.02499999999999991...
        {10949.995, "10,950.00"},  // 10949.99500000000080...
        {0.125, "0.13"},
        {-0.375, "-0.38"},
        {131072.0 + 1.0 / 240, "131,072.00"},
        {4503599627370495.5, "4,503,599,627,370,495.50"},
        {0x1p52, "4,503,599,627,370,496.00"},
        {1e20, "100,000,000,000,000,000,000.00"},
        {DBL_TRUE_MIN, "0.00"},
        {-DBL_TRUE_MIN, "0.00"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(figure_text(row.total, kDot), row.text) << row.total;
    }
    NumberSettings ungrouped = kDot;
    ungrouped.group_separator.clear();
    // DBL_MAX has 309 digits before the separator; the separator and two decimals make the other
    // three.
    EXPECT_EQ(figure_text(DBL_MAX, ungrouped).size(), 309u + 3u);
    EXPECT_TRUE(figure_text(DBL_MAX, ungrouped).starts_with("17976931348623157"));
}

TEST(figure_text, follows_negative_forms_and_grouping) {
    // Starts from a copy of kDot, so the rows differ in nothing but the sign form and the
    // grouping.
    auto settings = [](int negative_form, std::vector<int> sizes, bool repeat) {
        NumberSettings s = kDot;
        // 0 puts the figure in parentheses, 1 and 2 put the minus in front without and with a
        // blank, 3 and 4 put it behind likewise. A figure that rounds to zero gets none of these.
        s.negative_form = negative_form;
        // Sizes count from the decimal separator to the left. For 12345678, {3, 2} takes 678, then
        // 45; with repeat_last the 2 goes on and gives "1,23,45,678", without it the rest stays
        // whole, "123,45,678". A size of 0 ends grouping even when repeat_last is set, and an
        // empty list means no groups.
        s.group_sizes = std::move(sizes);
        s.repeat_last = repeat;
        return s;
    };
    struct Row {
        float total;
        NumberSettings settings;
        const char* text;
    } rows[] = {
        {-1234.5f, settings(0, {3}, true), "(1,234.50)"},
        {-1234.5f, settings(1, {3}, true), "-1,234.50"},
        {-1234.5f, settings(2, {3}, true), "- 1,234.50"},
        {-1234.5f, settings(3, {3}, true), "1,234.50-"},
        {-1234.5f, settings(4, {3}, true), "1,234.50 -"},
        {-0.5f, settings(0, {3}, true), "(0.50)"},
        {-0.001f, settings(0, {3}, true), "0.00"},
        {-1.5f, settings(9, {3}, true), "-1.50"},  // an unknown form: the plain minus
        {12345678, settings(1, {3, 2}, true), "1,23,45,678.00"},
        {12345678, settings(1, {3, 2}, false), "123,45,678.00"},
        {12345678, settings(1, {3}, false), "12345,678.00"},
        {12345678, settings(1, {}, true), "12345678.00"},
        {12345678, settings(1, {4}, true), "1234,5678.00"},
        {12345678, settings(1, {0}, true), "12345678.00"},
        {12345678, settings(1, {3, 0}, true), "12345,678.00"},
        {123, settings(1, {3}, true), "123.00"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(figure_text(row.total, row.settings), row.text) << row.total;
    }
    NumberSettings no_separator = kDot;
    no_separator.group_separator.clear();
    EXPECT_EQ(figure_text(1234.5f, no_separator), "1234.50");
}

TEST(figure_text, reuses_the_callers_string) {
    // This overload must replace the old contents, not append to them, even when the string is
    // longer than the new figure.
    std::string out = "left over from before, long enough for the heap";
    figure_text(-1234.5f, kComma, out);
    EXPECT_EQ(out, "-1 234,50");
}

}  // namespace
}  // namespace dialmeter
