// Sessions priced at a tariff: each second at its weekday-and-hour slot's rate, summed exactly,
// rounded to the cent once per session; summed by day and month; the running month projected.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "history/history.h"
#include "settings/timer_interval.h"

namespace dialmeter::history {
namespace {

Seconds at(int y, int mo, int d, int h, int mi, int s) {
    return local_seconds({y, mo, d}, h, mi, s);
}

// A tariff from Data.ini texts: `rate` everywhere, with some keys set apart.
Tariff tariff(const char* rate, std::initializer_list<std::pair<const char*, const char*>> keys) {
    return read_tariff([&](std::string_view section, std::string_view key) -> std::string {
        if (section != "Stoimost") {
            return "Нет ключа";
        }
        for (const auto& [k, v] : keys) {
            if (key == k) {
                return v;
            }
        }
        return rate;
    });
}

std::int64_t cents(const Tariff& t, Seconds from, Seconds to) {
    Pricer pricer(t);
    Amount amount;
    pricer.add(amount, from, to);
    return pricer.cents(amount);
}

// By the started minute at 60.00 an hour with a fee of 0.50, 4 July 2007 (a Wednesday) a
// holiday at Sunday's rates: whole units from the session's start, the fee once, and a session
// cut by a reset keeps counting its units from its start.
TEST(pricing, units_fees_and_holidays_as_the_meter_charges_them) {
    const IniReader ini = [](std::string_view section, std::string_view key) -> std::string {
        if (section == "General") {
            return key == "BillingUnit" ? "60" : key == "ConnectFee" ? "50" : "Нет ключа";
        }
        if (section == "Holidays") {
            return key == "2007-07-04" ? "Ws" : "Нет ключа";
        }
        return key.starts_with("Ws") ? "12000" : "6000";
    };
    Tariff t = read_tariff(ini);
    add_holidays(t, "[Holidays]\r\n2007-07-04=Ws\r\n2007-02-30=Ws\r\n", Cp1251(), ini);
    EXPECT_EQ(t.holidays.size(), 1u);
    const Pricer pricer(t);
    EXPECT_TRUE(pricer.exact());
    struct Row {
        const char* what;
        Seconds start;
        Seconds length;
        std::int64_t cents;
    };
    const Row rows[] = {
        {"61 s", at(2007, 7, 3, 10, 0, 0), 61, 50 + 200},
        {"60 s", at(2007, 7, 3, 10, 0, 0), 60, 50 + 100},
        {"1 s", at(2007, 7, 3, 10, 0, 0), 1, 50 + 100},
        {"an hour on the holiday", at(2007, 7, 4, 10, 0, 0), 3600, 50 + 60 * 200},
        // Units from 23:59:30 on the holiday, at 0:00:30 and 0:01:30 on the 5th.
        {"across the holiday's end", at(2007, 7, 4, 23, 59, 30), 150, 50 + 200 + 2 * 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Amount whole;
        pricer.add_session(whole, row.start, row.start, row.start + row.length);
        EXPECT_EQ(pricer.cents(whole), row.cents);
        Amount cut;
        const Seconds reset = row.start + row.length / 2;
        pricer.add_session(cut, row.start, row.start, reset);
        pricer.add_session(cut, row.start, reset, row.start + row.length);
        EXPECT_EQ(pricer.cents(cut), row.cents);
    }
}

// The chart's cells: a holiday's time in the holidays' row, at its day's rates, and not in the
// row of its weekday or of the day whose rates it takes.
TEST(pricing, a_holidays_time_has_a_row_of_its_own) {
    const Cp1251 cp;
    std::string bytes;
    for (const char* line : {
             "04.07.2007 10:00:00: Запуск приложения",
             "04.07.2007 10:00:00: Обнаружена связь с сетью",
             "04.07.2007 11:30:00: Связь с сетью потерена",
             "05.07.2007 10:00:00: Обнаружена связь с сетью",
             "05.07.2007 10:30:00: Связь с сетью потерена",
             "05.07.2007 11:00:00: Завершение работы",
         }) {
        bytes += cp.to_ansi(line) + "\r\n";
    }
    History h = build_history(
        read_log(bytes, cp, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss")));
    const IniReader ini = [](std::string_view section, std::string_view key) -> std::string {
        if (section == "Holidays") {
            return key == "2007-07-04" ? "Ws" : "Нет ключа";
        }
        return section == "Stoimost" ? (key.starts_with("Ws") ? "6000" : "3000") : "Нет ключа";
    };
    Tariff t = read_tariff(ini);
    add_holidays(t, "[Holidays]\r\n2007-07-04=Ws\r\n", cp, ini);
    Summary s = summarize(h, Pricer(t), {}, {});
    // Wednesday 4 July, a holiday at Sunday's 60.00: 10:00 and half of 11:00.
    EXPECT_EQ(s.slots[kHolidayRow + 10].online, 3600);
    EXPECT_EQ(s.slots[kHolidayRow + 10].cents, 6000);
    EXPECT_EQ(s.slots[kHolidayRow + 11].online, 1800);
    for (const int day : {2, 6}) {
        EXPECT_EQ(s.slots[day * 24 + 10].online, 0) << day;
    }
    // Thursday 5 July, a weekday, in its own row.
    EXPECT_EQ(s.slots[3 * 24 + 10].online, 1800);
    EXPECT_EQ(s.slots[3 * 24 + 10].cents, 1500);
    EXPECT_EQ(s.totals.cents, 6000 + 3000 + 1500);
}

TEST(pricing, worked_by_hand) {
    // 2007-07-07 is a Saturday (Cb), 2007-07-08 a Sunday (Ws).
    Tariff night = tariff("3000", {{"Cb22", "3000"}, {"Cb23", "6000"}, {"Ws0", "1500"}});
    struct Case {
        const char* name;
        Seconds from, to;
        std::int64_t cents;
    } cases[] = {
        // an hour at 30.00 an hour
        {"one_hour", at(2007, 7, 7, 22, 0, 0), at(2007, 7, 7, 23, 0, 0), 3000},
        // 22:30-23:30: half an hour at 30.00 and half at 60.00: 15.00 + 30.00
        {"across_an_hour", at(2007, 7, 7, 22, 30, 0), at(2007, 7, 7, 23, 30, 0), 4500},
        // 23:50-00:20: 10 min at 60.00 (10.00) and 20 min at 15.00 (5.00)
        {"across_midnight", at(2007, 7, 7, 23, 50, 0), at(2007, 7, 8, 0, 20, 0), 1500},
        // one second at 30.00 an hour: 0.8333 cent, rounds to 1
        {"one_second", at(2007, 7, 7, 22, 0, 0), at(2007, 7, 7, 22, 0, 1), 1},
        // 6 s at 30.00: 5 cents exactly; 3 s: 2.5 cents, a half, rounds up to 3
        {"six_seconds", at(2007, 7, 7, 22, 0, 0), at(2007, 7, 7, 22, 0, 6), 5},
        {"a_half_rounds_up", at(2007, 7, 7, 22, 0, 0), at(2007, 7, 7, 22, 0, 3), 3},
        // a whole week: 166 hours at 30.00, Cb23 at 60.00, Ws0 at 15.00
        {"a_week", at(2007, 7, 2, 0, 0, 0), at(2007, 7, 9, 0, 0, 0), 166 * 3000 + 6000 + 1500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cents(night, c.from, c.to), c.cents) << c.name;
    }
}

TEST(pricing, rates_as_the_meter_reads_them) {
    // ParseNumber's reading: "30,5" is 30, a missing key is 0, a text
    // with no number is 0, blanks inside the digits are ignored.
    Tariff t = tariff("3 000", {{"Pn0", "30,5"}, {"Pn1", "abc"}, {"Pn2", "Нет ключа"}});
    EXPECT_EQ(t.rates[0], 30.0f);
    EXPECT_EQ(t.rates[1], 0.0f);
    EXPECT_EQ(t.rates[2], 0.0f);
    EXPECT_EQ(t.rates[3], 3000.0f);
    EXPECT_EQ(t.missing, 1);
}

// The report's tariff is the grid's read, with the intervals the core's timers really run at.
TEST(pricing, the_tariff_is_the_grids_and_the_cores) {
    const auto ini = [](std::string_view section, std::string_view key) -> std::string {
        if (section == "General") {
            return key == "IntervalReDraw" ? "100000" : key == "IntervalInet" ? "-5" : "Нет ключа";
        }
        return key == "Pn0" ? "3OOO" : key == "Pn1" ? "1E400" : key == "Pn2" ? " 12.5" : "3000";
    };
    const Tariff t = read_tariff(ini);
    const tariff::Grid grid = tariff::read_grid(ini);
    for (int slot = 0; slot < kSlots; ++slot) {
        EXPECT_EQ(t.rates[slot], grid.slots[slot].rate.value_or(0.0)) << slot;
    }
    EXPECT_EQ(t.rates[0], 3.0f);
    EXPECT_EQ(t.rates[1], 0.0f);
    EXPECT_EQ(t.rates[2], 12.5f);
    EXPECT_EQ(t.interval_redraw, static_cast<std::int32_t>(timer_interval(100000)));
    EXPECT_EQ(t.interval_redraw, 65535);
    EXPECT_EQ(t.interval_inet, 0);
}

// Sessions found and lost within one logged second are priced as the meter charged them at the
// tick between: the fee and one unit each (by the unit), the fee alone (tick by tick); also
// when a reset in that second cuts one, whose charge then all falls after the reset.
TEST(pricing, a_session_within_one_logged_second_costs_its_fee_and_its_first_unit) {
    const Cp1251 cp;
    std::string bytes;
    for (const char* line : {
             "09.07.2007 10:00:00: Запуск приложения",
             "09.07.2007 10:00:05: Обнаружена связь с сетью",
             "09.07.2007 10:00:05: Связь с сетью потерена",
             "09.07.2007 10:00:09: Обнаружена связь с сетью",
             "09.07.2007 10:00:09: Обнуление счетчика: 1 -> 0",
             "09.07.2007 10:00:09: Связь с сетью потерена",
             "09.07.2007 10:01:00: Обнаружена связь с сетью",
             "09.07.2007 10:02:00: Связь с сетью потерена",
             "09.07.2007 10:03:00: Завершение работы",
         }) {
        bytes += cp.to_ansi(line) + "\r\n";
    }
    const History h = build_history(
        read_log(bytes, cp, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss")));
    ASSERT_EQ(h.sessions.size(), 3u);
    for (const char* unit : {"60", "0"}) {
        SCOPED_TRACE(std::string("BillingUnit=") + unit);
        const Tariff t = read_tariff([&](std::string_view section, std::string_view key) {
            if (section == "General") {
                return std::string(key == "BillingUnit"  ? unit
                                   : key == "ConnectFee" ? "50"
                                                         : "Нет ключа");
            }
            return std::string("6000");  // 1.00 a minute
        });
        const Pricer pricer(t);
        const bool units = std::string(unit) != "0";
        const Summary s = summarize(h, pricer, {}, std::nullopt);
        ASSERT_EQ(s.sessions.size(), 3u);
        EXPECT_EQ(s.sessions[0].cents, units ? 150 : 50);
        EXPECT_EQ(s.sessions[1].cents, units ? 150 : 50);
        EXPECT_EQ(s.sessions[2].cents, units ? 150 : 150);
        EXPECT_EQ(s.totals.online, 60);
        const ChargesSinceResets c = charges_since_resets(h, pricer, Amount{}, {true});
        EXPECT_EQ(pricer.cents(c.at_reset[0]), units ? 150 : 50);
        EXPECT_EQ(pricer.cents(c.at_end), units ? 300 : 200);
    }
}

// The charge since the last Yes: one session cut by two resets, the first answered No.
TEST(pricing, charges_since_resets_cut_the_sessions_they_fall_in) {
    const Cp1251 cp;
    std::string bytes;
    for (const char* line : {
             "09.07.2007 10:00:00: Запуск приложения",
             "09.07.2007 10:00:00: Обнаружена связь с сетью",
             "09.07.2007 10:10:00: Связь с сетью потерена",
             "09.07.2007 10:20:00: Обнаружена связь с сетью",
             "09.07.2007 10:30:00: Обнуление счетчика: 10 -> 0",  // No
             "09.07.2007 10:40:00: Обнуление счетчика: 15 -> 0",  // Yes
             "09.07.2007 10:46:00: Связь с сетью потерена",
             "09.07.2007 10:50:00: Обнуление счетчика: 3 -> 0",  // offline, Yes
             "09.07.2007 11:00:00: Обнаружена связь с сетью",
             "09.07.2007 11:06:00: Завершение работы",
         }) {
        bytes += cp.to_ansi(line) + "\r\n";
    }
    const History h = build_history(
        read_log(bytes, cp, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss")));
    const Pricer pricer(tariff("3000", {}));  // 0.50 a minute
    const ChargesSinceResets c =
        charges_since_resets(h, pricer, Amount{100, 0}, {false, true, true});
    ASSERT_EQ(c.at_reset.size(), 3u);
    EXPECT_EQ(pricer.cents(c.at_reset[0]), 100 + 500 + 500);
    EXPECT_EQ(pricer.cents(c.at_reset[1]), 100 + 500 + 1000);
    EXPECT_EQ(pricer.cents(c.at_reset[2]), 300);
    EXPECT_EQ(pricer.cents(c.at_end), 300);
}

// One cost: a flat rate R over T seconds costs R x T / 3600 to the cent, however many sessions
// make up T; the rows, each rounded once, may not add up and say so.
TEST(pricing, a_flat_rate_costs_r_times_t_however_many_sessions) {
    const Cp1251 cp;
    struct Row {
        const char* rate;  // hundredths an hour
        int sessions;
        int seconds;  // each
        std::int64_t cents;
        bool rows_add_up;
    };
    const Row rows[] = {
        {"1000", 40, 61, 678, false},  // 40 x 61 s at 10.00: 6.777..., rows of 0.17 give 6.80
        {"1000", 1, 2440, 678, true}, {"3000", 3600, 1, 3000, false},
        {"777", 7, 3600, 5439, true}, {"2.5", 2, 1800, 3, false},
    };
    for (const Row& row : rows) {
        std::string bytes = cp.to_ansi("01.01.2030 0:00:00: Запуск приложения") + "\r\n";
        Seconds t = at(2030, 1, 1, 0, 0, 0);
        for (int i = 0; i < row.sessions; ++i) {
            const auto line = [&](Seconds when, const char* message) {
                const LocalDate d = date_of(when);
                const Seconds in_day = when - days_from_civil(d) * 86'400;
                char stamp[40];
                std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %d:%02d:%02d: ", d.day, d.month,
                              d.year, static_cast<int>(in_day / 3600),
                              static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
                bytes += cp.to_ansi(std::string(stamp) + message) + "\r\n";
            };
            line(t, "Обнаружена связь с сетью");
            line(t + row.seconds, "Связь с сетью потерена");
            t += row.seconds + 7;
        }
        const History h = build_history(
            read_log(bytes, cp, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss")));
        const Summary s = summarize(h, Pricer(tariff(row.rate, {})), {}, {});
        EXPECT_EQ(s.totals.sessions, static_cast<std::size_t>(row.sessions));
        EXPECT_EQ(s.totals.online, Seconds{row.sessions} * row.seconds);
        EXPECT_EQ(s.totals.cents, row.cents) << row.rate << " x " << row.sessions;
        EXPECT_EQ(s.rows_do_not_add_up, !row.rows_add_up) << row.rate << " x " << row.sessions;
        ASSERT_EQ(s.months.size(), 1u);
        EXPECT_EQ(s.months[0].totals.cents, row.cents);
    }
}

TEST(pricing, fractional_rates_sum_exactly) {
    // 0.375 has three binary places: 36,000 hours (a 1500-day session) cost 13500 hundredths
    // exactly. 0.1 as a double has 56, more than the sums carry: taken to 2^-43 of a hundredth,
    // it still costs 36.00 for the same hours.
    Tariff t = tariff("0.375", {});
    Pricer pricer(t);
    EXPECT_TRUE(pricer.exact());
    Amount amount;
    pricer.add(amount, 0, Seconds{36'000} * 3600);
    EXPECT_EQ(pricer.cents(amount), 13500);
    Pricer tenth(tariff("0.1", {}));
    EXPECT_FALSE(tenth.exact());
    Amount tenths;
    tenth.add(tenths, 0, Seconds{36'000} * 3600);
    EXPECT_EQ(tenth.cents(tenths), 3600);
    // 2.5 an hour for one hour is 2.5 hundredths: rounded once, to 3.
    EXPECT_EQ(cents(tariff("2.5", {}), 0, 3600), 3);
}

TEST(pricing, rounded_once_per_session_and_summed_by_the_day_it_began) {
    // Three sessions of 1 s at 30.00 an hour: 0.83 cent each, 1 cent each when rounded.
    const Cp1251 cp;
    std::string bytes;
    for (const char* line : {
             "07.07.2007 22:00:00: Запуск приложения",
             "07.07.2007 22:00:00: Обнаружена связь с сетью",
             "07.07.2007 22:00:01: Связь с сетью потерена",
             "07.07.2007 22:10:00: Обнаружена связь с сетью",
             "07.07.2007 22:10:01: Связь с сетью потерена",
             "07.07.2007 23:50:00: Обнаружена связь с сетью",  // 23:50 to 00:20 the next day
             "08.07.2007 0:20:00: Связь с сетью потерена",
             "08.07.2007 0:30:00: Завершение работы",
             "02.08.2007 10:00:00: Запуск приложения",
             "02.08.2007 10:00:00: Обнаружена связь с сетью",
             "02.08.2007 11:00:00: Завершение работы",
         }) {
        bytes += cp.to_ansi(line) + "\r\n";
    }
    History h = build_history(
        read_log(bytes, cp, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss")));
    Tariff t = tariff("3000", {{"Cb23", "6000"}, {"Ws0", "1500"}});
    Summary s = summarize(h, Pricer(t), {}, LocalDate{2007, 8, 10});
    ASSERT_EQ(s.sessions.size(), 4u);
    EXPECT_EQ(s.sessions[0].cents, 1);
    EXPECT_EQ(s.sessions[1].cents, 1);
    EXPECT_EQ(s.sessions[2].cents, 1500);
    ASSERT_EQ(s.days.size(), 2u);
    EXPECT_EQ(s.days[0].date, (LocalDate{2007, 7, 7}));
    EXPECT_EQ(s.days[0].totals.cents, 1502);  // the midnight session counts on its first day
    EXPECT_EQ(s.days[0].totals.online, 2 + 30 * 60);
    EXPECT_EQ(s.days[0].totals.sessions, 3u);
    ASSERT_EQ(s.months.size(), 2u);
    EXPECT_EQ(s.months[0].totals.cents, 1502);
    EXPECT_FALSE(s.months[0].projected_cents);
    // August: 30.00 in 10 days so far, carried on to 31 days: 93.00.
    EXPECT_EQ(s.months[1].totals.cents, 3000);
    ASSERT_TRUE(s.months[1].projected_cents);
    EXPECT_EQ(*s.months[1].projected_cents, 9300);
    EXPECT_EQ(s.totals.cents, 4502);
    // The grid: Saturday 22:00 holds the two seconds, Sunday 0:00 twenty minutes.
    EXPECT_EQ(s.slots[5 * 24 + 22].online, 2);
    EXPECT_EQ(s.slots[6 * 24 + 0].online, 20 * 60);
    EXPECT_EQ(s.slots[6 * 24 + 0].cents, 500);
    // One day's span, and the days of the span for the chart.
    Summary july8 = summarize(h, Pricer(t), {LocalDate{2007, 7, 8}, LocalDate{2007, 7, 8}}, {});
    EXPECT_TRUE(july8.sessions.empty());
    EXPECT_EQ(july8.from, local_seconds({2007, 7, 8}, 0, 0, 0));
    EXPECT_EQ(july8.all_days.size(), 1u);
    EXPECT_EQ(s.all_days.size(), 27u);  // 7 July to 2 August
}

TEST(pricing, a_session_of_years_is_priced_in_whole_weeks_alike) {
    // A clock set years ahead makes such a session; 3653 days at 30.00 an hour, half a minute
    // into an hour at either end.
    Tariff flat = tariff("3000", {});
    EXPECT_EQ(cents(flat, at(2000, 1, 1, 0, 0, 30), at(2010, 1, 1, 0, 0, 30)), 3653 * 72000);
    Tariff night = tariff("3000", {{"Cb23", "6000"}, {"Ws0", "1500"}});
    // 521 whole weeks from Monday 2007-07-02 (a week costs 5055.00) and 1 h 30 min more.
    Seconds from = at(2007, 7, 2, 0, 0, 0);
    EXPECT_EQ(cents(night, from - 1800, from + 521 * 7 * 86'400 + 3600),
              521 * 505500 + 1500 + 3000);
}

// Three years online with a billing unit, a fee and holidays cost what the same session cut
// into its days costs, day by day: the same money and the same seconds in each of the chart's
// cells, whether the unit divides the week (its weeks then taken at once) or not, or is a
// fraction of a second, with holidays between its weeks or none.
TEST(pricing, a_session_of_years_costs_what_its_days_cost_one_by_one) {
    const Seconds start = at(2007, 7, 3, 10, 17, 23);
    const Seconds end = at(2010, 7, 9, 13, 40, 1);
    for (const char* unit : {"0", "60", "7", "11", "1.5"}) {
        for (const bool holidays : {false, true}) {
            SCOPED_TRACE(std::string("BillingUnit=") + unit + (holidays ? ", holidays" : ""));
            Tariff t = read_tariff([&](std::string_view section, std::string_view key) {
                if (section == "General") {
                    return std::string(key == "BillingUnit"  ? unit
                                       : key == "ConnectFee" ? "50"
                                                             : "Нет ключа");
                }
                return std::string(key == "Cb23"           ? "6000"
                                   : key == "Ws0"          ? "1500"
                                   : key.starts_with("Pt") ? "4500"
                                                           : "3000");
            });
            if (holidays) {
                for (const LocalDate day : {LocalDate{2007, 7, 4}, LocalDate{2008, 1, 1},
                                            LocalDate{2009, 5, 9}, LocalDate{2010, 7, 9}}) {
                    t.holidays[days_from_civil(day)] = 6;
                }
            }
            const Pricer pricer(t);
            struct Cells {
                std::array<Amount, kChartCells> money{};
                std::array<Seconds, kChartCells> seconds{};
                std::size_t pieces = 0;
            };
            const auto priced = [&](Cells& cells, Seconds from, Seconds to) {
                pricer.add_session_by_slot(start, from, to,
                                           [&](int cell, Seconds seconds, const Amount& charge) {
                                               pricer.add(cells.money[cell], charge);
                                               cells.seconds[cell] += seconds;
                                               ++cells.pieces;
                                           });
            };
            Cells whole;
            priced(whole, start, end);
            Cells by_day;
            for (Seconds from = start; from < end;) {
                const Seconds next = std::min(end, (from / 86'400 + 1) * 86'400);
                priced(by_day, from, next);
                from = next;
            }
            for (int cell = 0; cell < kChartCells; ++cell) {
                EXPECT_EQ(whole.money[cell].hundredths, by_day.money[cell].hundredths) << cell;
                EXPECT_EQ(whole.money[cell].remainder, by_day.money[cell].remainder) << cell;
                EXPECT_EQ(whole.seconds[cell], by_day.seconds[cell]) << cell;
            }
            // A unit that divides the week: its weeks were taken at once, not hour by hour.
            if (std::string_view(unit) != "11" && std::string_view(unit) != "1.5") {
                EXPECT_LT(whole.pieces, by_day.pieces / 20);
            }
        }
    }
}

TEST(pricing, a_negative_rate_gives_money_back) {
    EXPECT_EQ(cents(tariff("-3000", {}), 0, 3600), -3000);
    EXPECT_EQ(cents(tariff("-3000", {}), 0, 3), -3);  // -2.5 rounds away from zero
}

}  // namespace
}  // namespace dialmeter::history
