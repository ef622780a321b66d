// The cursor every walk over a settings file's lines shares: each line in order with its number
// and kind, each section of a name in turn (duplicates too), and where a section ends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_text.h"

namespace dialmeter {
namespace {

using profile::detail::LineKind;
using profile::detail::ProfileLine;
using profile::detail::SectionCursor;

// A byte-order mark, every line end, a duplicate section in another case, lines before the
// first section, a section line with text after its ']', a last line without a line end.
constexpr std::string_view kContent =
    "\xEF\xBB\xBF; head\r\nx=0\r\n[A]\r\nk = \"1\" \r\n\r\n[a]\nk=2\n  junk  \r[B]=x\nk=3";

struct Seen {
    LineKind kind;
    std::size_t number;
    std::string_view name;
    std::string_view value;
    std::string_view text;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* out) {
    *out << "line " << s.number << " kind " << static_cast<int>(s.kind) << " name '" << s.name
         << "' value '" << s.value << "' text '" << s.text << "'";
}

Seen seen(const ProfileLine& line) {
    return {line.kind, line.number, line.name, line.value,
            kContent.substr(line.begin, line.end - line.begin)};
}

TEST(SectionCursor, every_line_with_its_number_and_kind) {
    SectionCursor cursor(kContent);
    EXPECT_EQ(cursor.start(), 3u);
    std::vector<Seen> lines;
    ProfileLine line;
    while (cursor.next_line(line)) {
        lines.push_back(seen(line));
    }
    const std::vector<Seen> expected = {
        {LineKind::comment, 1, "", "", "; head"}, {LineKind::entry, 2, "x", "0", "x=0"},
        {LineKind::section, 3, "A", "", "[A]"},   {LineKind::entry, 4, "k", "\"1\"", "k = \"1\" "},
        {LineKind::blank, 5, "", "", ""},         {LineKind::section, 6, "a", "", "[a]"},
        {LineKind::entry, 7, "k", "2", "k=2"},    {LineKind::other, 8, "", "", "  junk  "},
        {LineKind::section, 9, "B", "", "[B]=x"}, {LineKind::entry, 10, "k", "3", "k=3"},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(cursor.position(), kContent.size());
}

TEST(SectionCursor, each_section_of_a_name_and_where_it_ends) {
    SectionCursor cursor(kContent);
    ProfileLine line;
    ASSERT_TRUE(cursor.find_section("a", line));
    EXPECT_EQ(line.number, 3u);
    std::vector<std::size_t> numbers;
    while (cursor.next_in_section(line)) {
        numbers.push_back(line.number);
    }
    EXPECT_EQ(numbers, (std::vector<std::size_t>{4, 5}));
    EXPECT_EQ(cursor.position(), kContent.find("[a]"));
    EXPECT_FALSE(cursor.next_in_section(line));  // stays at the section line

    ASSERT_TRUE(cursor.find_section("A", line));  // the duplicate
    EXPECT_EQ(line.number, 6u);
    ASSERT_TRUE(cursor.next_in_section(line));
    EXPECT_EQ(seen(line), (Seen{LineKind::entry, 7, "k", "2", "k=2"}));

    ASSERT_TRUE(cursor.next_section(line));  // past the rest of [a]
    EXPECT_EQ(seen(line), (Seen{LineKind::section, 9, "B", "", "[B]=x"}));
    ASSERT_TRUE(cursor.next_in_section(line));
    EXPECT_EQ(line.number, 10u);
    EXPECT_EQ(line.next, kContent.size());
    EXPECT_FALSE(cursor.next_in_section(line));
    EXPECT_EQ(cursor.position(), kContent.size());
    EXPECT_FALSE(cursor.find_section("A", line));
}

TEST(SectionCursor, utf16_content_has_no_lines) {
    for (const std::string_view content :
         {std::string_view("\xFF\xFE[\0A\0]\0", 8), std::string_view("\xFE\xFF\0[\0A\0]", 8)}) {
        SectionCursor cursor(content);
        ProfileLine line;
        EXPECT_FALSE(cursor.next_line(line));
        EXPECT_FALSE(cursor.next_section(line));
    }
}

}  // namespace
}  // namespace dialmeter
