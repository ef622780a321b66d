// The checker over one fixture file per finding (data/NAME.ini, its report in data/NAME.check),
// the grid, the block edits, and the checker against the meter itself on the simulated host.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile.h"
#include "tariff/billing.h"
#include "tariff/check.h"
#include "tariff/edit.h"
#include "tariff/slots.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/test_files.h"
#include "text/translation.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/win32/win32_library.h"
#include "platform/win32/win32_text.h"
#endif

namespace dialmeter {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using test_files::read_file;

const fs::path kData = DIALMETER_TARIFF_DATA;

std::vector<std::string> fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kData)) {
        if (entry.path().extension() == ".ini") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The meter's own reader over a file: ours on POSIX systems, kernel32's on Windows.
struct MeterReader {
    explicit MeterReader(const fs::path& path) {
#ifdef _WIN32
        char full[MAX_PATH * 4];
        file =
            std::string(full, GetFullPathNameA(path.string().c_str(), sizeof full, full, nullptr));
#else
        file = path.string();
#endif
    }
    std::string operator()(std::string_view section, std::string_view key) {
        return read_ini(kernel32, code_page, file, section, key);
    }
    tariff::ReadValue reader() {
        return [this](std::string_view s, std::string_view k) { return (*this)(s, k); };
    }

#ifdef _WIN32
    win32::MeterKernel32 kernel32;
    win32::AnsiCodePage code_page;
#else
    Library& kernel32 = profile::kernel32();
    Cp1251 code_page;
#endif
    std::string file;
};

class Fixture : public ::testing::TestWithParam<std::string> {
  protected:
    fs::path ini() const { return kData / (GetParam() + ".ini"); }
};

std::string fixture_name(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

TEST_P(Fixture, check_prints_exactly_its_report) {
    MeterReader read(ini());
    const auto findings =
        tariff::check(read_file(ini()), read.code_page, read.reader(), "Windows-1251");
    // Where kernel32 reads otherwise than our reader, NAME.win32.check holds its report.
    fs::path report = kData / (GetParam() + ".check");
#ifdef _WIN32
    if (fs::exists(kData / (GetParam() + ".win32.check"))) {
        report = kData / (GetParam() + ".win32.check");
    }
#endif
    EXPECT_EQ(tariff::findings_text(GetParam() + ".ini", findings), read_file(report));
}

TEST(slots, key_of_a_name_as_the_reader_compares_names) {
    const std::pair<const char*, int> rows[] = {
        {"Pn0", 0},   {"pn9", 9},    {"WS23", 6 * 24 + 23}, {"Cht10", 3 * 24 + 10},
        {"cHT1", 73}, {"Pn09", -1},  {"Ws24", -1},          {"Pn", -1},
        {"9", -1},    {"Pn9x", -1},  {"Sr 9", -1},          {"\xD0n9", -1},
        {"Pn-1", -1}, {"Pn123", -1},
    };
    for (const auto& [name, slot] : rows) {
        EXPECT_EQ(tariff::slot_of_key(name).value_or(-1), slot) << name;
    }
    for (int s = 0; s < tariff::kSlots; ++s) {
        EXPECT_EQ(tariff::slot_of_key(tariff::key_of(s / 24, s % 24)), s);
    }
}

// Many holidays, each one repeated further down and followed by a key that is no date, and
// repeated rates: every finding once, as it is found, in line order, each repeat naming the
// line that is read.
TEST(check, finds_every_repeat_of_a_long_file_in_line_order) {
    std::string content = read_file(kData / "clean.ini");
    const std::size_t base =
        static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
    content += "[Holidays]\r\n";
    constexpr int kDates = 3000;
    std::vector<std::string> expected;
    for (int n = 0; n < kDates; ++n) {
        const LocalDate date = civil_from_days(days_from_civil({2030, 1, 1}) + n);
        content += tariff::holiday_key(date) + "=Ws\r\nx" + std::to_string(n) + "=Ws\r\n";
        expected.push_back(std::to_string(base + 3 + 2 * n) + " error holiday \"x" +
                           std::to_string(n) + "\"");
    }
    for (int n = 0; n < kDates; ++n) {
        const LocalDate date = civil_from_days(days_from_civil({2030, 1, 1}) + n);
        content += tariff::holiday_key(date) + "=Cb\r\n";
        expected.push_back(std::to_string(base + 2 + 2 * kDates + n) + " warning \"" +
                           tariff::holiday_key(date) + "\" repeats: only line " +
                           std::to_string(base + 2 + 2 * n) + " is read");
    }
    MeterReader unused(kData / "clean.ini");
    const profile::detail::ProfileIndex index(content);
    const tariff::ReadValue read = [&](std::string_view section, std::string_view key) {
        return read_ini(index, unused.code_page, section, key);
    };
    std::vector<std::string> seen;
    std::size_t last_line = 0;
    const tariff::FindingCounts counts = tariff::check(
        content, unused.code_page, read, "Windows-1251", {}, [&](const tariff::Finding& f) {
            EXPECT_GE(f.line, last_line);
            last_line = f.line;
            const std::string said = f.message.substr(0, f.message.find(" is not"));
            seen.push_back(std::to_string(f.line) + (f.error ? " error " : " warning ") + said);
        });
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::stoul(a) < std::stoul(b);
    });
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(counts.errors, static_cast<std::size_t>(kDates));
    EXPECT_EQ(counts.warnings, static_cast<std::size_t>(kDates));
}

// The grid's cell for a day and an hour, without its padding.
std::string cell(const std::string& grid, int day, int hour) {
    std::size_t begin = 0;
    for (int line = 0; line < hour + 2; ++line) {
        begin = grid.find('\n', begin) + 1;
    }
    const std::string row = grid.substr(begin, grid.find('\n', begin) - begin);
    std::string text = row.substr(5 + 10 * static_cast<std::size_t>(day), 10);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// For every slot, the rate the grid shows is what the meter on the simulated host keeps and
// charges in that hour: one tick of a minute, from a total of 0, times 60.
// The simulated host reads with our reader on every platform, and so does the grid here.
TEST_P(Fixture, grid_shows_what_the_meter_charges) {
    const Cp1251 cp;
    const std::string file = ini().string();
    const std::string grid =
        tariff::grid_text(tariff::read_grid([&](std::string_view section, std::string_view key) {
                              return read_ini(profile::kernel32(), cp, file, section, key);
                          }),
                          NumberSettings::invariant(), false);
    std::string content = read_file(ini());
    content = profile::with_value(content, "General", "IntervalInet", "0");
    content = profile::with_value(content, "General", "IntervalReDraw", "60000");
    // The hourly rate alone: charged continuously, with no fee.
    content = profile::with_value(content, "General", "BillingUnit", "0");
    content = profile::with_value(content, "General", "ConnectFee", "0");
    for (int day = 0; day < tariff::kDays; ++day) {
        for (int hour = 0; hour < tariff::kHours; ++hour) {
            // Monday 1 January 2024 is day 0; half a minute before half past the hour.
            testing::Meter m(testing::at(2024, 1, 1 + day, hour, 29, 30), content,
                             sim::Options{true, 1, true, false});
            m.start({sim::Dialup::connected});
            m.f.Total = 0;
            m.host.run(60000);
            const std::string shown = cell(grid, day, hour);
            SCOPED_TRACE(tariff::key_of(day, hour) + " shows " + shown);
            if (shown == "--" || shown == "overflow") {
                EXPECT_EQ(m.f.Total, 0.0f);
                continue;
            }
            // A rate too wide for its cell shows only its size ("~"); the meter still charges a
            // finite amount at it.
            if (shown.ends_with('~')) {
                EXPECT_TRUE(std::isfinite(m.f.Total));
                continue;
            }
            EXPECT_EQ(shown.substr(0, shown.find('*')),
                      figure_text(m.f.Total * 60, NumberSettings::invariant()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(data, Fixture, ::testing::ValuesIn(fixtures()), fixture_name);

TEST(grid, marks_missing_and_inexact_slots_and_fits_80_columns) {
    MeterReader o(kData / "letter_o.ini");
    const std::string grid =
        tariff::grid_text(tariff::read_grid(o.reader()), NumberSettings::invariant(), false);
    EXPECT_EQ(grid.substr(0, grid.find('\n', grid.find('\n') + 1) + 1),
              "             Pn        Wt        Sr       Cht        Pt        Cb        Ws\n"
              "            Mon       Tue       Wed       Thu       Fri       Sat       Sun\n");
    EXPECT_NE(grid.find("\n    9     0.03*     30.00     30.00"), std::string::npos);
    EXPECT_NE(grid.find("\n* the stored text is not exactly this number"), std::string::npos);

    MeterReader missing(kData / "missing_slot.ini");
    NumberSettings comma = NumberSettings::invariant();
    comma.decimal_separator = ",";
    const std::string gaps = tariff::grid_text(tariff::read_grid(missing.reader()), comma, false);
    EXPECT_NE(gaps.find("\n    9        --     30,00"), std::string::npos);
    EXPECT_NE(gaps.find("\n-- no rate: that hour is charged nothing\n"), std::string::npos);

    const std::string raw = tariff::grid_text(tariff::read_grid(o.reader()), comma, true);
    EXPECT_NE(raw.find("\n    9    \"3OOO\"    \"3000\""), std::string::npos);
    for (const std::string* text : {&grid, &gaps, &raw}) {
        std::size_t begin = 0;
        while (begin < text->size()) {
            const std::size_t end = text->find('\n', begin);
            EXPECT_LE(end - begin, 80u) << text->substr(begin, end - begin);
            begin = end + 1;
        }
    }
}

// The grid in the user's language: the days' names and the notes below it; the codes, the
// hours and the figures as they are.
TEST(grid, speaks_the_users_language) {
    MeterReader missing(kData / "missing_slot.ini");
    NumberSettings comma = NumberSettings::invariant();
    comma.decimal_separator = ",";
    use_language(Language::ru);
    const std::string grid = tariff::grid_text(tariff::read_grid(missing.reader()), comma, false);
    use_language(Language::none);
    EXPECT_EQ(grid.substr(0, grid.find('\n', grid.find('\n') + 1) + 1),
              "             Pn        Wt        Sr       Cht        Pt        Cb        Ws\n"
              "             Пн        Вт        Ср        Чт        Пт        Сб        Вс\n");
    EXPECT_NE(grid.find("\n    9        --     30,00"), std::string::npos);
    EXPECT_NE(grid.find("\n-- нет тарифа: этот час не стоит ничего\n"), std::string::npos) << grid;
}

TEST(block, days_and_hours) {
    struct Row {
        const char* text;
        std::vector<int> picked;
        const char* error;
    };
    const Row days[] = {
        {"Pn-Pt", {0, 1, 2, 3, 4}, ""},
        {"Cb,Ws", {5, 6}, ""},
        {"all", {0, 1, 2, 3, 4, 5, 6}, ""},
        {"cb-pn", {0, 5, 6}, ""},
        {"Cht", {3}, ""},
        {"Sr, Pn", {0, 2}, ""},
        {"Mon-Fri", {0, 1, 2, 3, 4}, ""},
        {"sunday,SAT", {5, 6}, ""},
        {"пт-вс", {4, 5, 6}, ""},
        {"ВТ,lun.", {0, 1}, ""},
        // Russian names whatever the user's: Monday's own name here is "lun".
        {"Пн,вторник", {0, 1}, ""},
        {"Mo", {}, "\"Mo\" is not one of the days (Pn Wt Sr Cht Pt Cb Ws, or the weekday names)"},
        {"Pn-", {}, "\"\" is not one of the days (Pn Wt Sr Cht Pt Cb Ws, or the weekday names)"},
        {"Pn,,Wt",
         {},
         "an empty item in the days (Pn Wt Sr Cht Pt Cb Ws, or the weekday names) \"Pn,,Wt\""},
    };
    const std::array<std::string, 7> russian = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    for (const Row& row : days) {
        std::array<std::string, 7> names = russian;
        names[0] = "lun";
        const tariff::Choice choice = tariff::parse_days(row.text, names);
        EXPECT_EQ(choice.picked, row.picked) << row.text;
        EXPECT_EQ(choice.error, row.error) << row.text;
    }
    // The locale's full names too: German's, in a German locale.
    const std::array<std::string, 7> german = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    const std::array<std::string, 7> german_full = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                                    "Freitag", "Samstag",  "Sonntag"};
    EXPECT_EQ(tariff::parse_days("Montag-Mi,sonntag", german, german_full).picked,
              (std::vector<int>{0, 1, 2, 6}));
    EXPECT_EQ(tariff::parse_days("Montag", german).picked, std::vector<int>{});
    const Row hours[] = {
        {"22-6", {0, 1, 2, 3, 4, 5, 6, 22, 23}, ""},
        {"8-18", {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, ""},
        {"0-2,23", {0, 1, 2, 23}, ""},
        {"9", {9}, ""},
        {"23-23", {23}, ""},
        {"24", {}, "\"24\" is not one of the hours (0 to 23)"},
        {"-1", {}, "\"\" is not one of the hours (0 to 23)"},
        {"8h", {}, "\"8h\" is not one of the hours (0 to 23)"},
    };
    for (const Row& row : hours) {
        const tariff::Choice choice = tariff::parse_hours(row.text);
        EXPECT_EQ(choice.picked, row.picked) << row.text;
        EXPECT_EQ(choice.error, row.error) << row.text;
    }
    EXPECT_EQ(tariff::parse_hours("all").picked.size(), 24u);
}

// RATE in the figure's unit becomes the hundredths the file keeps, digit for digit.
TEST(block, rate_in_the_figures_unit_is_stored_in_hundredths) {
    const std::tuple<const char*, const char*, bool, const char*> rows[] = {
        {"15.00", ".", false, "1500"}, {"15", ".", false, "1500"},    {"15,5", ",", false, "1550"},
        {"15.5", ",", false, "1550"},  {"0.125", ".", false, "12.5"}, {".5", ".", false, "50"},
        {"007", ".", false, "700"},    {"0", ".", false, "0"},        {"2400", ".", true, "2400"},
        {"24.5", ".", true, "24.5"},
    };
    for (const auto& [rate, separator, raw, stored] : rows) {
        std::string problem;
        EXPECT_EQ(tariff::stored_rate(rate, separator, raw, problem).value_or("-"), stored)
            << rate << ": " << problem;
    }
    for (const char* bad : {"15,5", "-1", "1e3", "1.2.3", "", "15 00", "."}) {
        std::string problem;
        EXPECT_FALSE(tariff::stored_rate(bad, ".", false, problem)) << bad;
        EXPECT_FALSE(problem.empty()) << bad;
    }
}

TEST(block, rate_must_read_as_written) {
    for (const char* good : {"2400", "24.5", "-500", "+5", "1E3", ".5"}) {
        EXPECT_EQ(tariff::rate_problem(good), "") << good;
    }
    const std::pair<const char*, const char*> bad[] = {
        {"3OOO", "the meter would read it as 3"},
        {"12,5", "the meter would read it as 12"},
        {"3 000", "the meter would read it as 3000"},
        {"", "the meter would read it as 0"},
        {"abc", "the meter would read it as 0"},
        {"1E400", "the rate \"1E400\" is beyond the range of numbers"},
    };
    for (const auto& [rate, says] : bad) {
        EXPECT_NE(tariff::rate_problem(rate).find(says), std::string::npos)
            << rate << ": " << tariff::rate_problem(rate);
    }
}

// Each slot changes in its own line or joins the end of [Stoimost]; every other byte stays.
TEST(block, with_rates_keeps_every_other_byte) {
    const std::string before =
        "; my notes \xF2\xE0\xF0\xE8\xF4\r\n[General]\r\nSumma=5\r\n\r\n[Stoimost]\r\n"
        "Pn19 = 1000\r\n; evening\r\nWt19=1000\r\n\r\n[Other]\r\nPn20=7\r\n";
    const auto after = tariff::with_rates(before, tariff::block_keys({0, 1}, {19, 20}), "2400");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after,
              "; my notes \xF2\xE0\xF0\xE8\xF4\r\n[General]\r\nSumma=5\r\n\r\n[Stoimost]\r\n"
              "Pn19=2400\r\n; evening\r\nWt19=2400\r\nPn20=2400\r\nWt20=2400\r\n\r\n"
              "[Other]\r\nPn20=7\r\n");
    EXPECT_FALSE(tariff::with_rates("\xFF\xFE[\0S\0]\0"sv, {"Pn0"}, "1"));
}

}  // namespace
// Below the rates the grid shows the unit, the fee, the limit and the holidays as the meter
// reads them; a file without them shows nothing more.
TEST(grid, shows_the_billing_keys_and_the_holidays) {
    for (const char* name : {"billing_per_minute", "holidays_broken", "clean"}) {
        SCOPED_TRACE(name);
        MeterReader read(kData / (std::string(name) + ".ini"));
        const std::string text = tariff::billing_text(
            tariff::read_billing(read.reader()),
            tariff::holidays_of(read_file(kData / (std::string(name) + ".ini")), read.code_page,
                                read.reader()),
            NumberSettings::invariant());
        if (std::string(name) == "billing_per_minute") {
            EXPECT_EQ(text,
                      "Billing unit: 60 s, each started unit charged whole at the rate of the hour "
                      "it starts in\n"
                      "Fee per connection: 0.50\n"
                      "Limit: 1500.00: the figure turns dark red when the total reaches it, "
                      "with a notice on the desktop\n"
                      "Holidays: 2027-01-01 as Ws, 2027-01-07 as Ws\n");
        } else if (std::string(name) == "holidays_broken") {
            EXPECT_NE(text.find("2027-01-01 as Ws, 2027-02-30 \"Ws\" (never read"),
                      std::string::npos);
            EXPECT_NE(text.find("2027-06-12 \"\xD0\xA1"
                                "b\" (never read"),
                      std::string::npos);
        } else {
            EXPECT_EQ(text, "");
        }
    }
}

// A billing period and Notify=0, as the grid says them.
TEST(grid, shows_the_billing_period_and_the_notice) {
    const auto reader = [](std::map<std::string, std::string> general) {
        return [general](std::string_view section, std::string_view key) {
            const auto found = general.find(std::string(key));
            return section == "General" && found != general.end() ? found->second
                                                                  : std::string(kNoKey);
        };
    };
    EXPECT_EQ(
        tariff::billing_text(
            tariff::read_billing(reader({{"Limit", "50000"}, {"LimitDay", "15"}, {"Notify", "0"}})),
            {}, NumberSettings::invariant()),
        "Limit: 500.00 a billing period, from day 15 of each month: the figure turns dark "
        "red when the period's charge reaches it (Notify=0: no notice)\n");
    EXPECT_EQ(tariff::billing_text(tariff::read_billing(reader({{"LimitDay", "1"}})), {},
                                   NumberSettings::invariant()),
              "Billing period from day 1 of each month, with no Limit to count against\n");
}

}  // namespace dialmeter
