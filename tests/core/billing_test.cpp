// The billing unit, the fee per connection, holidays and the limit, in virtual time, with the
// totals worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using sim::Dialup;
using sim::EventKind;
using testing::at;
using testing::crlf;
using testing::data_ini;
using testing::Meter;
using testing::seconds;

// Wednesday 4 July 2007.
constexpr sim::VirtualTime kWednesday10 = at(2007, 7, 4, 10);

// Online from `start` for each of `sessions` (seconds online, seconds offline after).
double total_after(sim::VirtualTime start, const std::string& ini,
                   std::vector<std::pair<double, double>> sessions) {
    Meter m(start, ini);
    m.start({Dialup::connected});
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        if (s > 0) {
            m.host.set_connections({Dialup::connected});
        }
        m.host.run(seconds(sessions[s].first));
        m.host.set_connections({});
        m.host.run(seconds(sessions[s].second));
    }
    return m.f.Total;
}

TEST(billing, units_fees_and_their_hours_by_hand) {
    const std::string per_minute_60 =
        data_ini({"IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=60"}, "6000");
    struct Row {
        const char* what;
        sim::VirtualTime start;
        std::string ini;
        std::vector<std::pair<double, double>> sessions;
        double total;
    };
    const Row rows[] = {
        // Units from 10:00:00 and 10:01:00; the drop is seen at 10:01:02, before a third.
        {"61 s at 60.00 an hour by the minute", kWednesday10, per_minute_60, {{61, 5}}, 2.00},
        // The drop seen at 10:01:00 comes before the tick that would start the second unit.
        {"59 s is one unit", kWednesday10, per_minute_60, {{59, 5}}, 1.00},
        // 0.50 and a started minute, twice.
        {"two 30 s sessions with a fee of 0.50",
         kWednesday10,
         data_ini({"IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=60", "ConnectFee=50"},
                  "6000"),
         {{30, 30}, {30, 5}},
         3.00},
        // A unit from 09:59:30 at Sr9's 60.00, one from 10:00:30 at Sr10's 120.00.
        {"each unit at the rate of the hour it starts in",
         at(2007, 7, 4, 9, 59, 30),
         crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=60",
               "[Stoimost]", "Sr9=6000", "Sr10=12000"}),
         {{90, 5}},
         3.00},
        // Ten seconds by the 10 s unit at 36.00 an hour: 0.10 a unit, 7 units in 61 s.
        {"a unit of 10 s",
         kWednesday10,
         data_ini({"IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=10"}, "3600"),
         {{61, 5}},
         0.70},
        // Without a unit the fee comes before the continuous charge: 0.50, then 121 ticks of
        // 1/120 up to 10:01:00.5, the drop seen at 10:01:01.
        {"a fee with continuous charging",
         kWednesday10,
         data_ini({"IntervalInet=1000", "IntervalReDraw=500", "ConnectFee=50"}, "6000"),
         {{60, 5}},
         0.50 + 121.0 / 120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_NEAR(total_after(row.start, row.ini, row.sessions), row.total, 1e-9);
    }
}

// The units follow the time online by the host's steady clock, not the local clock: set a day
// ahead while online, the clock makes no day of units (it did: 1440 of them), and set back it
// charges no unit twice. Each unit is charged at the local hour it began in as the clock reads
// then: Thursday's 120.00 once it says Thursday.
TEST(billing, a_clock_set_forward_or_back_while_online_charges_the_time_online) {
    const std::string ini =
        crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=60",
              "[Stoimost]", "Sr9=6000", "Sr10=6000", "Cht10=12000"});
    struct Row {
        const char* what;
        sim::VirtualTime clock;  // set at 10:01:30, after the units of 10:00 and 10:01
        double total;
        const char* third_unit;  // its figure, a minute after the second unit
    };
    const Row rows[] = {
        {"a day ahead", at(2007, 7, 5, 10, 1, 30), 1.00 + 1.00 + 2.00 + 2.00,
         "2007-07-05 10:02:00.000 figure 4.00"},
        {"an hour back", at(2007, 7, 4, 9, 1, 30), 4.00, "2007-07-04 09:02:00.000 figure 3.00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Meter m(kWednesday10, ini);
        m.start({Dialup::connected});
        m.host.run(seconds(90));
        m.host.set_clock(row.clock);
        m.host.run(seconds(90));  // units at 10:02 and 10:03 of the steady clock
        EXPECT_NEAR(m.f.Total, row.total, 1e-9);
        const std::vector<std::string> figures = m.lines({EventKind::figure});
        EXPECT_NE(std::find(figures.begin(), figures.end(), row.third_unit), figures.end());
    }
}

// 4 July 2007, a Wednesday, is charged as a Sunday; the next day keeps its weekday, and a
// holiday whose code is no day code changes nothing.
TEST(billing, a_holiday_is_charged_at_its_days_rates) {
    const std::string ini =
        crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "[Holidays]", "2007-07-04=Ws",
              "2007-07-05=Sunday", "[Stoimost]", "Sr10=3000", "Ws10=6000", "Cht10=1500"});
    {
        Meter holiday(kWednesday10, ini);
        holiday.start({Dialup::connected});
        holiday.host.run(seconds(1800));
        EXPECT_EQ(holiday.f.TariffKey, "Ws10");
        EXPECT_NEAR(holiday.f.Total, 30.00, 1e-9);
    }
    Meter next_day(at(2007, 7, 5, 10), ini);
    next_day.start({Dialup::connected});
    next_day.host.run(seconds(1800));
    EXPECT_EQ(next_day.f.TariffKey, "Cht10");
    EXPECT_NEAR(next_day.f.Total, 7.50, 1e-9);
}

// A limit of 2.50 by the minute at 60.00 an hour: crossed at the third unit, logged once, the
// figure in the warning colour; a Yes below the limit clears it, and the next crossing is
// logged again.
TEST(billing, the_limit_is_logged_once_per_crossing_and_colours_the_figure) {
    Meter m(kWednesday10, data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500",
                                    "BillingUnit=60", "Limit=250"},
                                   "6000"));
    m.start({Dialup::connected});
    m.host.run(seconds(119));
    EXPECT_FALSE(m.host.label_warning());
    m.host.run(seconds(1));  // the third unit, at 10:02:00
    EXPECT_TRUE(m.host.label_warning());
    m.host.run(seconds(300));
    m.host.double_click(vbYes);
    EXPECT_FALSE(m.host.label_warning());
    m.host.run(seconds(180));  // 10:07:00 to 10:10:00: units at 08, 09 and 10 after the zero
    EXPECT_EQ(m.lines({EventKind::colour}),
              (std::vector<std::string>{"2007-07-04 10:02:00.000 colour warning",
                                        "2007-07-04 10:07:00.000 colour plain",
                                        "2007-07-04 10:10:00.000 colour warning"}));
    std::vector<std::string> limit_lines;
    for (const std::string& message : m.log_messages()) {
        if (message.starts_with("Превышен лимит")) {
            limit_lines.push_back(message);
        }
    }
    EXPECT_EQ(limit_lines, (std::vector<std::string>{"Превышен лимит: 3", "Превышен лимит: 3"}));
}

// A total stored at or above the limit starts in the warning colour, without a new log line.
TEST(billing, a_total_already_over_the_limit_starts_in_the_warning_colour) {
    Meter m(kWednesday10,
            data_ini({"LogFile=1", "IntervalInet=1000", "Limit=1000", "Summa=10000"}, "3000"));
    m.start({});
    EXPECT_TRUE(m.host.label_warning());
    for (const std::string& message : m.log_messages()) {
        EXPECT_FALSE(message.starts_with("Превышен лимит")) << message;
    }
}

// The new keys at their "none" values, and an empty [Holidays], change no event.
TEST(billing, keys_at_none_change_nothing) {
    auto events = [](const std::string& ini) {
        Meter m(at(2007, 7, 4, 23, 50), ini);
        m.start({Dialup::connected});
        m.host.run(seconds(1200));
        m.host.double_click(vbNo);
        m.host.set_connections({});
        m.host.run(seconds(2));
        m.host.close();
        std::vector<std::string> out;
        for (const auto& e : m.recorder.events) {
            out.push_back(std::to_string(e.time) + " " + std::string(sim::event_name(e.kind)) +
                          " " + e.text);
        }
        return out;
    };
    const auto plain =
        events(data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500"}, "3000"));
    const auto with_keys =
        events(data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=0",
                         "ConnectFee=0", "Limit=0", "\r\n[Holidays]"},
                        "3000"));
    EXPECT_EQ(plain, with_keys);
    EXPECT_GT(plain.size(), 500u);
}

}  // namespace
}  // namespace dialmeter
