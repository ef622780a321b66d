// The ReDraw tick: the charge per interval, the figure, the tariff key and its rate cache.
#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using sim::Dialup;
using sim::EventKind;
using testing::at;
using testing::data_ini;
using testing::Meter;
using testing::seconds;

// Wednesday 4 July 2007.
constexpr sim::VirtualTime kWednesday10 = at(2007, 7, 4, 10);

// Each tick adds its charge to a double: far from the cent the total stays, however large.
TEST(redraw, accumulates_in_double_precision) {
    struct Row {
        const char* interval;
        double from;
        int ticks;
        double total;
        double within;
        const char* figure;
    };
    const Row rows[] = {
        {"500", 0, 1, 1.0 / 240, 1e-18, "0.00"},
        {"500", 0, 7200, 30, 1e-10, "30.00"},
        {"1000", 0, 3600, 30, 1e-10, "30.00"},
        // Single precision rounded these to its spacing, and at 131072 the figure stood still.
        {"500", 65536, 1, 65536 + 1.0 / 240, 1e-11, "65,536.00"},
        {"500", 65536, 3, 65536.0125, 1e-11, "65,536.01"},
        {"500", 131072, 100, 131072 + 100.0 / 240, 1e-8, "131,072.42"},
        {"500", 131072, 7200, 131102, 1e-6, "131,102.00"},
        {"500", 1e9, 7200, 1e9 + 30, 1e-3, "1,000,000,030.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.interval) + " x " + std::to_string(row.ticks) + " from " +
                     std::to_string(row.from));
        Meter m(
            kWednesday10,
            data_ini({"IntervalInet=0", "IntervalReDraw=" + std::string(row.interval)}, "3000"));
        m.start({Dialup::connected});
        m.f.Total = row.from;
        m.host.run(static_cast<sim::Milliseconds>(row.ticks) * std::stoi(row.interval));
        EXPECT_NEAR(m.f.Total, row.total, row.within);
        EXPECT_EQ(m.host.label_text(), row.figure);
    }
}

// The figure keeps growing past 131072: every tick of an hour at 30.00 shows.
TEST(redraw, figure_keeps_growing_past_131072) {
    Meter m(kWednesday10, data_ini({"IntervalInet=0", "IntervalReDraw=500"}, "3000"));
    m.start({Dialup::connected});
    m.f.Total = 131071.99;
    std::vector<std::string> figures;
    m.host.run(seconds(3600));
    for (const std::string& line : m.lines({EventKind::figure})) {
        std::string figure = line.substr(line.rfind(' ') + 1);
        if (figures.empty() || figures.back() != figure) {
            figures.push_back(figure);
        }
    }
    // 0.01 every 2.4 ticks: 3000 cents, each shown.
    EXPECT_EQ(figures.front(), "131,071.99");
    EXPECT_EQ(figures.back(), "131,101.99");
    EXPECT_EQ(figures.size(), 3001u);
}

TEST(redraw, offline_tick_does_nothing) {
    Meter m(kWednesday10, data_ini({"IntervalInet=0", "IntervalReDraw=500"}, "3000"));
    m.start({});
    m.host.clear_records();
    m.f.Total = 5;
    m.host.run(seconds(60));
    EXPECT_EQ(m.f.Total, 5.0);
    EXPECT_EQ(m.f.TariffKey, "");
    EXPECT_EQ(m.f.Rate, 0.0);
    EXPECT_EQ(m.host.label_text(), "");
    EXPECT_EQ(m.host.ini_read_count(), 0u);
}

TEST(redraw, tick_at_the_turn_of_the_hour_is_charged_at_the_new_rate) {
    Meter m(at(2007, 7, 4, 9, 59, 59), testing::crlf({"[General]", "IntervalReDraw=500",
                                                      "[Stoimost]", "Sr9=3000", "Sr10=6000"}));
    m.start({Dialup::connected});
    m.host.clear_records();
    m.host.run(seconds(1));  // ticks at 09:59:59.5 and 10:00:00.0
    // 0.0041666 at Sr9's rate and 0.0083333 at Sr10's.
    EXPECT_DOUBLE_EQ(m.f.Total, 0.0125);
    EXPECT_EQ(m.f.TariffKey, "Sr10");
    EXPECT_EQ(m.f.Rate, 6000.0);
    EXPECT_EQ(m.host.ini_reads(), (std::vector<std::string>{"Stoimost/Sr9", "Stoimost/Sr10"}));
}

TEST(redraw, tariff_key_is_the_day_code_and_the_hour) {
    struct Row {
        sim::VirtualTime time;
        const char* key;
        double rate;
    };
    // 2 July 2007 is a Monday.
    const Row rows[] = {
        {at(2007, 7, 2, 0, 15), "Pn0", 100},   {at(2007, 7, 2, 1, 15), "Pn1", 101},
        {at(2007, 7, 2, 9, 30), "Pn9", 109},   {at(2007, 7, 2, 10, 15), "Pn10", 110},
        {at(2007, 7, 3, 12), "Wt12", 212},     {at(2007, 7, 4, 9, 40), "Sr9", 309},
        {at(2007, 7, 5, 18, 5), "Cht18", 418}, {at(2007, 7, 6, 20), "Pt20", 520},
        {at(2007, 7, 7, 7, 7), "Cb7", 607},    {at(2007, 7, 8, 23, 59), "Ws23", 723},
    };
    std::string ini = "[General]\r\nIntervalReDraw=1000\r\n[Stoimost]\r\n";
    for (const Row& row : rows) {
        ini += std::string(row.key) + "=" + std::to_string(static_cast<int>(row.rate)) + "\r\n";
    }
    // Written with a leading zero it is another key, never looked up.
    ini += "Pn09=5000\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        Meter m(row.time, ini);
        m.start({Dialup::connected});
        m.host.clear_records();
        m.host.run(seconds(1));
        EXPECT_EQ(m.f.TariffKey, row.key);
        EXPECT_EQ(m.f.Rate, row.rate);
        EXPECT_EQ(m.host.ini_reads(), std::vector<std::string>{"Stoimost/" + std::string(row.key)});
    }
}

TEST(redraw, reads_the_rate_only_when_the_key_changes) {
    Meter m(kWednesday10, data_ini({"IntervalInet=1000", "IntervalReDraw=500"}, "3000"));
    m.start({Dialup::connected});
    m.host.clear_records();
    m.host.run(seconds(3599.5));  // 7199 ticks, the last at 10:59:59.5
    EXPECT_EQ(m.host.ini_reads(), std::vector<std::string>{"Stoimost/Sr10"});
    m.host.run(seconds(0.5));  // 11:00:00.0
    EXPECT_EQ(m.host.ini_reads(), (std::vector<std::string>{"Stoimost/Sr10", "Stoimost/Sr11"}));

    // A reconnection within the hour keeps the rate; one in another hour reads it anew.
    m.host.clear_records();
    m.host.set_connections({});
    m.host.run(seconds(10));
    m.host.set_connections({Dialup::connected});
    m.host.run(seconds(10));
    EXPECT_EQ(m.host.ini_read_count(), 0u);
    m.host.set_connections({});
    m.host.run(seconds(3600));
    m.host.set_connections({Dialup::connected});
    m.host.run(seconds(10));
    EXPECT_EQ(m.host.ini_reads(), std::vector<std::string>{"Stoimost/Sr12"});
}

TEST(redraw, missing_rate_charges_nothing_and_still_writes_the_figure) {
    Meter m(kWednesday10, testing::crlf({"[General]", "IntervalReDraw=500", "Summa=500"}));
    m.start({Dialup::connected});
    m.host.run(seconds(10));
    EXPECT_EQ(m.f.Rate, 0.0);
    EXPECT_EQ(m.f.Total, 0.5);
    EXPECT_EQ(m.lines({EventKind::figure}),
              std::vector<std::string>{"2007-07-04 10:00:00.500 figure 0.50"});
}

// No text in Data.ini can stop a tick: a rate beyond the double range charges nothing, and a
// sum that is not finite leaves Total as it was. The rate is read as written, never rounded to
// single precision.
TEST(redraw, rates_and_sums_beyond_the_double_range) {
    struct Row {
        const char* rate;
        double from;
        double rate_read;
        double total;
    };
    const Row rows[] = {
        {"1E400", 1, 0, 1},
        {"-1E400", 1, 0, 1},
        {"inf", 1, 0, 1},
        {"1E39", 1, 1e39, 1e39 / 60 / 60 / 1000 / 100 * 500 + 1},
        {"0.1", 0, 0.1, 0.1 / 60 / 60 / 1000 / 100 * 500},
        {"1E308", DBL_MAX, 1e308, DBL_MAX},
        {"-1E308", -DBL_MAX, -1e308, -DBL_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        Meter m(kWednesday10, data_ini({"IntervalInet=0", "IntervalReDraw=500"}, row.rate));
        m.start({Dialup::connected});
        m.f.Total = row.from;
        m.host.run(seconds(0.5));
        EXPECT_EQ(m.f.Rate, row.rate_read);
        EXPECT_EQ(m.f.Total, row.total);
        EXPECT_FALSE(m.host.label_text().empty());
    }
}

// A year of two-hour sessions, one a day from 19:00, the meter started for each and closed
// after it: the total is the tariff's price within a cent. The last tick of each session falls
// at 21:00:00.0 and is charged at Sr21's rate, so the hour 21 costs as much as the others.
TEST(redraw, a_year_of_two_hour_sessions_costs_the_tariffs_price) {
    testing::TempFolder folder;
    folder.write("Data.ini", data_ini({"IntervalInet=1000", "IntervalReDraw=500"}, "1500"));
    sim::Options quiet;
    quiet.record = false;
    for (int day = 0; day < 365; ++day) {
        sim::SimHost host(folder.path(), at(2007, 1, 1, 19) + day * seconds(86400),
                          sim::fixed_forms(), quiet);
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.set_connections({Dialup::connected});
        host.start(f);
        host.run(seconds(7200));
        host.close();
    }
    std::optional<std::string> kept = folder.read("Data.ini");
    Meter last(at(2008, 1, 1, 12), kept);
    last.start({});
    // 365 x 2 h x 15.00: 14400 ticks a day of 0.0020833.
    EXPECT_NEAR(last.f.Total, 10950, 0.005);
    EXPECT_NEAR(last.f.Total, 10950, 1e-6);
}

}  // namespace
}  // namespace dialmeter
