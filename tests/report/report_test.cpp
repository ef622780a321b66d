// The renderings: money in the user's number settings, RFC 4180 CSV, JSON with numbers as
// numbers and ISO 8601 times, a page that needs nothing from outside.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "report/report.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace dialmeter::report {
namespace {

TEST(report_text, money_in_the_users_number_settings) {
    NumberSettings russian{",", "\u00a0", {3}, true, 1};
    NumberSettings indian{".", ",", {3, 2}, true, 1};
    struct Case {
        std::int64_t cents;
        const NumberSettings& settings;
        const char* text;
    } cases[] = {
        {0, NumberSettings::invariant(), "0.00"},
        {5, NumberSettings::invariant(), "0.05"},
        {-50, NumberSettings::invariant(), "-0.50"},
        {123456789, NumberSettings{}, "1,234,567.89"},
        {123456789, russian, "1\u00a0234\u00a0567,89"},
        {123456789, indian, "12,34,567.89"},
        {99999, NumberSettings{}, "999.99"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(money_text(c.cents, c.settings), c.text);
    }
    EXPECT_EQ(duration_text(0), "0:00:00");
    EXPECT_EQ(duration_text(90061), "25:01:01");
    EXPECT_EQ(time_text(history::local_seconds({2007, 7, 3}, 14, 5, 9), 'T'),
              "2007-07-03T14:05:09");
}

// A summary with a session, a day, a month and a reset whose figure needs quoting in CSV.
history::Summary sample() {
    history::Summary s;
    s.lines = 6;
    s.log_first = history::local_seconds({2007, 7, 3}, 14, 0, 0);
    s.log_last = history::local_seconds({2007, 7, 3}, 16, 0, 0);
    s.from = s.log_first;
    s.to = s.log_last;
    s.empty = false;
    history::Session x;
    x.start = s.log_first;
    x.end = s.log_first + 3601;
    x.how = history::SessionEnd::unlogged;
    x.cents = 3001;
    s.sessions.push_back(x);
    s.days.push_back({{2007, 7, 3}, {3601, 3001, 1, {}}});
    s.all_days = s.days;
    history::MonthRow m;
    m.year = 2007;
    m.month = 7;
    m.totals = {3601, 3001, 1, {}};
    m.projected_cents = 31031;
    m.days_so_far = 3;
    m.days_in_month = 31;
    s.months.push_back(m);
    s.totals = m.totals;
    s.resets.push_back({s.log_first + 60, "30,5", 0, 0, 3, s.log_first, 2, 50});
    s.slots[1 * 24 + 14] = {3600, 3000};
    s.runs = 1;
    s.unlogged_ends = 1;
    return s;
}

TEST(report_csv, rfc_4180) {
    history::Summary s = sample();
    std::ostringstream sessions, resets, months;
    write_csv(sessions, s, CsvTable::sessions);
    write_csv(resets, s, CsvTable::resets);
    write_csv(months, s, CsvTable::months);
    EXPECT_EQ(sessions.str(),
              "start,end,seconds,cost,ended\r\n"
              "2007-07-03 14:00:00,2007-07-03 15:00:01,3601,30.01,unlogged\r\n");
    EXPECT_EQ(resets.str(),
              "time,figure,cost_since_previous\r\n2007-07-03 14:01:00,\"30,5\",0.50\r\n");
    EXPECT_EQ(months.str(),
              "month,seconds,sessions,cost,projected\r\n"
              "2007-07,3601,1,30.01,310.31\r\n");
}

// A cell a spreadsheet would take for a formula starts with an apostrophe; numbers stay
// numbers; control bytes show as \xNN.
TEST(report_csv, cells_a_spreadsheet_would_run) {
    struct Case {
        const char* figure;
        const char* cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\";\"y\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"@SUM(1+1)", "'@SUM(1+1)"},
        {"-2+3", "'-2+3"},
        {"\tx", "'\tx"},
        {"\rx", "'\\x0Dx"},
        {"-30.5", "-30.5"},
        {"-30,5", "\"-30,5\""},
        {"+1E+07", "+1E+07"},
        {"12\x1b[2J\x7f", "12\\x1B[2J\\x7F"},
    };
    for (const Case& c : cases) {
        history::Summary s;
        s.resets.push_back({0, c.figure, 0, 0, 1, std::nullopt, 0, 0});
        std::ostringstream out;
        write_csv(out, s, CsvTable::resets);
        EXPECT_EQ(out.str(),
                  std::string("time,figure,cost_since_previous\r\n1970-01-01 00:00:00,") + c.cell +
                      ",0.00\r\n")
            << c.figure;
    }
}

TEST(report_text, the_negative_form_and_escapes_of_the_shared_helpers) {
    NumberSettings brackets{".", ",", {3}, true, 0};
    NumberSettings trailing{",", " ", {3}, true, 4};
    EXPECT_EQ(money_text(-123456, brackets), "(1,234.56)");
    EXPECT_EQ(money_text(-5, trailing), "0,05 -");
    EXPECT_EQ(money_text(123456, trailing), "1 234,56");
    EXPECT_EQ(shown("a\x1b[0m\tb\x7f"), "a\\x1B[0m\tb\\x7F");
    EXPECT_EQ(json_string("\xff\xc3\xa9\x1b\"\\"), "\"\xef\xbf\xbd\xc3\xa9\\u001b\\\"\\\\\"");
    EXPECT_EQ(html_text("<\x1b>"), "&lt;\xe2\x90\x9b&gt;");
    EXPECT_EQ(utf8::count("\xd0\x96x\xe2\x82\xac"), 3u);
    EXPECT_EQ(utf8::valid("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // a surrogate
}

TEST(report_json, numbers_as_numbers_and_iso_times) {
    history::Summary s = sample();
    std::ostringstream out;
    Tables all{true, true, true, true, 0};
    history::ReplayResult replay;
    replay.resets.push_back({s.log_first + 60, "30,5", 30.5f, 30.5f, true, true, true,
                             history::Decided::nothing, 3050});
    replay.final_total = 1.0000001f;
    write_json(out, s, all, {"LogFile.log", "Data.ini"}, &replay);
    nlohmann::json j = nlohmann::json::parse(out.str());
    EXPECT_EQ(j.at("sessions").at(0).at("start"), "2007-07-03T14:00:00");
    EXPECT_TRUE(j.at("sessions").at(0).at("cost").is_number());
    EXPECT_DOUBLE_EQ(j.at("sessions").at(0).at("cost").get<double>(), 30.01);
    EXPECT_EQ(j.at("months").at(0).at("projected").dump(), "310.31");
    EXPECT_EQ(j.at("days").at(0).at("seconds"), 3601);
    EXPECT_EQ(j.at("resets").at(0).at("figure"), "30,5");
    EXPECT_EQ(j.at("replay").at("resets").at(0).at("replayed").dump(), "30.5");
    EXPECT_EQ(j.at("replay").at("final_total").dump(), "1");  // 7 digits of 1.0000001
    EXPECT_TRUE(j.at("replay").at("logged_summa").is_null());
}

TEST(report_html, one_self_contained_page_with_three_charts) {
    history::Summary s = sample();
    s.first_skipped.push_back({4, "<script>alert(1)</script>"});
    s.skipped = 1;
    std::string page = html_page(s, {"Log & <more>.log", "Data.ini"}, nullptr, NumberSettings{});
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("Log &amp; &lt;more&gt;.log"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("href="), std::string::npos);
    for (const char* id : {"id=\"daily\"", "id=\"monthly\"", "id=\"slots\"", "id=\"months\"",
                           "id=\"days\"", "id=\"sessions\"", "id=\"resets\""}) {
        EXPECT_NE(page.find(id), std::string::npos) << id;
    }
    // The dearest cell is the darkest; a cell never online is white.
    EXPECT_NE(page.find("fill=\"#08306b\" stroke=\"#d0d7de\"><title>Tue 14:00: 1:00:00 online, "
                        "30.00"),
              std::string::npos);
    EXPECT_NE(page.find("fill=\"#ffffff\" stroke=\"#d0d7de\"><title>Mon 0:00"), std::string::npos);
}

// Each cell says the time online it holds to the minute, never rounded up: 58 minutes are
// 0:58, not 1h, and 26 are 0:26, not nothing. A holiday's time has a row of its own.
TEST(report_html, the_cells_say_their_time_online_and_holidays_have_their_row) {
    history::Summary s = sample();
    s.slots[0 * 24 + 9] = {58 * 60 + 59, 2950};
    s.slots[0 * 24 + 10] = {26 * 60, 1300};
    s.slots[4 * 24 + 20] = {40, 3};
    std::string page = html_page(s, {"LogFile.log", "Data.ini"}, nullptr, NumberSettings{});
    for (const char* cell : {">0:58</text>", ">0:26</text>", ">1:00</text>", ">0:00</text>"}) {
        EXPECT_NE(page.find(cell), std::string::npos) << cell;
    }
    EXPECT_EQ(page.find(">1h</text>"), std::string::npos);
    EXPECT_EQ(page.find(">Holidays</text>"), std::string::npos);

    s.slots[history::kHolidayRow + 11] = {7200, 6000};
    page = html_page(s, {"LogFile.log", "Data.ini"}, nullptr, NumberSettings{});
    EXPECT_NE(page.find(">Holidays</text>"), std::string::npos);
    EXPECT_NE(page.find("<title>Holidays 11:00: 2:00:00 online, 60.00</title></rect>"),
              std::string::npos);
    EXPECT_NE(page.find(">2:00</text>"), std::string::npos);
}

}  // namespace
}  // namespace dialmeter::report
