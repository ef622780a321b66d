// The ReDraw tick: the charge per interval, the figure, the tariff key and its rate cache.
#include <gtest/gtest.h>

#include <cfloat>

#include "sim_fixture.h"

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

TEST(redraw, accumulates_in_single_precision) {
    struct Row {
        const char* interval;
        float from;
        int ticks;
        float total;
        const char* figure;
    };
    const Row rows[] = {
        {"500", 0, 1, 0.00416666688f, "0.00"},
        {"500", 0, 7200, 30.0027885f, "30.00"},
        {"1000", 0, 3600, 29.9996281f, "30.00"},
        // Above 65536 the spacing of single-precision numbers is 0.0078125, more than the
        // charge of a tick; at 131072 half the spacing is, and growth stops.
        {"500", 65536, 1, 65536.0078125f, "65,536.01"},
        {"500", 131071.9921875f, 1, 131072, "131,072.00"},
        {"500", 131072, 100, 131072, "131,072.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.interval) + " x " + std::to_string(row.ticks));
        Meter m(
            kWednesday10,
            data_ini({"IntervalInet=0", "IntervalReDraw=" + std::string(row.interval)}, "3000"));
        m.start({Dialup::connected});
        m.f.Total = row.from;
        m.host.run(static_cast<sim::Milliseconds>(row.ticks) * std::stoi(row.interval));
        EXPECT_EQ(m.f.Total, row.total);
        EXPECT_EQ(m.host.label_text(), row.figure);
    }
}

TEST(redraw, offline_tick_does_nothing) {
    Meter m(kWednesday10, data_ini({"IntervalInet=0", "IntervalReDraw=500"}, "3000"));
    m.start({});
    m.host.clear_records();
    m.f.Total = 5;
    m.host.run(seconds(60));
    EXPECT_EQ(m.f.Total, 5.0f);
    EXPECT_EQ(m.f.TariffKey, "");
    EXPECT_EQ(m.f.Rate, 0.0f);
    EXPECT_EQ(m.host.label_text(), "");
    EXPECT_EQ(m.host.ini_read_count(), 0u);
}

TEST(redraw, tick_at_the_turn_of_the_hour_is_charged_at_the_new_rate) {
    Meter m(at(2007, 7, 4, 9, 59, 59), testing::crlf({"[General]", "IntervalReDraw=500",
                                                      "[Stoimost]", "Sr9=3000", "Sr10=6000"}));
    m.start({Dialup::connected});
    m.host.clear_records();
    m.host.run(seconds(1));  // ticks at 09:59:59.5 and 10:00:00.0
    EXPECT_EQ(m.f.Total, 0.0125000002f);
    EXPECT_EQ(m.f.TariffKey, "Sr10");
    EXPECT_EQ(m.f.Rate, 6000.0f);
    EXPECT_EQ(m.host.ini_reads(), (std::vector<std::string>{"Stoimost/Sr9", "Stoimost/Sr10"}));
}

TEST(redraw, tariff_key_is_the_day_code_and_the_hour) {
    struct Row {
        sim::VirtualTime time;
        const char* key;
        float rate;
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
    EXPECT_EQ(m.f.Rate, 0.0f);
    EXPECT_EQ(m.f.Total, 0.5f);
    EXPECT_EQ(m.lines({EventKind::figure}),
              std::vector<std::string>{"2007-07-04 10:00:00.500 figure 0.50"});
}

// No text in Data.ini can stop a tick: a rate that is no finite single-precision number
// charges nothing, and a sum beyond the single range leaves Total as it was.
TEST(redraw, rates_and_sums_beyond_single_precision) {
    struct Row {
        const char* rate;
        float from;
        float rate_read;
        float total;
    };
    const Row rows[] = {
        {"1E39", 1, 0, 1},
        {"-1E39", 1, 0, 1},
        {"1E400", 1, 0, 1},
        {"inf", 1, 0, 1},
        {"3E38", 1, 3E38f, 4.16666671E32f},
        {"3.4E38", FLT_MAX, 3.4E38f, FLT_MAX},
        {"-3.4E38", -FLT_MAX, -3.4E38f, -FLT_MAX},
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

}  // namespace
}  // namespace dialmeter
