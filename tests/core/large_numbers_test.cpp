// Absurd numbers in Data.ini in virtual time: a fee, a unit's charge or a tick that the total
// cannot hold leaves the total as it was, says so once, and the store keeps a true figure
// instead of "Summa=0".
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "settings/profile.h"
#include "settings/stored_total.h"
#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using sim::Dialup;
using sim::EventKind;
using testing::at;
using testing::data_ini;
using testing::Meter;
using testing::seconds;

struct Outcome {
    double total;
    std::string stored;
    std::string said;
};

// Online for `online` seconds from Wednesday 10:00, then closed.
Outcome run_meter(const std::string& ini, double online) {
    Meter m(at(2007, 7, 4, 10), ini);
    std::ostringstream said;
    m.host.set_error_stream(said);
    m.start({Dialup::connected});
    m.host.run(seconds(online));
    m.host.close();
    return {m.f.Total,
            profile::find_value(*m.folder.read("Data.ini"), "General", "Summa").value_or(""),
            said.str()};
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(large_numbers, a_charge_the_total_cannot_hold_leaves_it_as_it_was) {
    const std::string plain =
        data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=50000"}, "3600");
    const Outcome normal = run_meter(plain, 10);
    ASSERT_EQ(normal.said, "");

    // A fee of 1e306: the total would reach 1e306, whose thousandths no double holds.
    const Outcome fee = run_meter(
        data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=50000", "ConnectFee=1e308"},
                 "3600"),
        10);
    EXPECT_EQ(fee.total, normal.total);
    EXPECT_EQ(fee.stored, normal.stored);
    EXPECT_EQ(count(fee.said, "beyond what it can hold"), 1) << fee.said;

    // Each started day at a rate of 1e308 an hour: the unit's charge alone is beyond it.
    const Outcome unit = run_meter(
        data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=50000", "BillingUnit=86400"},
                 "1e308"),
        10);
    EXPECT_EQ(unit.total, 50);
    EXPECT_EQ(unit.stored, "50000");
    EXPECT_EQ(count(unit.said, "beyond what it can hold"), 1) << unit.said;

    // Tick by tick at 1e308 (and -1e308) an hour: the total grows until the next tick would
    // take it past what a store can hold, then stays there, said once; the store is that total.
    for (const char* rate : {"1e308", "-1e308"}) {
        SCOPED_TRACE(rate);
        const Outcome ticks = run_meter(
            data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=50000"}, rate), 1800);
        EXPECT_TRUE(std::isfinite(ticks.total * 1000));
        EXPECT_GT(std::fabs(ticks.total), 1e305);
        EXPECT_EQ(ticks.stored, summa_text(ticks.total));
        EXPECT_EQ(stored_total(ticks.stored), ticks.total);
        EXPECT_EQ(count(ticks.said, "beyond what it can hold"), 1) << ticks.said;
    }
}

}  // namespace
}  // namespace dialmeter
