// The index of a file's names read once, which dialmeter-ini check and tariff answer from: the
// same answers as a walk of the file for every key, whatever it keeps.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_text.h"

namespace dialmeter {
namespace {

using profile::detail::FoldedNames;
using profile::detail::IndexedNames;
using profile::detail::ProfileIndex;

// Enough names to grow the table many times, told apart by letter case as the reader folds it
// (ASCII and the Cyrillic of Windows-1251) and by tag.
TEST(FoldedNames, keeps_the_first_of_each_name_under_each_tag) {
    std::vector<std::string> names;
    for (int n = 0; n < 20000; ++n) {
        names.push_back("Key" + std::to_string(n) + (n % 3 == 0 ? "\xC0\xE1" : ""));
    }
    names.push_back("");
    FoldedNames table;
    for (std::size_t n = 0; n < names.size(); ++n) {
        for (std::uint32_t tag : {0u, 7u}) {
            const auto [value, added] = table.add(names[n], tag, static_cast<std::uint32_t>(n));
            EXPECT_TRUE(added) << names[n];
            EXPECT_EQ(value, n);
        }
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
        std::string other_case = names[n];
        for (char& c : other_case) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c == '\xE1' ? '\xC1' : c;
        }
        const auto [value, added] = table.add(other_case, 7, 999999);
        EXPECT_FALSE(added) << other_case;
        EXPECT_EQ(value, n);
        ASSERT_TRUE(table.find(other_case, 0)) << other_case;
        EXPECT_EQ(table.find(other_case, 0)->value, n);
        EXPECT_EQ(table.find(other_case, 0)->name, names[n]);
    }
    EXPECT_FALSE(table.find("Key1", 3));
    EXPECT_FALSE(table.find("Key20000", 0));
    EXPECT_EQ(table.size(), names.size() * 2);
}

bool only_rates_section(std::string_view section) {
    return profile::detail::names_equal(section, "Rates");
}
bool only_short_keys(std::string_view, std::string_view key) {
    return key.size() <= 2;
}

// Every key asked of a file with repeated sections and keys in other letter cases, entries
// before the first section, quotes and blanks: the index gives what a walk gives, with all
// entries kept and with only some (the rest found by the walk).
TEST(ProfileIndex, answers_as_the_walk_of_the_file) {
    std::string content = "k=before\r\n[Rates]\r\n";
    for (int n = 0; n < 300; ++n) {
        content += "k" + std::to_string(n % 120) + " = \"" + std::to_string(n) + "\" \r\n";
        if (n % 50 == 49) {
            content += n % 100 == 49 ? "[RATES]\n" : "[other" + std::to_string(n) + "]\r";
        }
    }
    content += "[Other49]\nk1=late\n[]\n=empty\nK2=x";
    std::vector<std::string> sections = {"Rates",    "rates", " RATES ", "other49",
                                         "other149", "",      "none"};
    std::vector<std::string> keys = {"k", "K1", " k2 ", "k119", "k120", "", "none"};
    for (int n = 0; n < 120; n += 7) {
        keys.push_back("K" + std::to_string(n));
    }
    const ProfileIndex all(content);
    const ProfileIndex some(content, IndexedNames{only_rates_section, only_short_keys});
    for (const std::string& section : sections) {
        for (const std::string& key : keys) {
            SCOPED_TRACE("[" + section + "] " + key);
            const std::optional<std::string_view> walked =
                profile::detail::find_raw(content, section, key);
            EXPECT_EQ(all.find(section, key), walked);
            EXPECT_EQ(some.find(section, key), walked);
        }
    }
    EXPECT_EQ(all.find("rates", "k1").value_or("-"), "\"1\"");
    EXPECT_EQ(all.find("other49", "k1").value_or("-"), "late");
}

}  // namespace
}  // namespace dialmeter
