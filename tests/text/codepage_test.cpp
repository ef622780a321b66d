#include "text/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace dialmeter {
namespace {

TEST(cp1251, russian_messages_have_their_windows_bytes) {
    Cp1251 cp;
    EXPECT_EQ(cp.to_ansi("Завершение работы"),
              "\xC7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE8\xE5\x20\xF0\xE0\xE1\xEE\xF2\xFB");
    EXPECT_EQ(cp.to_ansi("Нет ключа"), "\xCD\xE5\xF2\x20\xEA\xEB\xFE\xF7\xE0");
    EXPECT_EQ(cp.to_ansi("Ёё№"), "\xA8\xB8\xB9");
}

TEST(cp1251, every_byte_survives_a_round_trip) {
    Cp1251 cp;
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(cp.to_ansi(cp.from_ansi(all)), all);
}

// The table agrees with the system's own Windows-1251 converter for every assigned byte.
TEST(cp1251, agrees_with_iconv) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    Cp1251 cp;
    for (int b = 0x80; b < 256; ++b) {
        if (b == 0x98) {
            continue;
        }
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* pin = in;
        char* pout = out;
        std::size_t nin = 1, nout = sizeof out;
        ASSERT_NE(iconv(cd, &pin, &nin, &pout, &nout), static_cast<std::size_t>(-1)) << b;
        EXPECT_EQ(cp.from_ansi(std::string(1, static_cast<char>(b))), std::string(out, pout))
            << "byte " << b;
    }
    iconv_close(cd);
}

TEST(cp1251, what_it_cannot_hold_becomes_a_question_mark) {
    Cp1251 cp;
    struct Case {
        std::string utf8, ansi;
    } cases[] = {
        {"a\u202Fb", "a?b"},        // narrow no-break space
        {"\xE4\xB8\xAD", "?"},      // a CJK character
        {"\xF0\x9F\x98\x80", "?"},  // beyond the BMP
        {"\xFF\xFEx", "??x"},       // invalid bytes, one mark each
        {"\xC3", "?"},              // cut short
        {"\xC0\xAF", "??"},         // overlong "/"
        {"\xED\xA0\x80", "???"},    // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp.to_ansi(c.utf8), c.ansi) << c.utf8;
    }
}

}  // namespace
}  // namespace dialmeter
