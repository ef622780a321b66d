// Date and time forms: written as pictures or strftime forms, or found from a formatter's
// texts, and the log's stamps read back with them.
#include <gtest/gtest.h>

#include <cstdio>

#include "history/date_form.h"

namespace dialmeter::history {
namespace {

// One row of the table: a log text, the two forms to read it with, and the fields expected back.
// The date, hour, minute and second are compared only when `read` is not 0, so the refusal rows
// leave them empty or zero.
struct StampCase {
    const char* name;
    const char* date_form;
    const char* time_form;
    const char* text;
    LocalDate date;
    int hour, minute, second;
    // Counted in bytes, not characters: "03.07.2007 г. 1:02:03" is 22, since г takes two bytes in
    // UTF-8.
    std::size_t read;  // bytes read, 0 when it must not read
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StampCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const StampCase& c, std::ostream* os) {
    *os << c.name;
}

// Empty because the cases need no set-up; it exists to tie TEST_P to the rows instantiated below.
class read_stamp_table : public ::testing::TestWithParam<StampCase> {};

TEST_P(read_stamp_table, reads_the_fields) {
    const StampCase& c = GetParam();
    // Both forms are parsed afresh and no year window is set on them, so the two-digit rows pin
    // the default one: 29 reads as 2029 and 30 as 1930.
    StampForm date = StampForm::parse(c.date_form);
    StampForm time = StampForm::parse(c.time_form);
    Stamp stamp;
    // The blank is the separator expected between date and time. A tail such as ": x" is left
    // unread and does not count: "03.07.2007 14:05:09: x" gives 10 + 1 + 8 = 19.
    std::optional<std::size_t> n = read_stamp(c.text, date, " ", time, stamp);
    // This tests for an empty optional, so a read of zero bytes would not pass as a refusal. The
    // return keeps the checks below from looking at a stamp that was never read.
    if (c.read == 0) {
        EXPECT_FALSE(n) << c.text;
        return;
    }
    // ASSERT rather than EXPECT, because the next line dereferences n.
    ASSERT_TRUE(n) << c.text;
    EXPECT_EQ(*n, c.read);
    EXPECT_EQ(stamp.date, c.date);
    EXPECT_EQ(stamp.hour, c.hour);
    EXPECT_EQ(stamp.minute, c.minute);
    EXPECT_EQ(stamp.second, c.second);
}

// The last argument names each test after its row, so a new row needs a name that is unique and
// made of letters, digits and underscores; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(
    forms, read_stamp_table,
    ::testing::Values(
        StampCase{"russian_picture",
                  "dd.MM.yyyy",
                  "H:mm:ss",
                  "03.07.2007 14:05:09: x",
                  {2007, 7, 3},
                  14,
                  5,
                  9,
                  19},
        StampCase{"russian_strftime",
                  "%d.%m.%Y",
                  "%T",
                  "03.07.2007 04:05:09: x",
                  {2007, 7, 3},
                  4,
                  5,
                  9,
                  19},
        StampCase{"unpadded_hour",
                  "dd.MM.yyyy",
                  "H:mm:ss",
                  "03.07.2007 4:05:09: x",
                  {2007, 7, 3},
                  4,
                  5,
                  9,
                  18},
        StampCase{"c_locale_two_digit_year",
                  "%m/%d/%y",
                  "%H:%M:%S",
                  "07/07/07 22:55:00: x",
                  {2007, 7, 7},
                  22,
                  55,
                  0,
                  17},
        StampCase{"year_29_is_2029",
                  "%m/%d/%y",
                  "%H:%M:%S",
                  "01/02/29 00:00:00",
                  {2029, 1, 2},
                  0,
                  0,
                  0,
                  17},
        StampCase{"year_30_is_1930",
                  "%m/%d/%y",
                  "%H:%M:%S",
                  "01/02/30 00:00:00",
                  {1930, 1, 2},
                  0,
                  0,
                  0,
                  17},
        StampCase{"us_twelve_hour_pm",
                  "M/d/yyyy",
                  "h:mm:ss tt",
                  "7/3/2007 2:05:09 PM: x",
                  {2007, 7, 3},
                  14,
                  5,
                  9,
                  19},
        StampCase{"twelve_midnight_am",
                  "M/d/yyyy",
                  "h:mm:ss tt",
                  "7/3/2007 12:00:01 AM",
                  {2007, 7, 3},
                  0,
                  0,
                  1,
                  20},
        StampCase{"twelve_noon_pm",
                  "%m/%d/%Y",
                  "%r",
                  "07/03/2007 12:00:01 PM",
                  {2007, 7, 3},
                  12,
                  0,
                  1,
                  22},
        StampCase{
            "iso", "yyyy-MM-dd", "HH:mm:ss", "2007-07-03 14:05:09", {2007, 7, 3}, 14, 5, 9, 19},
        StampCase{"quoted_literal",
                  "dd.MM.yyyy' г.'",
                  "H:mm:ss",
                  "03.07.2007 г. 1:02:03",
                  {2007, 7, 3},
                  1,
                  2,
                  3,
                  22},
        StampCase{"february_30_is_no_date",
                  "dd.MM.yyyy",
                  "H:mm:ss",
                  "30.02.2007 14:05:09",
                  {},
                  0,
                  0,
                  0,
                  0},
        StampCase{
            "hour_24_is_no_time", "dd.MM.yyyy", "H:mm:ss", "03.07.2007 24:00:00", {}, 0, 0, 0, 0},
        StampCase{"other_order", "dd.MM.yyyy", "H:mm:ss", "2007-07-03 14:05:09", {}, 0, 0, 0, 0},
        StampCase{"torn_in_the_time", "dd.MM.yyyy", "H:mm:ss", "03.07.2007 14:0", {}, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Names of days, months or eras and an unclosed quote are refused when the form is parsed, before
// any log line is read with it.
TEST(stamp_form, refuses_names_it_cannot_read_back) {
    for (const char* form : {"dddd, d MMMM yyyy", "%A %d", "%b %d %Y", "gg yyyy", "'open"}) {
        EXPECT_THROW(StampForm::parse(form), FormError) << form;
    }
    // Separators alone hold no field to read, so this is an error too and not an empty form.
    EXPECT_THROW(StampForm::parse("-- :: --"), FormError);
}

// picture() gives one notation whichever way the form was written, so strftime input comes back as
// a picture; the "-" flag turns dd into d.
TEST(stamp_form, pictures_of_both_ways_agree) {
    EXPECT_EQ(StampForm::parse("%d.%m.%Y").picture(), "dd.MM.yyyy");
    EXPECT_EQ(StampForm::parse("%r").picture(), "hh:mm:ss tt");
    EXPECT_EQ(StampForm::parse("%-d.%-m.%Y").picture(), "d.M.yyyy");
}

// Formatters as platforms give them.
std::string russian_date(const LocalDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
    return text;
}
std::string us_date(const LocalDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d/%04d", d.month, d.day, d.year);
    return text;
}
// The remainder drops the century, 2007 becoming "07", so a form found from this text can have
// only a two-digit year.
std::string c_date(const LocalDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
    return text;
}
std::string russian_time(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}
std::string us_time(const LocalTime& t) {
    char text[32];
    // Hours 0 and 12 both leave remainder 0 and are written as 12: 0 gives "12 AM", 12 gives "12
    // PM" and 13 gives "1 PM".
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", t.hour % 12 == 0 ? 12 : t.hour % 12,
                  t.minute, t.second, t.hour < 12 ? "AM" : "PM");
    return text;
}
// The half-day mark comes first here and is not ASCII, unlike in us_time.
std::string korean_time(const LocalTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %d:%02d:%02d", t.hour < 12 ? "오전" : "오후",
                  t.hour % 12 == 0 ? 12 : t.hour % 12, t.minute, t.second);
    return text;
}

// The finder is handed just the functions, so order, padding, separators and half-day marks have
// to come from the texts they return.
TEST(stamp_form, found_from_the_formatters_texts) {
    EXPECT_EQ(StampForm::of_dates(russian_date).picture(), "dd.MM.yyyy");
    EXPECT_EQ(StampForm::of_dates(us_date).picture(), "M/d/yyyy");
    EXPECT_EQ(StampForm::of_dates(c_date).picture(), "MM/dd/yy");
    EXPECT_EQ(StampForm::of_times(russian_time).picture(), "H:mm:ss");
    EXPECT_EQ(StampForm::of_times(us_time).picture(), "h:mm:ss tt");
    StampForm korean = StampForm::of_times(korean_time);
    EXPECT_EQ(korean.picture(), "tt h:mm:ss");
    // The mark is kept as the formatter wrote it, not replaced by "PM".
    EXPECT_EQ(korean.pm, "오후");
    // This formatter writes the month as a word and gives no year; the finder has to throw rather
    // than return a form that could not be read back.
    EXPECT_THROW(StampForm::of_dates([](const LocalDate& d) {
                     return std::string(d.month == 11 ? "Nov " : "Jan ") + std::to_string(d.day);
                 }),
                 FormError);
}

// A round trip: the forms are found from the same formatters that then write the text, over the 24
// hours of the day.
TEST(stamp_form, every_moment_of_a_found_form_reads_back) {
    StampForm date = StampForm::of_dates(us_date);
    StampForm time = StampForm::of_times(us_time);
    for (int hour = 0; hour < 24; ++hour) {
        // Month and day move with the hour and stay valid: hour 0 gives 1 January, hour 12 gives
        // 13 January and hour 23 gives 24 December.
        LocalDate d{2009, hour % 12 + 1, hour + 1};
        // Hour 12 writes "1/13/2009 12:59:58 PM" and must come back as 12, while hour 0 writes 12
        // with AM and must come back as 0.
        std::string text = us_date(d) + " " + us_time({hour, 59, 58, 0});
        Stamp stamp;
        ASSERT_TRUE(read_stamp(text, date, " ", time, stamp)) << text;
        EXPECT_EQ(stamp.date, d);
        EXPECT_EQ(stamp.hour, hour) << text;
    }
}

}  // namespace
}  // namespace dialmeter::history
