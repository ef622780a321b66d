// The limit over a billing period (LimitDay), in virtual time across the period's day: its
// charge restarts at the first tick of the new period, survives restarts and a clock set back,
// and the colour, the log line and the notice follow it. Totals worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tariff/billing.h"
#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using sim::Dialup;
using sim::EventKind;
using testing::at;
using testing::data_ini;
using testing::Meter;
using testing::seconds;

// 60.00 an hour by the started minute: each unit is 1.00; the limit 2.50 is crossed at the
// third unit of a period. The period starts on the 15th.
std::string period_ini(std::string_view more = "LogFile=1", std::string_view day = "LimitDay=15") {
    return data_ini(
        {"IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=60", "Limit=250", day, more},
        "6000");
}

// A [General] value of the Data.ini the meter left, as the meter reads it.
std::string stored(const Meter& m, const std::string& key) {
    const std::string content = m.folder.read("Data.ini").value_or("");
    const std::size_t at = content.find("\r\n" + key + "=");
    if (at == std::string::npos) {
        return "(none)";
    }
    const std::size_t from = at + 3 + key.size();
    return content.substr(from, content.find("\r\n", from) - from);
}

std::vector<std::string> limit_lines(const Meter& m) {
    std::vector<std::string> out;
    for (const std::string& message : m.log_messages()) {
        if (message.starts_with("Превышен лимит")) {
            out.push_back(message);
        }
    }
    return out;
}

TEST(billing_period, the_first_days_of_periods) {
    struct Row {
        LocalDate date;
        int day;
        LocalDate start;
        LocalDate next;
    };
    const Row rows[] = {
        {{2027, 2, 14}, 15, {2027, 1, 15}, {2027, 2, 15}},
        {{2027, 2, 15}, 15, {2027, 2, 15}, {2027, 3, 15}},
        {{2027, 1, 3}, 15, {2026, 12, 15}, {2027, 1, 15}},
        {{2027, 12, 28}, 28, {2027, 12, 28}, {2028, 1, 28}},
        {{2027, 3, 1}, 1, {2027, 3, 1}, {2027, 4, 1}},
        {{2028, 2, 29}, 28, {2028, 2, 28}, {2028, 3, 28}},
    };
    for (const Row& row : rows) {
        const LocalDate start = tariff::period_start(row.date, row.day);
        EXPECT_EQ(start, row.start)
            << row.date.year << "-" << row.date.month << "-" << row.date.day;
        EXPECT_EQ(tariff::next_period_start(start, row.day), row.next);
    }
    // A period begun on another day (LimitDay changed since) ends at the next of the new day.
    EXPECT_EQ(tariff::next_period_start({2027, 2, 1}, 15), (LocalDate{2027, 2, 15}));
    EXPECT_EQ(tariff::next_period_start({2027, 2, 20}, 15), (LocalDate{2027, 3, 15}));
}

TEST(billing_period, the_charge_restarts_at_the_periods_first_tick_and_survives_a_restart) {
    // Across midnight into the 15th: three units of the old period cross the limit at 23:59,
    // the first tick of the 15th starts the new one plain, its first unit is 1.00.
    std::string ini;
    {
        Meter first(at(2027, 2, 14, 23, 57), period_ini());
        first.start({Dialup::connected});
        first.host.run(seconds(210));  // to 00:00:30
        first.host.close();
        EXPECT_EQ(
            first.lines({EventKind::colour, EventKind::notice}),
            (std::vector<std::string>{
                "2027-02-14 23:59:00.000 colour warning",
                "2027-02-14 23:59:00.000 notice Превышен лимит: Расход за период с 15.01.2027: "
                "3.00 при лимите 2.50",
                "2027-02-15 00:00:00.000 colour plain"}));
        EXPECT_EQ(limit_lines(first), (std::vector<std::string>{"Превышен лимит: 3"}));
        EXPECT_DOUBLE_EQ(first.f.Total, 4.0);
        EXPECT_EQ(stored(first, "Summa"), "4000");
        EXPECT_EQ(stored(first, "PeriodSumma"), "1000");
        EXPECT_EQ(stored(first, "PeriodStart"), "2027-02-15");
        ini = first.folder.read("Data.ini").value_or("");
    }

    // A restart in the same period goes on from its 1.00: the limit is crossed at the second
    // unit, 00:06, once, and the reset of the total leaves the period's charge and colour.
    {
        Meter second(at(2027, 2, 15, 0, 5), ini);
        second.start({Dialup::connected});
        EXPECT_FALSE(second.host.label_warning());
        second.host.run(seconds(61));
        second.host.double_click(vbYes);
        second.host.run(seconds(60));
        second.host.close();
        EXPECT_EQ(second.lines({EventKind::colour}),
                  (std::vector<std::string>{"2027-02-15 00:06:00.000 colour warning"}));
        EXPECT_EQ(limit_lines(second), (std::vector<std::string>{"Превышен лимит: 3"}));
        EXPECT_EQ(stored(second, "PeriodSumma"), "4000");
        EXPECT_EQ(stored(second, "Summa"), "1000");  // the unit of 00:07 after the Yes
        ini = second.folder.read("Data.ini").value_or("");
    }

    // Over the limit within the period: the next start is dark red at once, with no line.
    {
        Meter third(at(2027, 3, 14, 23, 0), ini);
        third.start({});
        EXPECT_TRUE(third.host.label_warning());
        EXPECT_TRUE(limit_lines(third).empty());
    }

    // The first start past the 15th of March is a new period: plain, from 0.
    Meter fourth(at(2027, 4, 2, 8, 0), ini);
    fourth.start({Dialup::connected});
    fourth.host.run(seconds(1));
    fourth.host.close();
    EXPECT_FALSE(fourth.host.label_warning());
    EXPECT_TRUE(fourth.lines({EventKind::colour}).empty());
    EXPECT_EQ(stored(fourth, "PeriodSumma"), "1000");
    EXPECT_EQ(stored(fourth, "PeriodStart"), "2027-03-15");
}

TEST(billing_period, a_clock_set_back_keeps_the_period_and_its_charge) {
    std::string ini;
    {
        Meter m(at(2027, 2, 15, 0, 5), period_ini());
        m.start({Dialup::connected});
        m.host.run(seconds(150));  // units at 00:05, 00:06, 00:07: crossed at 00:07
        // Back before the period's day, as a dead clock battery or a wrong time zone does: the
        // period goes on, and its charge with it.
        m.host.set_clock(at(2027, 2, 14, 23, 50, 0, 500));
        m.host.run(seconds(90));  // units a minute after the last: at 23:50:30.5 and 23:51:30.5
        m.host.close();
        EXPECT_EQ(m.lines({EventKind::colour}),
                  (std::vector<std::string>{"2027-02-15 00:07:00.000 colour warning"}));
        EXPECT_EQ(limit_lines(m), (std::vector<std::string>{"Превышен лимит: 3"}));
        EXPECT_EQ(stored(m, "PeriodStart"), "2027-02-15");
        EXPECT_EQ(stored(m, "PeriodSumma"), "5000");
        EXPECT_EQ(stored(m, "Summa"), "5000");
        ini = m.folder.read("Data.ini").value_or("");
    }

    // The clock right again, days later in the same period: its charge and colour go on.
    Meter next(at(2027, 2, 20, 12, 0), ini);
    next.start({Dialup::connected});
    EXPECT_TRUE(next.host.label_warning());
    next.host.run(seconds(1));
    next.host.close();
    EXPECT_EQ(next.lines({EventKind::colour}),
              (std::vector<std::string>{"2027-02-20 12:00:00.000 colour warning"}));
    EXPECT_EQ(stored(next, "PeriodSumma"), "6000");
    EXPECT_EQ(stored(next, "PeriodStart"), "2027-02-15");
}

TEST(billing_period, the_log_line_and_the_notice_say_the_charge_the_limit_counts) {
    // Without a LimitDay the limit counts from the reset: 3.00 of the total.
    {
        Meter plain(at(2027, 2, 15, 10),
                    data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500",
                              "BillingUnit=60", "Limit=250", "Summa=100000"},
                             "6000"));
        plain.start({Dialup::connected});
        plain.host.double_click(vbYes);
        plain.host.run(seconds(150));
        EXPECT_EQ(
            plain.lines({EventKind::notice}),
            (std::vector<std::string>{"2027-02-15 10:02:00.000 notice Превышен лимит: Расход с "
                                      "последнего обнуления: 3.00 при лимите 2.50"}));
        EXPECT_EQ(limit_lines(plain), (std::vector<std::string>{"Превышен лимит: 3"}));
    }

    // Notify=0: the same line, no notice.
    Meter quiet(at(2027, 2, 15, 10), period_ini("Notify=0"));
    quiet.start({Dialup::connected});
    quiet.host.run(seconds(150));
    EXPECT_TRUE(quiet.lines({EventKind::notice}).empty());
    EXPECT_EQ(quiet.lines({EventKind::colour}),
              (std::vector<std::string>{"2027-02-15 10:02:00.000 colour warning"}));
}

// A LimitDay that is no day every month has leaves the limit counting from the reset.
TEST(billing_period, a_limit_day_outside_1_to_28_is_none) {
    for (const char* day : {"LimitDay=0", "LimitDay=29", "LimitDay=15.5", "LimitDay=x"}) {
        Meter m(at(2027, 2, 14, 23, 59), period_ini("LogFile=1", day));
        m.start({Dialup::connected});
        m.host.run(seconds(180));
        m.host.close();
        EXPECT_EQ(stored(m, "PeriodSumma"), "(none)") << day;
        EXPECT_TRUE(m.host.label_warning()) << day;
    }
}

}  // namespace
}  // namespace dialmeter
