#include "text/mo_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dialmeter {
namespace {

std::vector<unsigned char> bytes_of(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string found(const char* text) {
    return text != nullptr ? text : "(none)";
}

// The same catalogue as msgfmt writes it on a little-endian machine and on a big-endian one.
class MoFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MoFixture, finds_texts_contexts_and_plural_forms) {
    const std::vector<unsigned char> bytes = bytes_of(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam();
    const std::optional<MoCatalogue> catalogue = MoCatalogue::read(bytes);
    ASSERT_TRUE(catalogue);

    EXPECT_EQ(found(catalogue->find("Mon")), "Пн");
    EXPECT_EQ(found(catalogue->find("May")), "Май");
    EXPECT_EQ(found(catalogue->find("month", "May")), "мая");
    EXPECT_EQ(found(catalogue->find("two\nlines\n")), "две\nстроки\n");
    // msgfmt leaves an untranslated entry out, and nothing else is there.
    EXPECT_EQ(catalogue->find("left untranslated"), nullptr);
    EXPECT_EQ(catalogue->find("Tue"), nullptr);
    EXPECT_EQ(catalogue->find("Mo"), nullptr);
    EXPECT_EQ(catalogue->find("month", "Mon"), nullptr);
    EXPECT_NE(catalogue->header().find("Language: ru"), std::string_view::npos);

    const struct {
        unsigned long n;
        const char* form;
    } plurals[] = {{0, "%s ошибок"},  {1, "%s ошибка"},   {2, "%s ошибки"},   {4, "%s ошибки"},
                   {5, "%s ошибок"},  {11, "%s ошибок"},  {12, "%s ошибок"},  {21, "%s ошибка"},
                   {22, "%s ошибки"}, {111, "%s ошибок"}, {1001, "%s ошибка"}};
    for (const auto& row : plurals) {
        EXPECT_EQ(found(catalogue->find_plural("%s error", row.n)), row.form) << row.n;
    }
    // The plural entry is found by its singular alone.
    EXPECT_EQ(found(catalogue->find("%s error")), "%s ошибка");
    EXPECT_EQ(catalogue->find_plural("%s errors", 2), nullptr);
}

// A cut or damaged file is refused, never read past its end: every length a prefix of the
// file, and the file with each table's offsets pointing out of it.
TEST_P(MoFixture, refuses_what_is_cut_or_points_out_of_the_bytes) {
    const std::vector<unsigned char> bytes = bytes_of(GetParam());
    ASSERT_GT(bytes.size(), 28u);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + size);
        EXPECT_FALSE(MoCatalogue::read(cut)) << size;
    }
    const bool big = bytes[0] == 0x95;
    for (std::size_t field : {8u, 12u, 16u}) {
        std::vector<unsigned char> damaged = bytes;
        damaged[field + (big ? 0 : 3)] = 0x7F;
        EXPECT_FALSE(MoCatalogue::read(damaged)) << field;
    }
    std::vector<unsigned char> not_mo = bytes;
    not_mo[0] ^= 0xFF;
    EXPECT_FALSE(MoCatalogue::read(not_mo));
}

INSTANTIATE_TEST_SUITE_P(byte_orders, MoFixture,
                         ::testing::Values(DIALMETER_FIXTURE_LITTLE, DIALMETER_FIXTURE_BIG),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? "little_endian" : "big_endian";
                         });

}  // namespace
}  // namespace dialmeter
