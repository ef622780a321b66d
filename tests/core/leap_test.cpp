// The ticks of ReDraw taken in one move (a replay's leap over an hour's ticks) against the same
// run tick by tick: the same total bit for bit, the same stored total and billing period at
// every point a later run could load them, the same log lines at the same moments and the same
// figure, whatever the tariff charges by.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/ini_access.h"
#include "settings/profile.h"
#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using sim::Dialup;
using testing::at;
using testing::seconds;

// Every hour its own rate, Saturday's nights negative, and a holiday.
std::string tariff(std::initializer_list<std::string_view> general) {
    std::string text = "[General]\r\nLogFile=1\r\n";
    for (std::string_view entry : general) {
        text += std::string(entry) + "\r\n";
    }
    text += "[Holidays]\r\n2027-03-08=Ws\r\n[Stoimost]\r\n";
    const char* days[] = {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"};
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            const int rate = day == 5 && hour < 4 ? -700 : 1000 + 37 * hour + 211 * day;
            text += std::string(days[day]) + std::to_string(hour) + "=" + std::to_string(rate) +
                    (hour == 13 ? ".25" : "") + "\r\n";
        }
    }
    return text;
}

struct Step {
    enum { run, connect, hang_up, yes, no } what;
    double seconds = 0;
};

struct Seen {
    std::uint64_t total;
    std::string summa;
    std::string period;
    std::string figure;
    bool warning;
    bool operator==(const Seen&) const = default;
};

// The run, with what a later start would load after each step, and the log lines.
struct Outcome {
    std::vector<Seen> seen;
    std::vector<std::string> log;
};

Outcome replayed(const std::string& ini, const std::vector<Step>& steps, bool leap) {
    sim::Options options;
    options.record = false;
    options.leap = leap;
    // Sunday 7 March 2027, 21:40:00.250; the Monday after is a holiday.
    testing::Meter m(at(2027, 3, 7, 21, 40, 0, 250), ini, options);
    m.start({});
    const Cp1251 cp;
    const std::string file = m.folder.path() + "/Data.ini";
    Outcome out;
    for (const Step& step : steps) {
        switch (step.what) {
            case Step::run:
                m.host.run(seconds(step.seconds));
                break;
            case Step::connect:
                m.host.set_connections({Dialup::connected});
                break;
            case Step::hang_up:
                m.host.set_connections({});
                break;
            case Step::yes:
                m.host.double_click(vbYes);
                break;
            case Step::no:
                m.host.double_click(vbNo);
                break;
        }
        out.seen.push_back({std::bit_cast<std::uint64_t>(m.f.Total),
                            read_ini(profile::kernel32(), cp, file, "General", "Summa"),
                            read_ini(profile::kernel32(), cp, file, "General", "PeriodSumma"),
                            m.host.label_text(), m.host.label_warning()});
    }
    out.log = m.lines({sim::EventKind::log, sim::EventKind::colour});
    return out;
}

TEST(leap, an_hours_ticks_in_one_move_are_the_ticks_one_by_one) {
    // Online across hours, midnight into the holiday, a reset, the limit, a drop, a store
    // every five minutes, and a stretch that ends in the middle of an hour.
    const std::vector<Step> steps = {
        {Step::run, 3.3},
        {Step::connect},
        {Step::run, 3 * 3600 + 1234.5},
        {Step::yes},
        {Step::run, 4000},
        {Step::no},
        {Step::run, 299.75},
        {Step::hang_up},
        {Step::run, 1800},
        {Step::connect},
        {Step::run, 29 * 3600},
        {Step::run, 0.5},
        {Step::hang_up},
        {Step::run, 3},
        {Step::connect},
        {Step::run, 86400 + 17},
    };
    const std::vector<std::vector<std::string_view>> tariffs = {
        {"IntervalInet=1000", "IntervalReDraw=500"},
        {"IntervalInet=700", "IntervalReDraw=333"},
        {"IntervalInet=1000", "IntervalReDraw=65535"},
        {"IntervalInet=1000", "IntervalReDraw=500", "Limit=15000"},
        {"IntervalInet=250", "IntervalReDraw=1000", "BillingUnit=60", "ConnectFee=50"},
        {"IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=1.5", "Limit=40000"},
        {"IntervalInet=1000", "IntervalReDraw=400", "BillingUnit=7200", "ConnectFee=-5"},
        {"IntervalInet=1000", "IntervalReDraw=500", "Limit=2000", "LimitDay=9", "Notify=0"},
        {"IntervalInet=1000", "IntervalReDraw=500", "BillingUnit=60", "Limit=1000", "LimitDay=1"},
        {"IntervalInet=0", "IntervalReDraw=500"},
    };
    for (const auto& general : tariffs) {
        std::string said;
        for (std::string_view entry : general) {
            said += std::string(entry) + " ";
        }
        SCOPED_TRACE(said);
        std::string content = tariff({});
        for (std::string_view entry : general) {
            const std::size_t eq = entry.find('=');
            content = profile::with_value(content, "General", std::string(entry.substr(0, eq)),
                                          std::string(entry.substr(eq + 1)));
        }
        const Outcome one_by_one = replayed(content, steps, false);
        const Outcome leapt = replayed(content, steps, true);
        ASSERT_EQ(leapt.seen.size(), one_by_one.seen.size());
        for (std::size_t n = 0; n < steps.size(); ++n) {
            EXPECT_EQ(leapt.seen[n], one_by_one.seen[n]) << "after step " << n;
        }
        EXPECT_EQ(leapt.log, one_by_one.log);
    }
}

}  // namespace
}  // namespace dialmeter
