// The log's forms found from its lines: the user's when they read it, else the common form
// that reads most lines running forward; a day-first or month-first doubt settled by which
// reading runs forward in small steps, or said; two-digit years in their window.
#include <gtest/gtest.h>

#include <sstream>

#include "history/date_detect.h"
#include "history/log.h"

namespace dialmeter::history {
namespace {

const Cp1251 kCp1251;

// One run's lines with the dates and times as given, each line "DATE TIME: message".
std::string log_of(std::initializer_list<std::pair<const char*, const char*>> stamps,
                   const char* end = "\r\n") {
    const char* messages[] = {"Запуск приложения", "Обнаружена связь с сетью",
                              "Связь с сетью потерена", "Завершение работы"};
    std::string bytes;
    std::size_t i = 0;
    for (const auto& [date, time] : stamps) {
        bytes += kCp1251.to_ansi(std::string(date) + " " + time + ": " + messages[i++ % 4]) + end;
    }
    return bytes;
}

DetectedForms detect(const std::string& bytes, const char* user_date = "MM/dd/yy",
                     const char* user_time = "HH:mm:ss", YearHints hints = {2026, {}}) {
    std::istringstream in(bytes);
    DetectedForms forms = detect_forms(in, bytes.size(), kCp1251, StampForm::parse(user_date),
                                       StampForm::parse(user_time), hints);
    // The stream is at its start again, for the reading proper.
    EXPECT_EQ(in.tellg(), 0);
    return forms;
}

TEST(date_detect, each_locales_form_is_found_and_said) {
    struct Row {
        const char* locale;
        std::string log;
        const char* said;
        bool users;
    };
    const Row rows[] = {
        {"ru_RU, de_DE",
         log_of({{"07.12.2026", "9:05:01"}, {"07.12.2026", "23:59:59"}, {"13.12.2026", "0:00:00"}}),
         "dates read as dd.MM.yyyy, times as H:mm:ss", false},
        {"uk_UA", log_of({{"07.12.26", "09:05:01"}, {"21.12.26", "10:00:00"}}),
         "dates read as dd.MM.yy, times as H:mm:ss", false},
        {"en_GB, fr_FR", log_of({{"25/12/2026", "09:05:01"}, {"26/12/2026", "10:00:00"}}),
         "dates read as dd/MM/yyyy, times as H:mm:ss", false},
        {"en_GB's %x", log_of({{"25/12/26", "09:05:01"}, {"26/12/26", "10:00:00"}}),
         "dates read as dd/MM/yy, times as H:mm:ss", false},
        {"en_US", log_of({{"12/25/2026", "9:05:01 PM"}, {"12/26/2026", "12:00:00 AM"}}),
         "dates read as M/d/yyyy, times as h:mm:ss tt", false},
        {"C, the user's own", log_of({{"12/25/26", "09:05:01"}, {"12/26/26", "10:00:00"}}),
         "dates read as MM/dd/yy, times as HH:mm:ss", true},
        {"ISO", log_of({{"2026-12-25", "09:05:01"}}), "dates read as yyyy-MM-dd, times as H:mm:ss",
         false},
    };
    for (const Row& row : rows) {
        const DetectedForms forms = detect(row.log);
        EXPECT_EQ(forms.said(), row.said) << row.locale;
        EXPECT_EQ(forms.users, row.users) << row.locale;
        EXPECT_FALSE(forms.doubt) << row.locale;
        EXPECT_EQ(forms.read, forms.sampled) << row.locale;
        // The forms found read every line.
        const LogRead read = read_log(row.log, kCp1251, forms.date, forms.time);
        EXPECT_EQ(read.skipped, 0u) << row.locale;
    }
}

// Day first or month first: settled by the reading that runs forward, then by the one whose
// lines lie closer together; said when nothing settles it.
TEST(date_detect, day_or_month_first) {
    // 05/12 then 13/12: only day first reads both.
    DetectedForms d = detect(log_of({{"05/12/2026", "10:00:00"}, {"13/12/2026", "10:00:00"}}));
    EXPECT_EQ(d.date_picture, "dd/MM/yyyy");
    EXPECT_FALSE(d.doubt);
    // 07/12 then 08/12 run forward both ways, 7 to 8 December day first and 12 July to
    // 12 August month first: the closer reading wins.
    d = detect(log_of({{"07/12/2026", "10:00:00"}, {"08/12/2026", "10:00:00"}}));
    EXPECT_EQ(d.date_picture, "dd/MM/yyyy") << d.said();
    EXPECT_FALSE(d.doubt);
    // 12/07 then 11/08 read month first runs back; day first runs forward.
    d = detect(log_of({{"12/07/2026", "10:00:00"}, {"11/08/2026", "10:00:00"}}));
    EXPECT_EQ(d.date_picture, "dd/MM/yyyy") << d.said();
    // One day only: nothing tells. In the user's own form the meter wrote it: taken without a
    // doubt. In another locale's, said, and the first reading taken.
    const std::string one_day = log_of({{"07.08.2026", "10:00:00"}, {"07.08.2026", "11:00:00"}});
    d = detect(one_day, "dd.MM.yyyy", "H:mm:ss");
    EXPECT_TRUE(d.users);
    EXPECT_FALSE(d.doubt) << d.said();
    EXPECT_EQ(d.date_picture, "dd.MM.yyyy");
    d = detect(one_day, "MM.dd.yyyy", "H:mm:ss");
    EXPECT_TRUE(d.users);
    EXPECT_FALSE(d.doubt) << d.said();
    EXPECT_EQ(d.date_picture, "MM.dd.yyyy");
    d = detect(one_day);
    EXPECT_FALSE(d.users);
    EXPECT_TRUE(d.doubt);
    EXPECT_EQ(d.said(),
              "dates read as dd.MM.yyyy, times as H:mm:ss; nothing in the log tells day from "
              "month (MM.dd.yyyy reads it as well): give --date-form to choose");
}

TEST(date_detect, two_digit_years_in_their_window) {
    // The 100 years ending 20 years after 2026: 1947 to 2046.
    EXPECT_EQ(default_year2_start(2026), 1947);
    const std::string bytes = log_of({{"31.12.99", "23:00:00"}, {"01.01.00", "0:10:00"}});
    const DetectedForms forms = detect(bytes, "MM/dd/yy", "HH:mm:ss", {2026, {}});
    EXPECT_EQ(forms.year2_start, 1947);
    EXPECT_EQ(forms.year2_from, Year2From::today);
    const LogRead read = read_log(bytes, kCp1251, forms.date, forms.time);
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[0].time, local_seconds({1999, 12, 31}, 23, 0, 0));
    EXPECT_EQ(read.events[1].time, local_seconds({2000, 1, 1}, 0, 10, 0));
    StampForm yy = StampForm::parse("dd.MM.yy");
    yy.year2_start = default_year2_start(2026);
    const LogRead thirties =
        read_log(log_of({{"01.02.35", "10:00:00"}}), kCp1251, yy, StampForm::parse("H:mm:ss"));
    ASSERT_EQ(thirties.events.size(), 1u);
    EXPECT_EQ(thirties.events[0].time, local_seconds({2035, 2, 1}, 10, 0, 0));
}

// The window of two-digit years is placed by the log's four-digit dates, in any form read;
// else by the year the file last changed, the latest the log can hold; else by today.
TEST(date_detect, two_digit_years_take_their_window_from_the_log) {
    struct Row {
        const char* what;
        std::string log;
        YearHints hints;
        Year2From from;
        std::vector<int> years;  // of the two-digit lines, as read
    };
    const Row rows[] = {
        {"dd.MM.yy of 2031 beside dd.MM.yyyy, today 2000",
         log_of({{"30.12.2031", "10:00:00"},
                 {"31.12.31", "11:00:00"},
                 {"01.01.32", "12:00:00"},
                 {"02.01.32", "12:00:00"},
                 {"02.01.2032", "13:00:00"}}),
         {2000, {}},
         Year2From::log_dates,
         {2031, 2032, 2032}},
        {"29, 30 and 99, nothing else, today 2026",
         log_of({{"31.12.99", "10:00:00"}, {"01.01.29", "10:00:00"}, {"01.01.30", "10:00:00"}}),
         {2026, {}},
         Year2From::today,
         {1999, 2029, 2030}},
        {"70, today 2026",
         log_of({{"01.06.70", "10:00:00"}, {"02.06.70", "10:00:00"}}),
         {2026, {}},
         Year2From::today,
         {1970, 1970}},
        {"70, the file changed in 2071",
         log_of({{"01.06.70", "10:00:00"}, {"02.06.70", "10:00:00"}}),
         {2026, 2071},
         Year2From::file_changed,
         {2070, 2070}},
        {"29 and 30, the file changed in 2029",
         log_of({{"01.01.29", "10:00:00"}, {"01.01.30", "10:00:00"}}),
         {2026, 2029},
         Year2From::file_changed,
         {2029, 1930}},
        {"70 beside ISO dates of 2070, today 2026",
         log_of({{"2070-06-01", "10:00:00"}, {"02.06.70", "10:00:00"}, {"03.06.70", "10:00:00"}}),
         {2026, {}},
         Year2From::log_dates,
         {2070, 2070}},
        {"69 beside dates of 1969 before the file's change in 2071",
         log_of({{"1969-06-01", "10:00:00"}, {"02.06.69", "10:00:00"}, {"03.06.69", "10:00:00"}}),
         {2026, 2071},
         Year2From::log_dates,
         {1969, 1969}},
    };
    for (const Row& row : rows) {
        const DetectedForms forms = detect(row.log, "MM/dd/yy", "HH:mm:ss", row.hints);
        EXPECT_EQ(forms.year2_from, row.from) << row.what;
        EXPECT_EQ(forms.date_picture, "dd.MM.yy") << row.what;
        EXPECT_EQ(forms.date.year2_start, forms.year2_start) << row.what;
        const LogRead read = read_log(row.log, kCp1251, forms.date, forms.time);
        std::vector<int> years;
        for (const LogEvent& e : read.events) {
            years.push_back(civil_from_days(e.time / 86'400).year);
        }
        EXPECT_EQ(years, row.years) << row.what;
    }
}

// CR-only, LF-only and CR LF ends read alike, also when a CR LF falls between two feeds.
TEST(date_detect, every_line_end) {
    const std::initializer_list<std::pair<const char*, const char*>> stamps = {
        {"07.12.2026", "9:05:01"}, {"07.12.2026", "10:00:00"}, {"08.12.2026", "11:00:00"}};
    for (const char* end : {"\r\n", "\n", "\r"}) {
        const std::string bytes = log_of(stamps, end);
        const DetectedForms forms = detect(bytes);
        EXPECT_EQ(forms.sampled, 3u) << static_cast<int>(end[0]);
        EXPECT_EQ(forms.date_picture, "dd.MM.yyyy");
        for (std::size_t split = 0; split <= bytes.size(); ++split) {
            LogRead read;
            LogLines lines(kCp1251, forms.date, forms.time,
                           [&](LogEvent&& e) { read.events.push_back(std::move(e)); });
            lines.feed(std::string_view(bytes).substr(0, split));
            lines.feed(std::string_view(bytes).substr(split));
            lines.finish();
            EXPECT_EQ(lines.counts().lines, 3u) << split;
            EXPECT_EQ(lines.counts().skipped, 0u) << split;
            EXPECT_EQ(read.events.size(), 3u) << split;
        }
    }
}

// Lines that look dated but are read by no form are counted, so that a report can say that
// it read most of the log as nothing.
TEST(date_detect, dated_lines_that_no_form_reads_are_counted) {
    const std::string bytes = log_of({{"07.12.2026", "9:05:01"}, {"07.12.2026", "10:00:00"}}) +
                              "hello\r\n2026 Dec 7 10:00: garbled\r\n";
    const LogRead read =
        read_log(bytes, kCp1251, StampForm::parse("MM/dd/yy"), StampForm::parse("HH:mm:ss"));
    EXPECT_EQ(read.skipped, 4u);
    EXPECT_EQ(read.dated_skipped, 3u);
}

}  // namespace
}  // namespace dialmeter::history
