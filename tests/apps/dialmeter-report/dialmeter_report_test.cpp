// dialmeter-report through its executable, on logs that the meter itself wrote: scenarios run
// with dialmeter-sim in a locale, then reported, priced and replayed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/test_files.h"
#include "tests/support/user_languages.h"

namespace dialmeter {
namespace {

using test_files::TempFolder;

// The texts as written, English, whatever the language of the one who runs the tests; a
// command that names a locale in LC_ALL speaks its forms, and a case in Russian asks for it.
class TextsAsWritten : public ::testing::Environment {
  public:
    void SetUp() override {
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        setenv("LC_MESSAGES", "C", 1);
    }
};
[[maybe_unused]] ::testing::Environment* const kTextsAsWritten =
    ::testing::AddGlobalTestEnvironment(new TextsAsWritten);

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result run(const TempFolder& work, const std::string& command) {
    std::string line = command + " >'" + work.file("out") + "' 2>'" + work.file("err") + "'";
    int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, work.read("out").value_or(""),
            work.read("err").value_or("")};
}

std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += std::string(line) + "\r\n";
    }
    return text;
}

// Every key at 30.00 an hour, but Saturday 23:00 at 60.00 and Sunday 0:00 at 15.00.
std::string data_ini(std::string_view summa = "0") {
    std::string text = crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "LogFile=1"});
    text += "Summa=" + std::string(summa) + "\r\n\r\n[Stoimost]\r\n";
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            std::string key = day + std::to_string(hour);
            const char* rate = key == "Cb23" ? "6000" : key == "Ws0" ? "1500" : "3000";
            text += key + "=" + rate + "\r\n";
        }
    }
    return text;
}

// Three runs of the meter: an hour and a midnight crossed with resets answered No and Yes;
// a run killed soon after a reset answered Yes; a run closed while online after a No.
const char* const kRuns[] = {
    R"(connections connected
start 2007-07-07 22:30:00
run 1800
dblclick no
run 3600
run 600
dblclick yes
run 300
connections
run 60
close
)",
    R"(start 2007-07-08 10:00:00
run 5
connections connected
run 7200
dblclick yes
run 100
)",
    R"(connections connected
start 2007-07-09 20:00:00
run 1800
dblclick no
run 1
close
)",
};

// `head` and every hour of the week at `rate`.
std::string every_hour_at(std::string head, const char* rate) {
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            head += day + std::to_string(hour) + "=" + rate + "\r\n";
        }
    }
    return head;
}

std::string sh(const std::string& text) {
    return "'" + text + "'";
}

// A meter's folder, `ini` its Data.ini, after dialmeter-sim ran each of `scenarios` there in
// `locale` (by default the three runs above); and the report on its log.
struct MeterLog {
    explicit MeterLog(const std::string& locale)
        : MeterLog(locale, data_ini(), {std::begin(kRuns), std::end(kRuns)}) {}
    MeterLog(const std::string& locale, const std::string& ini,
             const std::vector<std::string>& scenarios)
        : locale(locale) {
        std::filesystem::create_directory(work.file("meter"));
        work.write("meter/Data.ini", ini);
        for (const std::string& scenario : scenarios) {
            work.write("scenario.txt", scenario);
            Result r = run(work, "LC_ALL=" + locale + " " + sh(DIALMETER_SIM_PATH) + " " +
                                     sh(work.file("meter")) + " " + sh(work.file("scenario.txt")));
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
    // In English with the locale's forms, as a user who asks for English (LANGUAGE=en) sees it.
    Result report(const std::string& args) const {
        return run(work,
                   "LANGUAGE=en LC_ALL=" + locale + " " + sh(DIALMETER_REPORT_PATH) + " " + args);
    }
    // With no environment but `environment` ("LANG=ru_RU.UTF-8").
    Result report_in(const std::string& environment, const std::string& args) const {
        return run(work, "env -i " + environment + " " + sh(DIALMETER_REPORT_PATH) + " " + args);
    }
    std::string log() const { return sh(work.file("meter/LogFile.log")); }

    std::string locale;
    TempFolder work;
};

class dialmeter_report_locale : public ::testing::TestWithParam<const char*> {};

TEST_P(dialmeter_report_locale, sessions_are_the_scenarios_priced_by_hand) {
    MeterLog m(GetParam());
    Result r = m.report("--sessions --csv " + m.log());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // 22:30-23:00 at 30.00, 23:00-0:00 at 60.00, 0:00-0:15:01 at 15.00: 15 + 60 + 3.754 = 78.75.
    // The killed run: online from 10:00:06 to its last line at 12:00:05, 7199 s at 30.00.
    // The last run: 1801 s at 30.00, ended by the shut-down.
    EXPECT_EQ(r.out, crlf({"start,end,seconds,cost,ended",
                           "2007-07-07 22:30:00,2007-07-08 00:15:01,6301,78.75,ended",
                           "2007-07-08 10:00:06,2007-07-08 12:00:05,7199,59.99,unlogged",
                           "2007-07-09 20:00:00,2007-07-09 20:30:01,1801,15.01,shut-down"}));
}

TEST_P(dialmeter_report_locale, the_replay_reproduces_every_logged_figure_and_summa) {
    MeterLog m(GetParam());
    std::string ini_before = m.work.read("meter/Data.ini").value_or("");
    std::string log_before = m.work.read("meter/LogFile.log").value_or("");
    Result r = m.report("--replay --json " + m.log());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    const auto& replay = j.at("replay");
    ASSERT_EQ(replay.at("resets").size(), 4u);
    std::vector<std::string> answers;
    for (const auto& reset : replay.at("resets")) {
        EXPECT_TRUE(reset.at("agrees").get<bool>()) << reset.dump();
        answers.push_back(reset.at("answer").get<std::string>() + ": " +
                          reset.at("decided").get<std::string>());
    }
    // The Yes before the kill: the next start loads the total stored before the question,
    // whatever the answer was.
    EXPECT_EQ(answers, (std::vector<std::string>{
                           "no: the next figure agrees", "yes: the next figure agrees",
                           "yes: nothing tells Yes and No apart", "no: the final Summa agrees"}));
    EXPECT_TRUE(replay.at("summa_agrees").get<bool>());
    EXPECT_EQ(replay.at("final_summa"), replay.at("logged_summa"));
    EXPECT_FALSE(replay.at("start_total_given").get<bool>());
    EXPECT_EQ(replay.at("unlogged_runs"), 1);
    // The report never writes the meter's files.
    EXPECT_EQ(m.work.read("meter/Data.ini"), ini_before);
    EXPECT_EQ(m.work.read("meter/LogFile.log"), log_before);
}

INSTANTIATE_TEST_SUITE_P(locales, dialmeter_report_locale,
                         ::testing::Values("C", "ru_RU.UTF-8", "en_US.UTF-8"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(dialmeter_report, a_start_total_carries_into_the_replay_and_a_wrong_one_shows) {
    MeterLog m("C");
    m.work.write("meter/Data.ini", data_ini());
    Result r = m.report("--replay --start-total 12.5 " + m.log());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("from a start total of 12.5 (--start-total)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("differs"), std::string::npos) << r.out;
}

// From 131072 on, where a single-precision total stood still, the meter, its replay and the
// money agree: an hour at 30.00 is counted.
TEST(dialmeter_report, the_replay_counts_past_131072_as_the_meter_does) {
    const MeterLog m("C", data_ini("1.31072E+08"),
                     {"connections connected\nstart 2007-07-02 09:00:00\nrun 3600\ndblclick no\n"
                      "run 1\nclose\n"});
    Result r = m.report("--replay --json --start-total 131072 " + m.log());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto reset = nlohmann::json::parse(r.out).at("replay").at("resets").at(0);
    EXPECT_EQ(reset.at("logged"), "131102");
    EXPECT_EQ(reset.at("replayed").dump(), "131102");
    EXPECT_TRUE(reset.at("agrees").get<bool>());
    EXPECT_EQ(reset.at("tariff").dump(), "131102.0");
}

// Billed per started minute with a fee of 0.50, 4 July 2007 a holiday at Sunday's rates: the
// report's cost of the meter's own log is the meter's total to the cent.
TEST(dialmeter_report, prices_units_fees_and_holidays_as_the_meter_charges_them) {
    std::string ini = crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "LogFile=1",
                            "Summa=0", "BillingUnit=60", "ConnectFee=50", "Limit=5000", "",
                            "[Holidays]", "2007-07-04=Ws", "", "[Stoimost]"});
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            std::string key = day + std::to_string(hour);
            ini += key + "=" + (key == "Ws10" ? "6000" : key == "Sr10" ? "12000" : "3000") + "\r\n";
        }
    }
    const MeterLog m("C", ini,
                     {"connections\nstart 2007-07-04 09:58:00\nrun 2\nconnections connected\n"
                      "run 61\nconnections\nrun 10\nconnections connected\nrun 30\nconnections\n"
                      "run 5\nconnections connected\nrun 3700\nconnections\nrun 86000\n"
                      "connections connected\nrun 200\nconnections\nrun 3\nclose\n"});
    const std::string summa = m.work.read("meter/Data.ini").value_or("");
    const std::size_t at = summa.find("Summa=") + 6;
    const double meter = std::stod(summa.substr(at, summa.find('\r', at) - at)) / 1000;
    Result r = m.report("--json " + m.log());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
    const double cost = nlohmann::json::parse(r.out).at("total").at("cost").get<double>();
    // By hand, each session from the second the meter logged it to the one it logged the drop:
    // 4 fees (2.00); 61 s from 09:58:03, two minutes at Ws9's 30.00 (1.00); 31 s from 09:59:14,
    // one (0.50); 3700 s from 09:59:50, one at Ws9, sixty at Ws10's 60.00 and one at Ws11
    // (61.00); 200 s from 10:54:50 on 5 July, no holiday, four at Cht10's 30.00 (2.00).
    EXPECT_NEAR(meter, 66.50, 1e-9);
    EXPECT_NEAR(cost, meter, 0.005);
    // The line under the meter's figure says how the two charge units, in every form.
    const std::string note =
        "Both the meter and the report charge each started 60 s unit whole, at the rate of the "
        "hour in which it starts; any difference is the ticks' timing (the meter charges a unit "
        "at its next tick).";
    EXPECT_EQ(nlohmann::json::parse(r.out).at("meter").at("note"), note);
    for (const char* form : {"", "--csv --total "}) {
        Result shown = m.report(form + m.log());
        EXPECT_NE(shown.out.find(note), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find("each second at its own hour"), std::string::npos) << shown.out;
    }
    // The limit of 50.00 on the month chart, and the meter's crossing in its log.
    Result page = m.report("--html " + sh(m.work.file("page.html")) + " " + m.log());
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string html = m.work.read("page.html").value_or("");
    EXPECT_NE(html.find("<line id=\"limit\""), std::string::npos);
    EXPECT_NE(html.find(">limit 50.00</text>"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"note\">Both the meter and the report charge each started 60 "
                        "s unit whole"),
              std::string::npos)
        << html;
}

TEST(dialmeter_report, a_progress_bar_only_on_a_terminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script (util-linux) is not installed: no terminal to run in";
    }
    MeterLog m("C");
    // script gives the program a terminal; standard output goes to a file beside it.
    Result r = run(m.work, "script -qec " +
                               sh("LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " --replay " + m.log() +
                                  " >" + sh(m.work.file("report.txt"))) +
                               " /dev/null");
    EXPECT_NE(r.out.find("replaying ["), std::string::npos) << r.out;
    // Each bar is blanked whole once its work is done, however long the log's name made it.
    std::size_t widest = 0;
    std::size_t widest_of_all = 0;
    int blanked = 0;
    for (std::size_t from = 0; from <= r.out.size();) {
        const std::size_t to = std::min(r.out.find('\r', from), r.out.size());
        const std::string part = r.out.substr(from, to - from);
        if (part.find(" [") != std::string::npos) {
            widest = std::max(widest, part.size());
            widest_of_all = std::max(widest_of_all, widest);
        } else if (!part.empty() && part.find_first_not_of(' ') == std::string::npos) {
            EXPECT_GE(part.size(), widest) << r.out;
            widest = 0;
            ++blanked;
        }
        from = to + 1;
    }
    EXPECT_GT(widest_of_all, 60u) << r.out;
    EXPECT_GE(blanked, 1) << r.out;
    EXPECT_EQ(m.work.read("report.txt").value_or("").find('\r'), std::string::npos);
    Result piped = m.report("--replay " + m.log());
    EXPECT_EQ(piped.err, "");
}

TEST(dialmeter_report, a_reset_in_a_later_run_is_replayed_from_what_that_run_loaded) {
    MeterLog m("C", data_ini("1234"),
               {"connections connected\nstart 2007-07-02 09:00:00\nrun 600\nclose\n",
                "connections connected\nstart 2007-07-03 09:00:00\nrun 900\nclose\n",
                // a double-click half a second into its logged second, after that second's tick
                "connections connected\nstart 2007-07-04 09:00:00\nrun 300.5\ndblclick no\nrun "
                "60\nclose\n"});
    Result r = m.report("--replay --json --start-total 1.234 " + m.log());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto replay = nlohmann::json::parse(r.out).at("replay");
    EXPECT_TRUE(replay.at("resets").at(0).at("agrees").get<bool>()) << replay.dump();
    EXPECT_EQ(replay.at("resets").at(0).at("decided"), "the final Summa agrees");
    EXPECT_TRUE(replay.at("summa_agrees").get<bool>());
}

// 345 sessions each found and lost within one logged second (the watch every 100 ms, a tick
// between), at 60.00 an hour by the started minute with a fee of 0.50: the meter charged each
// 1.50, and so do the report and the replay, to the cent and bit for bit.
TEST(dialmeter_report, sessions_within_one_logged_second_cost_what_the_meter_charged) {
    std::string scenario = "start 2007-07-03 10:00:00\n";
    for (int n = 0; n < 345; ++n) {
        // Found at .500 with the tick there, lost at .800 of the same second.
        scenario += "run 0.4\nconnections connected\nrun 0.3\nconnections\nrun 4.3\n";
    }
    MeterLog m(
        "C",
        every_hour_at(crlf({"[General]", "IntervalInet=100", "IntervalReDraw=500", "LogFile=1",
                            "BillingUnit=60", "ConnectFee=50", "Summa=0", "[Stoimost]"}),
                      "6000"),
        {scenario + "close\n"});
    Result r = m.report("--json --replay " + m.log());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("total").at("sessions"), 345);
    EXPECT_EQ(j.at("total").at("cost").get<double>(), 517.50);
    EXPECT_EQ(j.at("meter").at("figure").get<double>(), 517.50) << j.at("meter").dump();
    EXPECT_EQ(j.at("sessions").at(0).at("seconds"), 0);
    EXPECT_EQ(j.at("sessions").at(0).at("cost").get<double>(), 1.50);
    EXPECT_TRUE(j.at("replay").at("summa_agrees").get<bool>()) << j.at("replay").dump();
    EXPECT_EQ(j.at("replay").at("final_summa"), j.at("replay").at("logged_summa"));
}

// A session a year long and one 7,600 years long, each in a log of four lines: the first
// replayed hour by hour to the tariff's price within the ticks' rounding, the second refused
// with its reason at once, in every form, with exit status 1.
TEST(dialmeter_report, long_sessions_are_replayed_or_refused_at_once) {
    TempFolder work;
    std::string ini = data_ini();
    ini.erase(ini.find("Summa=0\r\n"), 9);
    work.write("Data.ini", ini);
    auto log = [&](const char* end_year) {
        // The meter's four messages in Windows-1251.
        std::string bytes;
        for (std::string line :
             {"01/01/2010 00:00:00: " +
                  std::string(
                      "\xc7\xe0\xef\xf3\xf1\xea\x20\xef\xf0\xe8\xeb\xee\xe6\xe5\xed\xe8\xff"),
              "01/01/2010 00:00:01: " +
                  std::string("\xce\xe1\xed\xe0\xf0\xf3\xe6\xe5\xed\xe0\x20\xf1\xe2\xff\xe7\xfc\x20"
                              "\xf1\x20\xf1\xe5\xf2\xfc\xfe"),
              "01/01/YYYY 00:00:01: " + std::string("\xd1\xe2\xff\xe7\xfc\x20\xf1\x20\xf1\xe5\xf2"
                                                    "\xfc\xfe\x20\xef\xee\xf2\xe5\xf0\xe5\xed\xe0"),
              "01/01/YYYY 00:00:02: " +
                  std::string(
                      "\xc7\xe0\xe2\xe5\xf0\xf8\xe5\xed\xe8\xe5\x20\xf0\xe0\xe1\xee\xf2\xfb")}) {
            if (const std::size_t yy = line.find("YYYY"); yy != std::string::npos) {
                line.replace(yy, 4, end_year);
            }
            bytes += line + "\r\n";
        }
        work.write("LogFile.log", bytes);
        return "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) +
               " --date-form MM/dd/yyyy --time-form HH:mm:ss --replay ";
    };
    // 2010 to 2011: 8760 hours at 30.00, less the 60.00 and 15.00 of 52 Saturday and Sunday
    // nights' hours.
    const std::string year = log("2011");
    Result json = run(work, year + "--json " + sh(work.file("LogFile.log")));
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    const nlohmann::json replay = nlohmann::json::parse(json.out).at("replay");
    EXPECT_TRUE(replay.at("refused").is_null());
    EXPECT_NEAR(replay.at("final_total").get<double>(), replay.at("tariff").get<double>(), 0.02)
        << replay.dump();
    EXPECT_GT(replay.at("final_total").get<double>(), 262000);

    const std::string ages = log("9610");
    for (const char* form : {"", "--json ", "--csv "}) {
        Result refused = run(work, ages + form + sh(work.file("LogFile.log")));
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        EXPECT_NE(refused.out.find("66620232 hours online (7600 years), more than a replay takes "
                                   "on at once"),
                  std::string::npos)
            << refused.out;
    }
}

// A log of one day in the user's own forms, written by a meter whose clock ran years ahead:
// read in those forms with no question of day or month (07.03 reads as 3 July too), and its
// month projected from the log's last day, not from the machine's clock.
TEST(dialmeter_report, a_one_day_log_past_the_clock_in_the_users_forms) {
    MeterLog m("ru_RU.UTF-8", data_ini(),
               {"connections connected\nstart 2099-03-07 20:00:00\nrun 3600\nclose\n"});
    Result r = m.report("--months " + m.log());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("--date-form"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("read as"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2099-03  1:00:00         1  30,00  projected 132,86 (7 of 31 days)"),
              std::string::npos)
        << r.out;
}

// The meter's clock set a day ahead during a session and put right before the next start, and
// set an hour back during another: the report says where the log's time goes back and which
// sessions that touches, in every form and on standard error, and how they are priced: the
// first as logged (the meter, counting its units by the steady clock, charged only the seconds
// online), the second, whose end comes before its start, at its fee and first unit alone.
TEST(dialmeter_report, a_clock_set_ahead_and_back_is_named_in_every_form) {
    const MeterLog m(
        "C",
        every_hour_at(crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "LogFile=1",
                            "BillingUnit=60", "ConnectFee=50", "[Stoimost]"}),
                      "3600"),
        {"start 2007-07-03 10:00:00\nrun 2\nconnections connected\nrun 8\n"
         "clock 2007-07-04 10:00:10\nrun 8\nconnections\nrun 2\nclose\n",
         "start 2007-07-03 10:05:00\nrun 2\nconnections connected\nrun 8\n"
         "clock 2007-07-03 09:05:10\nrun 8\nconnections\nrun 2\nclose\n"});
    const TempFolder& work = m.work;
    const std::string log = m.log();
    const std::string report =
        "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " --date-form MM/dd/yy --time-form HH:mm:ss ";
    const std::string steps =
        "The log's time goes back 2 times, where the clock was set back (or set ahead before "
        "and put right): line 6, from 2007-07-04 10:00:20 to 2007-07-03 10:05:00; line 9, from "
        "2007-07-03 10:05:03 to 2007-07-03 09:05:19";
    const std::string sessions =
        "2 sessions span a change of the clock (lines 3 to 4, 8 to 9): priced as logged, "
        "24:00:16 online; a session whose end comes before its start at its fee and first unit "
        "alone";
    Result text = run(work, report + "--sessions " + log);
    EXPECT_EQ(text.status, 0) << text.err;
    for (const std::string* note : {&steps, &sessions}) {
        EXPECT_NE(text.out.find(*note + "\n"), std::string::npos) << text.out;
        EXPECT_NE(text.err.find(*note + "\n"), std::string::npos) << text.err;
    }
    // The fee and the 1441 minutes started at 36.00 an hour; the fee and one minute.
    EXPECT_NE(text.out.find("2 sessions in 2 runs, 24:00:16 online, cost 866.20"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("865.10  ended, the clock set back after it"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("1.10  ended, the clock set back within it: logged to 2007-07-03 "
                            "09:05:19"),
              std::string::npos)
        << text.out;
    Result csv = run(work, report + "--sessions --csv " + log);
    EXPECT_NE(csv.out.find(",1.10,\"ended, the clock set back within it: logged to 2007-07-03 "
                           "09:05:19\"\r\n"),
              std::string::npos)
        << csv.out;
    Result total = run(work, report + "--total --csv " + log);
    EXPECT_NE(total.out.find(steps + ". " + sessions + "."), std::string::npos) << total.out;
    Result json = run(work, report + "--json " + log);
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j.at("clock").at("steps"), 2);
    EXPECT_EQ(j.at("clock").at("first_steps").at(1).at("line"), 9);
    EXPECT_EQ(j.at("clock").at("sessions"), 2);
    EXPECT_EQ(j.at("clock").at("notes").at(1), sessions);
    EXPECT_EQ(j.at("sessions").at(0).at("ended"), "ended, the clock set back after it");
    Result page = run(work, report + "--html " + sh(work.file("page.html")) + " " + log);
    ASSERT_EQ(page.status, 0) << page.err;
    EXPECT_NE(work.read("page.html").value_or("").find("<p class=\"note warn\">" + sessions),
              std::string::npos);
}

TEST(dialmeter_report, the_default_view_and_a_what_if_tariff) {
    MeterLog m("C");
    Result r = m.report("--today 2007-07-20 " + m.log());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 sessions in 3 runs, 4:15:01"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2007-07  4:15:01         3  153.75  projected 238.31 (20 of 31 days)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("2007-07-08  Sun  1:59:59         1  59.99"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 session has no logged end"), std::string::npos) << r.out;
    Result later = m.report("--from 2008-01-01 " + m.log());
    EXPECT_EQ(later.status, 0);
    EXPECT_NE(later.out.find("Reported: nothing, the days asked for lie outside the log\n"),
              std::string::npos)
        << later.out;
    EXPECT_NE(later.out.find("0 sessions in 0 runs"), std::string::npos) << later.out;
    // The same sessions at a flat 10.00 an hour: 15301 s, 42.50.
    m.work.write("flat.ini", every_hour_at("[Stoimost]\r\n", "1000"));
    m.work.write("half.ini", "[Stoimost]\r\nPn0=1000\r\n");
    Result half = m.report("--tariff " + sh(m.work.file("half.ini")) + " " + m.log());
    EXPECT_NE(half.out.find("(167 of its 168 rates missing: those hours cost nothing)"),
              std::string::npos)
        << half.out;
    Result what_if =
        m.report("--months --csv --tariff " + sh(m.work.file("flat.ini")) + " " + m.log());
    ASSERT_EQ(what_if.status, 0) << what_if.err;
    EXPECT_EQ(what_if.out,
              crlf({"month,seconds,sessions,cost,projected", "2007-07,15301,3,42.50,"}));
}

// The meter's own figure beside the report's cost in every form, with the line that explains
// the difference; the resets beside the report's cost since the reset before.
TEST(dialmeter_report, the_meters_own_figure_beside_the_cost_in_every_form) {
    MeterLog m("ru_RU.UTF-8");
    const std::string summa =
        run(m.work, "sed -n 's/^Summa=//p' " + sh(m.work.file("meter/Data.ini")) + " | tr -d '\\r'")
            .out;
    ASSERT_FALSE(summa.empty());
    const std::string logged = summa.substr(0, summa.find('\n'));
    // Shown in the user's number form beside the report's figures.
    std::string shown = logged;
    std::replace(shown.begin(), shown.end(), '.', ',');
    const std::string note =
        "The meter charges a whole tick at the rate of the hour in which the tick falls; the "
        "report charges each second at its own hour.";
    Result text = m.report(m.log());
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("cost 153,75\nThe meter's own figure: Summa " + shown +
                            " in the Data.ini beside the log, the figure "),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("; the last reset logged "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(note), std::string::npos) << text.out;
    Result csv = m.report("--csv --total " + m.log());
    EXPECT_TRUE(
        csv.out.starts_with("seconds,sessions,cost,meter_summa,meter_figure,note\r\n"
                            "15301,3,153.75," +
                            logged + ","))
        << csv.out;
    EXPECT_NE(csv.out.find(note), std::string::npos) << csv.out;
    nlohmann::json j = nlohmann::json::parse(m.report("--json " + m.log()).out);
    EXPECT_EQ(j.at("meter").at("summa"), logged);
    EXPECT_EQ(j.at("meter").at("note"), note);
    EXPECT_EQ(j.at("total").at("cost"), 153.75);
    ASSERT_EQ(j.at("resets").size(), 4u);
    // The first reset, half an hour after the start at 30.00: 15.00 since the log began.
    EXPECT_EQ(j.at("resets").at(0).at("cost_since_previous"), 15.0);
    Result page = m.report("--html " + sh(m.work.file("page.html")) + " " + m.log());
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string html = m.work.read("page.html").value_or("");
    EXPECT_NE(html.find("s own figure"), std::string::npos);
    EXPECT_NE(html.find("Summa " + shown + " in the Data.ini beside the log"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"note\">" + note + "</p>"), std::string::npos);
}

TEST(dialmeter_report, skipped_lines_are_counted_and_named_on_standard_error) {
    MeterLog m("C");
    std::string log = m.work.read("meter/LogFile.log").value_or("");
    m.work.write("meter/LogFile.log",
                 "hello\r\n" + log + "2007-07-10 10:00:00: \xc7\xe0\xef\xf3\r\n07/10/07 10:0");
    Result r = m.report("--json " + m.log());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("LogFile.log:1: skipped: hello"), std::string::npos) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j.at("skipped"), 3);
    EXPECT_EQ(j.at("first_skipped").at(2).at("text"), "07/10/07 10:0");
    EXPECT_EQ(j.at("sessions").size(), 3u);
}

// A real meter answered the Yes of a reset three seconds after its question: the ticks while
// it stood were lost with the total, and its Summa lies six ticks below the replay's, which
// answers at once. The log leaves the answer open up to a second after its next line, and the
// drop's moment a second either way: that tolerance decides, and the replay says how it is made
// up. A Summa one and a half ticks above lies within it too; one three ticks above differs.
TEST(dialmeter_report, a_yes_answered_late_agrees_within_what_the_log_leaves_open) {
    const MeterLog m("C", data_ini(),
                     {"connections connected\nstart 2007-07-03 10:00:00\nrun 600\n"
                      "dblclick yes\nrun 5\nconnections\nrun 60\nclose\n"});
    // 30.00 an hour, IntervalReDraw 500: a tick is 4.1666 thousandths; 11 of them after the Yes.
    const std::string ini = m.work.read("meter/Data.ini").value_or("");
    ASSERT_NE(ini.find("Summa=45.83333333333333\r\n"), std::string::npos) << ini;
    auto with_summa = [&](const char* summa) {
        std::string text = ini;
        text.replace(text.find("Summa=45.83333333333333"), 23, std::string("Summa=") + summa);
        m.work.write("meter/Data.ini", text);
        return m.report("--replay " + m.log());
    };
    Result late = with_summa("20.83333333333333");
    EXPECT_EQ(late.status, 0) << late.out << late.err;
    EXPECT_NE(late.out.find("Data.ini's Summa 20.83333333333333: within"), std::string::npos)
        << late.out;
    // The lost line's second either way, two ticks; 14 ticks from the click to a second after
    // that line, below only.
    const std::string tolerance =
        "the meter's figure may lie up to 0.06666667 below and 0.008333333 above the replay's\n"
        "  (for Data.ini's Summa: 1 moment the log gives only to the second, each 2 ticks of 500 "
        "ms either way; 14 ticks below while a Yes may have waited, up to a second after the "
        "next logged line;";
    EXPECT_NE(late.out.find("The replay agrees within what the log leaves open: " + tolerance),
              std::string::npos)
        << late.out;
    Result json = m.report("--replay --json " + m.log());
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json replay = nlohmann::json::parse(json.out).at("replay");
    EXPECT_TRUE(replay.at("summa_within").get<bool>());
    EXPECT_TRUE(replay.at("reproduces").get<bool>());
    EXPECT_EQ(replay.at("summa_open_moments"), 1);
    EXPECT_EQ(replay.at("summa_open_question_ticks"), 14);
    Result csv = m.report("--replay --csv " + m.log());
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find(",Summa 20.83333333333333,Summa 45.83333333333333,within,0.05,,"
                           "0.06666667,0.008333333\r\n"),
              std::string::npos)
        << csv.out;
    Result inside = with_summa("52.08333333333333");
    EXPECT_EQ(inside.status, 0) << inside.out << inside.err;
    EXPECT_NE(inside.out.find("Data.ini's Summa 52.08333333333333: within"), std::string::npos)
        << inside.out;
    Result above = with_summa("58.33333333333333");
    EXPECT_EQ(above.status, 1) << above.out << above.err;
    EXPECT_NE(above.out.find("Data.ini's Summa 58.33333333333333: differs"), std::string::npos)
        << above.out;
    // The tolerance it was judged by, said with the verdict.
    EXPECT_NE(above.out.find("The replay differs by more than the log leaves open: " + tolerance),
              std::string::npos)
        << above.out;
}

// Two-digit years are read in the window the log's own dates place: here the year its file
// last changed, the latest date it can hold, and not today; also in forms the user names.
TEST(dialmeter_report, two_digit_years_take_their_window_from_the_file) {
    TempFolder work;
    work.write("Data.ini", data_ini());
    const std::string found =
        "\xce\xe1\xed\xe0\xf0\xf3\xe6\xe5\xed\xe0 \xf1\xe2\xff\xe7\xfc \xf1 \xf1\xe5\xf2\xfc\xfe";
    const std::string lost =
        "\xd1\xe2\xff\xe7\xfc \xf1 \xf1\xe5\xf2\xfc\xfe "
        "\xef\xee\xf2\xe5\xf0\xe5\xed\xe0";
    work.write("LogFile.log",
               "01.06.70 10:00:00: " + found + "\r\n01.06.70 10:20:00: " + lost + "\r\n");
    const std::string log = sh(work.file("LogFile.log"));
    const std::string report =
        "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " --today 2026-12-26 --sessions --csv ";
    struct Row {
        const char* changed;
        const char* forms;
        const char* start;
    };
    const Row rows[] = {
        {"2071-01-01", "", "2070-06-01 10:00:00"},
        {"2071-01-01", "--date-form dd.MM.yy --time-form HH:mm:ss ", "2070-06-01 10:00:00"},
        {"2026-12-26", "", "1970-06-01 10:00:00"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(run(work, std::string("touch -d ") + row.changed + " " + log).status, 0);
        Result r = run(work, report + row.forms + log);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("\n") + row.start + ","), std::string::npos)
            << row.changed << " " << row.forms << "\n"
            << r.out << r.err;
    }
}

TEST(dialmeter_report, a_log_written_under_other_forms) {
    MeterLog m("ru_RU.UTF-8");
    Result plain = m.report("--sessions --csv " + m.log());  // under ru_RU: read as written
    Result c =
        run(m.work, "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) +
                        " --date-form dd.MM.yyyy --time-form %H:%M:%S --sessions --csv " + m.log());
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, plain.out);
    // Forms that read the log as nothing are the user's mistake: said, and exit 1.
    Result wrong = run(m.work, "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) +
                                   " --date-form MM/dd/yy --json " + m.log());
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(nlohmann::json::parse(wrong.out).at("sessions").size(), 0u);
    EXPECT_NE(wrong.err.find("dated lines read as MM/dd/yy HH:mm:ss: the log is in another form"),
              std::string::npos)
        << wrong.err;
}

// Logs the meter wrote in seven locales, each reported in two others: read whatever their
// forms, the forms said when they are not the reader's, the sessions those priced by hand.
TEST(dialmeter_report, a_log_of_any_locale_is_read) {
    const std::string sessions = crlf(
        {"start,end,seconds,cost,ended", "2007-07-07 22:30:00,2007-07-08 00:15:01,6301,78.75,ended",
         "2007-07-08 10:00:06,2007-07-08 12:00:05,7199,59.99,unlogged",
         "2007-07-09 20:00:00,2007-07-09 20:30:01,1801,15.01,shut-down"});
    struct Row {
        const char* locale;
        const char* first_line;  // how the meter dated its first line
        const char* said;        // to a reader in C
    };
    const Row rows[] = {
        {"C", "07/07/07 22:30:00: ", ""},
        {"en_US.UTF-8", "07/07/2007 10:30:00 PM: ", "dates read as M/d/yyyy, times as h:mm:ss tt"},
        {"en_GB.UTF-8", "07/07/07 22:30:00: ", "dates read as dd/MM/yy, times as H:mm:ss"},
        {"ru_RU.UTF-8", "07.07.2007 22:30:00: ", "dates read as dd.MM.yyyy, times as H:mm:ss"},
        {"uk_UA.UTF-8", "07.07.07 22:30:00: ", "dates read as dd.MM.yy, times as H:mm:ss"},
        {"de_DE.UTF-8", "07.07.2007 22:30:00: ", "dates read as dd.MM.yyyy, times as H:mm:ss"},
        {"fr_FR.UTF-8", "07/07/2007 22:30:00: ", "dates read as dd/MM/yyyy, times as H:mm:ss"},
    };
    for (const Row& row : rows) {
        MeterLog m(row.locale);
        EXPECT_TRUE(m.work.read("meter/LogFile.log").value_or("").starts_with(row.first_line))
            << row.locale << ": " << m.work.read("meter/LogFile.log").value_or("");
        for (const char* reader : {"C", "ru_RU.UTF-8"}) {
            Result r = run(m.work, std::string("LC_ALL=") + reader + " " +
                                       sh(DIALMETER_REPORT_PATH) + " --sessions --csv " + m.log());
            EXPECT_EQ(r.status, 0) << row.locale << " in " << reader << ": " << r.err;
            EXPECT_EQ(r.out, sessions) << row.locale << " in " << reader << ": " << r.err;
            if (std::string(reader) == "C") {
                EXPECT_EQ(r.err, *row.said
                                     ? "dialmeter-report: " + m.work.file("meter/LogFile.log") +
                                           ": " + row.said + " (not your own forms)\n"
                                     : std::string())
                    << row.locale;
            }
        }
    }
}

// The wording: an empty log is one line with its reason; --replay with --csv is the replay's
// table, one row a reset and the end; one session, one run.
TEST(dialmeter_report, an_empty_log_is_one_line_and_the_replay_has_its_csv) {
    TempFolder work;
    work.write("LogFile.log", "");
    work.write("Data.ini", data_ini());
    Result empty =
        run(work, "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " " + sh(work.file("LogFile.log")));
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, work.file("LogFile.log") +
                             ": the log is empty: no log yet: the meter writes LogFile.log beside "
                             "its Data.ini when LogFile=1\n");

    MeterLog m("C");
    Result csv = m.report("--replay --csv " + m.log());
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(
        csv.out.starts_with("time,logged,replayed,agrees,tariff,answer,open_below,open_above\r\n"
                            "2007-07-07 23:00:00,15.00417,15.00417,agrees,15.00,"
                            "no (the next figure agrees),0.025,0.025\r\n"))
        << csv.out;
    EXPECT_NE(csv.out.find("\r\n,Summa "), std::string::npos) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 6) << csv.out;
    EXPECT_EQ(m.report("--replay --csv --days " + m.log()).status, 2);

    MeterLog one("C");
    one.work.write("meter/LogFile.log",
                   one.work.read("meter/LogFile.log").value_or("").substr(0, 200));
    Result text = one.report(one.log());
    EXPECT_NE(text.out.find("1 session in 1 run, "), std::string::npos) << text.out;
}

struct BadCase {
    const char* name;
    const char* args;
    int status;
    const char* err;  // the first line of standard error holds this
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class dialmeter_report_bad : public ::testing::TestWithParam<BadCase> {};

TEST_P(dialmeter_report_bad, one_line_and_exit_2) {
    const BadCase& c = GetParam();
    TempFolder work;
    work.write("LogFile.log", "");
    work.write("Data.ini", data_ini());
    std::string args = c.args;
    for (std::size_t at; (at = args.find("DIR")) != std::string::npos;) {
        args.replace(at, 3, work.path());
    }
    Result r = run(work, "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " " + args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string first = r.err.substr(0, r.err.find('\n'));
    std::string expected = c.err;
    for (std::size_t at; (at = expected.find("DIR")) != std::string::npos;) {
        expected.replace(at, 3, work.path());
    }
    EXPECT_NE(first.find(expected), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    cases, dialmeter_report_bad,
    ::testing::Values(
        BadCase{"missing_log", "DIR/nothing.log", 2,
                "DIR/nothing.log: no log yet: the meter writes LogFile.log beside its Data.ini "
                "when LogFile=1"},
        BadCase{"log_is_a_folder", "DIR", 2, ": cannot read the log"},
        BadCase{"missing_tariff", "--tariff DIR/none.ini DIR/LogFile.log", 2,
                "DIR/none.ini: cannot read the tariff"},
        BadCase{"unknown_option", "--weekly DIR/LogFile.log", 2, "unknown option '--weekly'"},
        BadCase{"bad_date", "--from 2007-02-30 DIR/LogFile.log", 2,
                "--from: not a date as YYYY-MM-DD: 2007-02-30"},
        BadCase{"to_before_from", "--from 2007-03-01 --to 2007-02-01 DIR/LogFile.log", 2,
                "is before --from"},
        BadCase{"two_csv_tables", "--csv --days --months DIR/LogFile.log", 2,
                "--csv prints one table"},
        BadCase{"bad_date_form", "--date-form MMMM DIR/LogFile.log", 2, "month names"},
        BadCase{"missing_value", "DIR/LogFile.log --tariff", 2, "--tariff needs a value"},
        BadCase{"bad_start_total", "--replay --start-total x DIR/LogFile.log", 2,
                "--start-total: not a number: x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(dialmeter_report, help_and_version) {
    TempFolder work;
    Result help = run(work, sh(DIALMETER_REPORT_PATH) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: dialmeter-report [options] [LOG]\n"));
    EXPECT_NE(help.out.find("Examples:"), std::string::npos);
    EXPECT_EQ(help.err, "");
    Result version = run(work, sh(DIALMETER_REPORT_PATH) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dialmeter-report " DIALMETER_VERSION_TEXT "\n");
    Result unknown = run(work, sh(DIALMETER_REPORT_PATH) + " -x");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "dialmeter-report: unknown option '-x'\nTry 'dialmeter-report --help'\n");
    EXPECT_EQ(unknown.out, "");
}

// Help, usage, the text report, the replay and the page in the user's language, every figure
// of a line in the user's number form (the meter's Summa as it stands beside the report's
// cost); the CSV and the JSON the same bytes in every language.
TEST(dialmeter_report, speaks_the_users_language_and_keeps_its_machine_forms) {
    // Written in the C locale: Summa with a point, whatever the report's user has.
    MeterLog m("C");
    const Result stored = run(
        m.work, "sed -n 's/^Summa=//p' " + sh(m.work.file("meter/Data.ini")) + " | tr -d '\\r\\n'");
    const std::string summa = stored.out;
    ASSERT_NE(summa.find('.'), std::string::npos) << summa;
    for (const auto& row : test_languages::kUserEnvironments) {
        SCOPED_TRACE(row.assignments);
        std::string shown = summa;
        shown[shown.find('.')] = row.separator;
        const std::string figure = std::string("76") + row.separator + "25625";

        const Result help = m.report_in(row.assignments, "--help");
        EXPECT_TRUE(help.out.starts_with(
            row.russian ? "использование: dialmeter-report [параметры] [ЖУРНАЛ]\n"
                        : "usage: dialmeter-report [options] [LOG]\n"))
            << help.out;
        const Result usage = m.report_in(row.assignments, "--weeks");
        EXPECT_EQ(usage.status, 2);
        EXPECT_EQ(usage.err, row.russian ? "dialmeter-report: неизвестный параметр «--weeks»\n"
                                           "Справка: «dialmeter-report --help»\n"
                                         : "dialmeter-report: unknown option '--weeks'\n"
                                           "Try 'dialmeter-report --help'\n");

        const Result text = m.report_in(row.assignments, "--days --replay " + m.log());
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_NE(
            text.out.find(row.russian
                              ? "Собственное показание счётчика: Summa " + shown +
                                    " в Data.ini рядом с журналом, показание " + figure + ";"
                              : "The meter's own figure: Summa " + shown +
                                    " in the Data.ini beside the log, the figure " + figure + ";"),
            std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find(row.russian ? "\n2007-07-07  Сб  1:45:01       1      78" +
                                                  std::string(1, row.separator) + "75\n"
                                            : "\n2007-07-07  Sat  1:45:01         1  78" +
                                                  std::string(1, row.separator) + "75\n"),
                  std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find(row.russian ? "); Summa " + shown + " из Data.ini: совпадает; "
                                            : "; Data.ini's Summa " + shown + ": the same; "),
                  std::string::npos)
            << text.out;

        const Result page =
            m.report_in(row.assignments, "--html " + sh(m.work.file("page.html")) + " " + m.log());
        EXPECT_EQ(page.status, 0) << page.err;
        const std::string html = m.work.read("page.html").value_or("");
        EXPECT_NE(html.find(row.russian ? "<html lang=\"ru\">" : "<html lang=\"en\">"),
                  std::string::npos);
        EXPECT_NE(
            html.find(row.russian ? "<h1>Куда ушли деньги</h1>" : "<h1>Where the money went</h1>"),
            std::string::npos);
        // The heat map's rows as the tables and the grid name the days.
        EXPECT_NE(html.find(row.russian ? "text-anchor=\"end\">Сб</text>"
                                        : "text-anchor=\"end\">Sat</text>"),
                  std::string::npos);
        EXPECT_NE(
            html.find("<small>Summa " + shown + (row.russian ? " в Data.ini" : " in the Data.ini")),
            std::string::npos);

        // The same bytes as in English under the same locale: the answers' reasons, and where
        // the log's forms are not the user's (a comma's locale here), how they were read.
        for (const bool json : {false, true}) {
            const std::string args = (json ? "--json --replay " : "--csv --replay ") + m.log();
            const Result machine = m.report_in(row.assignments, args);
            EXPECT_EQ(machine.status, 0) << machine.err;
            EXPECT_EQ(machine.out,
                      m.report_in(row.assignments + std::string(" LANGUAGE=en"), args).out);
            EXPECT_NE(machine.out.find(json ? "\"decided\": \"the next figure agrees\""
                                            : ",agrees,15.00,no (the next figure agrees),"),
                      std::string::npos)
                << machine.out;
            if (json && row.separator == ',') {
                EXPECT_NE(
                    machine.out.find("\"forms\": \"dates read as MM/dd/yy, times as H:mm:ss\""),
                    std::string::npos)
                    << machine.out;
            }
        }
    }
}

TEST(dialmeter_report, the_log_beside_the_program_by_default) {
    MeterLog m("C");
    std::filesystem::copy_file(DIALMETER_REPORT_PATH, m.work.file("meter/dialmeter-report"));
    Result r = run(m.work, "cd / && LC_ALL=C " + sh(m.work.file("meter/dialmeter-report")) +
                               " --months --csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2007-07,15301,3,153.75,"), std::string::npos) << r.out;
}

TEST(dialmeter_report, a_page_that_cannot_be_stored_leaves_what_was_there) {
    MeterLog m("C");
    std::filesystem::create_directory(m.work.file("page.html"));
    Result r = m.report("--html " + sh(m.work.file("page.html")) + " " + m.log());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("page.html: cannot store the page: "), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(m.work.file("page.html")));
    EXPECT_EQ(m.work.names(),
              (std::vector<std::string>{"err", "meter", "out", "page.html", "scenario.txt"}));
}

// Hostile input: a FIFO would block the reading and /dev/zero never end. Both are refused
// before anything is opened (the timeout only keeps a fault from hanging the suite).
TEST(dialmeter_report, what_is_no_regular_file_is_refused_at_once) {
    TempFolder work;
    work.write("LogFile.log", "");
    work.write("Data.ini", data_ini());
    ASSERT_EQ(mkfifo(work.file("fifo").c_str(), 0600), 0);
    const std::string fifo = sh(work.file("fifo"));
    const std::string log = sh(work.file("LogFile.log"));
    for (const std::string& args : {fifo, std::string("/dev/zero"), "--tariff " + fifo + " " + log,
                                    "--tariff /dev/zero " + log}) {
        Result r = run(work, "timeout 20 " + sh(DIALMETER_REPORT_PATH) + " " + args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.err;
        EXPECT_NE(r.err.find(": not a regular file\n"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Memory that runs out is said in one line, exit status 2, never an abort: the 1,200,000 lines
// that --replay keeps for the meter's core need some 60 MB, and the report is given 40 MB of
// address space (its start needs less than 20). The terminal's --sessions keeps none of them.
TEST(dialmeter_report, memory_that_runs_out_is_one_line) {
    TempFolder work;
    work.write("Data.ini", data_ini());
    const std::string make_log =
        "found=$(printf '\xd0\x9e\xd0\xb1\xd0\xbd\xd0\xb0\xd1\x80\xd1\x83\xd0\xb6\xd0\xb5\xd0\xbd"
        "\xd0\xb0 \xd1\x81\xd0\xb2\xd1\x8f\xd0\xb7\xd1\x8c \xd1\x81 \xd1\x81\xd0\xb5\xd1\x82\xd1"
        "\x8c\xd1\x8e' | iconv -f UTF-8 -t CP1251); "
        "lost=$(printf '\xd0\xa1\xd0\xb2\xd1\x8f\xd0\xb7\xd1\x8c \xd1\x81 \xd1\x81\xd0\xb5\xd1\x82"
        "\xd1\x8c\xd1\x8e \xd0\xbf\xd0\xbe\xd1\x82\xd0\xb5\xd1\x80\xd0\xb5\xd0\xbd\xd0\xb0' | "
        "iconv -f UTF-8 -t CP1251); "
        "awk -v found=\"$found\" -v lost=\"$lost\" 'BEGIN { for (d = 0; d < 25000; d++) { "
        "date = sprintf(\"%04d-%02d-%02d\", 2000 + int(d / 336), 1 + int(d / 28) % 12, 1 + d % "
        "28); "
        "for (h = 0; h < 24; h++) { printf \"%s %02d:00:00: %s\\r\\n%s %02d:20:00: %s\\r\\n\", "
        "date, h, found, date, h, lost; if (d * 24 + h >= 600000) exit } } }' >LogFile.log";
    ASSERT_EQ(run(work, "(cd " + sh(work.path()) + " && " + make_log + ")").status, 0);
    Result r = run(work, "ulimit -v 40000; " + sh(DIALMETER_REPORT_PATH) +
                             " --date-form yyyy-MM-dd --time-form HH:mm:ss --replay " +
                             sh(work.file("LogFile.log")));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "dialmeter-report: out of memory\n");
    Result sessions = run(work, "ulimit -v 40000; " + sh(DIALMETER_REPORT_PATH) +
                                    " --date-form yyyy-MM-dd --time-form HH:mm:ss --sessions " +
                                    sh(work.file("LogFile.log")));
    EXPECT_EQ(sessions.status, 0) << sessions.err;
    EXPECT_NE(sessions.out.find("600000 sessions in 1 run"), std::string::npos);
    EXPECT_EQ(std::count(sessions.out.begin(), sessions.out.end(), '\n'), 600000 + 8)
        << sessions.out.substr(0, 2000);
}

// Control bytes in the log never reach a terminal or a spreadsheet raw, and the JSON stays
// valid UTF-8 whatever the bytes of the log's name and lines.
TEST(dialmeter_report, hostile_bytes_in_the_log_and_its_name) {
    TempFolder work;
    const std::string name = "log\xff\xfe.log";
    work.write("Data.ini", data_ini());
    // A reset whose figure is a formula with an ESC in it, an ESC line, a NUL line, a long line.
    work.write(name,
               "2007-07-03 10:00:00: \xce\xe1\xed\xf3\xeb\xe5\xed\xe8\xe5 "
               "\xf1\xf7\xe5\xf2\xf7\xe8\xea\xe0: =1+2\x1b[2J -> 0\r\n"
               "\x1b]0;owned\x07\r\n" +
                   std::string("a\0b\r\n", 5) + std::string(100000, 'x') + "\r\n");
    const std::string command = "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) +
                                " --date-form yyyy-MM-dd --time-form HH:mm:ss " +
                                sh(work.file(name)) + " ";
    Result json = run(work, command + "--json");
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json j = nlohmann::json::parse(json.out);  // throws on invalid UTF-8
    EXPECT_EQ(j.at("version"), 3);
    EXPECT_EQ(j.at("log").get<std::string>().substr(work.path().size()),
              "/log\xef\xbf\xbd\xef\xbf\xbd.log");
    EXPECT_EQ(j.at("resets").at(0).at("figure"), "=1+2\x1b[2J");
    EXPECT_EQ(j.at("first_skipped").at(0).at("text"), "\x1b]0;owned\x07");
    EXPECT_EQ(j.at("first_skipped").at(1).at("text"), std::string("a\0b", 3));
    // The long line is named by its first characters only.
    EXPECT_EQ(j.at("first_skipped").at(2).at("text"), std::string(60, 'x') + "...");
    EXPECT_EQ(json.err.find('\x1b'), std::string::npos) << json.err;
    EXPECT_NE(json.err.find(":2: skipped: \\x1B]0;owned\\x07\n"), std::string::npos) << json.err;
    EXPECT_NE(json.err.find(":3: skipped: a\\x00b\n"), std::string::npos) << json.err;
    EXPECT_LT(json.err.size(), 1000u);

    Result text = run(work, command + "--resets");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("=1+2\\x1B[2J"), std::string::npos) << text.out;
    Result csv = run(work, command + "--resets --csv");
    EXPECT_EQ(csv.out,
              crlf({"time,figure,cost_since_previous", "2007-07-03 10:00:00,'=1+2\\x1B[2J,0.00"}));
}

// The page is stored as Data.ini is: through a symbolic link to its target, with the old
// page's mode, and no temporary file left beside it.
TEST(dialmeter_report, the_page_follows_its_link_and_keeps_its_mode) {
    MeterLog m("C");
    std::filesystem::create_directory(m.work.file("pages"));
    m.work.write("pages/real.html", "an old page");
    ASSERT_EQ(chmod(m.work.file("pages/real.html").c_str(), 0640), 0);
    std::filesystem::create_symlink("pages/real.html", m.work.file("page.html"));
    Result r = m.report("--html " + sh(m.work.file("page.html")) + " " + m.log());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(m.work.file("page.html")));
    EXPECT_TRUE(m.work.read("pages/real.html").value_or("").starts_with("<!DOCTYPE html>"));
    struct stat st {};
    ASSERT_EQ(stat(m.work.file("pages/real.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(m.work.names(), (std::vector<std::string>{"err", "meter", "out", "page.html", "pages",
                                                        "scenario.txt"}));
    EXPECT_EQ(std::filesystem::directory_iterator(m.work.file("pages"))->path().filename(),
              "real.html");
}

// The page in a real browser: Debian's Chromium, headless. The screenshot stays in the build
// folder's artefacts.
TEST(dialmeter_report, the_page_renders_in_chromium_with_its_charts) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    }
    MeterLog m("ru_RU.UTF-8");
    std::string page = m.work.file("report.html");
    m.work.write("report.html", "an old page");
    Result r = m.report("--html " + sh(page) + " --replay --today 2007-07-20 " + m.log());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string html = m.work.read("report.html").value_or("");
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("http://www.w3.org/2000/svg\"", 0) != std::string::npos, true);
    EXPECT_EQ(html.find("https://"), std::string::npos);

    std::string sandbox = getuid() == 0 ? " --no-sandbox" : "";
    std::string flags =
        "timeout 120 chromium --headless" + sandbox + " --disable-gpu --window-size=1100,2000 ";
    Result dom = run(m.work, flags + "--dump-dom " + sh("file://" + page));
    ASSERT_EQ(dom.status, 0) << dom.err;
    for (const char* chart : {"<svg id=\"daily\"", "<svg id=\"monthly\"", "<svg id=\"slots\""}) {
        EXPECT_NE(dom.out.find(chart), std::string::npos) << chart;
    }
    EXPECT_NE(dom.out.find("<rect class=\"bar\""), std::string::npos);
    EXPECT_NE(dom.out.find("<rect class=\"cell\""), std::string::npos);
    EXPECT_NE(dom.out.find("153,75"), std::string::npos);  // the user's decimal separator
    std::filesystem::create_directories(DIALMETER_ARTEFACTS);
    std::string shot = std::string(DIALMETER_ARTEFACTS) + "/dialmeter-report-page.png";
    std::filesystem::remove(shot);
    Result png = run(m.work, flags + "--screenshot=" + sh(shot) + " " + sh("file://" + page));
    ASSERT_EQ(png.status, 0) << png.err;
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 20'000u);
}

// A billing period from the 15th, crossed by a session over its first day: the report cuts the
// session there as the meter cuts its charge, and each period's cost, the second it reached the
// limit and the meter's own line agree with the meter (its PeriodSumma, its log).
TEST(dialmeter_report, the_limit_per_billing_period_agrees_with_the_meter) {
    // 0.50 and units at 23:57:30, 23:58:30, 23:59:30: 3.50 in the old period, reached at the
    // last; units at 00:00:30, 00:01:30, 00:02:30 in the new one: 3.00, reached at the last.
    const MeterLog m("C",
                     every_hour_at(crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500",
                                         "LogFile=1", "BillingUnit=60", "ConnectFee=50",
                                         "Limit=300", "LimitDay=15", "", "[Stoimost]"}),
                                   "6000"),
                     {"connections connected\nstart 2027-02-14 23:57:30\nrun 300\nconnections\n"
                      "run 2\nclose\n"});
    const TempFolder& work = m.work;
    const std::string stored = work.read("meter/Data.ini").value_or("");
    ASSERT_NE(stored.find("PeriodSumma=3000\r\n"), std::string::npos) << stored;
    ASSERT_NE(stored.find("PeriodStart=2027-02-15\r\n"), std::string::npos) << stored;

    Result r = run(work, "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " --periods --csv " +
                             sh(work.file("meter/LogFile.log")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "start,last,seconds,sessions,cost,limit,reached,meter_logged,meter_figure\r\n"
              "2027-01-15,2027-02-14,150,1,3.50,3.00,2027-02-14 23:59:30,2027-02-14 23:59:30,"
              "3.5\r\n"
              "2027-02-15,2027-03-14,151,0,3.00,3.00,2027-02-15 00:02:30,2027-02-15 00:02:30,"
              "3\r\n");
    // The text report shows the periods by default, the JSON under "periods".
    Result text = run(work, "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " --today 2027-02-15 " +
                                sh(work.file("meter/LogFile.log")));
    EXPECT_NE(text.out.find("Billing periods, the limit counting each period's charge"),
              std::string::npos)
        << text.out;
    Result json = run(work, "LC_ALL=C " + sh(DIALMETER_REPORT_PATH) + " --json " +
                                sh(work.file("meter/LogFile.log")));
    auto periods = nlohmann::json::parse(json.out).at("periods");
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods.at(1).at("reached"), periods.at(1).at("meter_logged"));
    EXPECT_EQ(periods.at(1).at("cost").dump(), "3.0");
    // The page has the table too, in the user's forms.
    Result page =
        run(work, "LANGUAGE=en LC_ALL=ru_RU.UTF-8 " + sh(DIALMETER_REPORT_PATH) + " --html " +
                      sh(work.file("page.html")) + " " + sh(work.file("meter/LogFile.log")));
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string html = work.read("page.html").value_or("");
    EXPECT_NE(html.find("<h2>Billing periods, the limit counting each period's charge as the "
                        "meter does</h2>\n<table id=\"periods\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<tr><td class=\"l\">2027-02-15</td><td class=\"l\">2027-03-14</td>"
                        "<td>0:02:31</td><td>0</td><td>3,00</td><td>3,00</td><td class=\"l\">"
                        "2027-02-15 00:02:30</td><td class=\"l\">2027-02-15 00:02:30</td>"
                        "<td class=\"l\">3</td></tr>"),
              std::string::npos)
        << html.substr(html.find("id=\"periods\""), 1200);
}

}  // namespace
}  // namespace dialmeter
