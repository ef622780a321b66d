// dialmeter-sim through its executable: a scenario file in, the events out, the files left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/sim/sim_fixture.h"
#include "tests/support/user_languages.h"
#include "text/codepage.h"

namespace dialmeter {
namespace {

using testing::crlf;
using testing::TempFolder;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs dialmeter-sim FOLDER SCENARIO in the C locale (or the environment given), the scenario
// written to a file beside the folder.
Result run_sim(const TempFolder& work, const std::string& scenario,
               const std::string& folder_name = "meter",
               const std::string& environment = "LC_ALL=C") {
    work.write("scenario.txt", scenario);
    std::string command = "env -i " + environment + " '" DIALMETER_SIM_PATH "' '" +
                          work.file(folder_name) + "' '" + work.file("scenario.txt") + "' >'" +
                          work.file("out") + "' 2>'" + work.file("err") + "'";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, work.read("out").value_or(""),
            work.read("err").value_or("")};
}

struct Work {
    Work(std::optional<std::string> ini) {
        std::filesystem::create_directory(work.file("meter"));
        if (ini) {
            work.write("meter/Data.ini", *ini);
        }
    }
    TempFolder work;
};

const std::string kIni =
    crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "LogFile=1", "Summa=12340", "",
          "[Stoimost]", "Cb22=3000", "Cb23=6000", "Ws0=1500"});

TEST(dialmeter_sim, saturday_night) {
    Work w(kIni);
    Result r = run_sim(w.work, R"(# three hours online on Saturday night, hung up at the end
connections dialling
start 2007-07-07 22:00:00
run 2
connections connected   # the modem has dialled
run 0.5
run 0.5
dblclick no
run 10797
connections
run 1
close
)");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    for (std::size_t b = 0, e; (e = r.out.find('\n', b)) != std::string::npos; b = e + 1) {
        lines.push_back(r.out.substr(b, e - b));
    }
    ASSERT_GT(lines.size(), 12u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 10);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "2007-07-07 22:00:00.000 log 07/07/07 22:00:00: Запуск приложения",
                        "2007-07-07 22:00:00.000 log 07/07/07 22:00:00: Загрузка завершена",
                        "2007-07-07 22:00:03.000 shown",
                        "2007-07-07 22:00:03.000 log 07/07/07 22:00:03: Обнаружена связь с сетью",
                        "2007-07-07 22:00:03.000 figure 12.34",
                        "2007-07-07 22:00:03.000 store 12344.166666666666",
                        "2007-07-07 22:00:03.000 log 07/07/07 22:00:03: Обнуление счетчика: "
                        "12.34417 -> 0",
                        "2007-07-07 22:00:03.000 question",
                        "2007-07-07 22:00:03.500 figure 12.35",
                        "2007-07-07 22:00:04.500 figure 12.36",
                    }));
    // By hand: 12.34, then 7194 ticks of Cb22 (29.975), 7200 of Cb23 (60.00) and 7200 of Ws0
    // (15.00) make 117.315; each sum rounded to a double leaves 2.3E-14 over.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "2007-07-08 01:00:01.000 hidden",
                        "2007-07-08 01:00:01.000 store 117315.0000000227",
                        "2007-07-08 01:00:01.000 log 07/08/07 01:00:01: Связь с сетью потерена",
                        "2007-07-08 01:00:01.000 log 07/08/07 01:00:01: Завершение работы",
                        "2007-07-08 01:00:01.000 store 117315.0000000227",
                    }));
    std::string ini = w.work.read("meter/Data.ini").value_or("");
    EXPECT_NE(ini.find("Summa=117315.0000000227\r\n"), std::string::npos);
    std::string log = Cp1251().from_ansi(w.work.read("meter/LogFile.log").value_or(""));
    EXPECT_TRUE(log.ends_with("\r\n07/08/07 01:00:01: Завершение работы\r\n"));
}

TEST(dialmeter_sim, bad_lines_exit_2_and_run_nothing) {
    const std::pair<const char*, const char*> rows[] = {
        {"run 5\n", ":1: run before start"},
        {"connections connected\nstart 2007-07-07\n", ":2: start takes a date and a time"},
        {"start 2007-02-29 10:00:00\n", ":1: not a date"},
        {"start 2007-07-07 24:00:00\n", ":1: not a time of day"},
        {"start 2007-07-07 10:00:00\nstart 2007-07-07 10:00:00\n", ":2: start given twice"},
        {"start 2007-07-07 10:00:00\nconnections online\n", ":2: a connection is connected"},
        {"start 2007-07-07 10:00:00\n\n# note\nrun -1\n", ":4: not a number of seconds"},
        {"start 2007-07-07 10:00:00\nrun 0.0005\n", ":2: not a number of seconds"},
        {"start 2007-07-07 10:00:00\nrun 1e3\n", ":2: not a number of seconds"},
        {"start 9999-12-31 23:00:00\nrun 3600\n", ":2: the run goes past"},
        {"start 2007-07-07 10:00:00\ndblclick maybe\n", ":2: dblclick takes the answer"},
        {"start 2007-07-07 10:00:00\nclose\nrun 1\n", ":3: nothing may follow close"},
        {"start 2007-07-07 10:00:00\nreset\n", ":2: unknown command \"reset\""},
        {"connections\n", ":1: the scenario has no start line"},
    };
    for (const auto& [scenario, message] : rows) {
        SCOPED_TRACE(scenario);
        Work w(kIni);
        // Had anything run, the lines after the bad one would store and log.
        std::string text = scenario;
        if (text.find("start") != std::string::npos) {
            text += "run 60\nclose\n";
        }
        Result r = run_sim(w.work, text);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(w.work.file("scenario.txt") + message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(w.work.read("meter/Data.ini"), kIni);
        EXPECT_FALSE(w.work.read("meter/LogFile.log").has_value());
    }
}

TEST(dialmeter_sim, every_bad_line_is_reported) {
    Work w(kIni);
    Result r = run_sim(w.work, R"(start 2007-07-07 10:00:00
run 1e3
connections online
clock 2007-07-07
dblclick maybe
run 60
reset
close
run 1
)");
    EXPECT_EQ(r.status, 2);
    const std::string file = w.work.file("scenario.txt");
    const std::string expected = "dialmeter-sim: " + file + ":2: not a number of seconds";
    EXPECT_TRUE(r.err.starts_with(expected)) << r.err;
    std::vector<std::string> numbers;
    for (std::size_t at = 0; (at = r.err.find(file + ":", at)) != std::string::npos;) {
        at += file.size() + 1;
        numbers.push_back(r.err.substr(at, r.err.find(':', at) - at));
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"2", "3", "4", "5", "7", "9"})) << r.err;
    EXPECT_NE(r.err.find(":4: clock takes a date and a time"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// The clock set back across a billing period's day: the period's charge goes on, the figure
// stays dark red, and the notice came once, at the crossing.
TEST(dialmeter_sim, a_billing_period_across_a_clock_set_back) {
    Work w(
        crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "LogFile=1", "BillingUnit=60",
              "Limit=250", "LimitDay=15", "", "[Stoimost]", "Pn0=6000", "Ws23=6000"}));
    Result r = run_sim(w.work, R"(connections connected
start 2027-02-15 00:00:00
run 150
clock 2027-02-14 23:50:00
run 90
close
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2027-02-15 00:02:00.000 colour warning\n"
                         "2027-02-15 00:02:00.000 log 02/15/27 00:02:00: Превышен лимит: 3\n"
                         "2027-02-15 00:02:00.000 notice Превышен лимит: Расход за период с "
                         "02/15/27: 3.00 при лимите 2.50\n"),
              std::string::npos)
        << r.out;
    // The units go on a minute apart by the steady clock: 00:03 and 00:04 of the run.
    EXPECT_NE(r.out.find("2027-02-14 23:50:30.000 figure 4.00\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2027-02-14 23:51:30.000 figure 5.00\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("colour plain"), std::string::npos) << r.out;
    const std::string ini = w.work.read("meter/Data.ini").value_or("");
    EXPECT_NE(ini.find("PeriodSumma=5000\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("PeriodStart=2027-02-15\r\n"), std::string::npos) << ini;
}

// Its messages, help and usage in the user's language; its events, the log and Data.ini the
// same in every language, the meter's notice spoken as the meter speaks.
TEST(dialmeter_sim, speaks_the_users_language_and_keeps_its_events) {
    for (const auto& row : test_languages::kUserEnvironments) {
        SCOPED_TRACE(row.assignments);
        Work bad(kIni);
        const Result error =
            run_sim(bad.work, "start 2007-07-07 10:00:00\nrun x\n", "meter", row.assignments);
        EXPECT_EQ(error.status, 2);
        EXPECT_NE(
            error.err.find(row.russian ? ":2: не число секунд" : ":2: not a number of seconds"),
            std::string::npos)
            << error.err;
        const std::string sim =
            std::string("env -i ") + row.assignments + " '" DIALMETER_SIM_PATH "'";
        const std::string help = bad.work.file("help");
        EXPECT_EQ(std::system((sim + " --help >'" + help + "'").c_str()), 0);
        EXPECT_TRUE(bad.work.read("help").value_or("").starts_with(
            row.russian ? "использование: dialmeter-sim ПАПКА СЦЕНАРИЙ\n"
                        : "usage: dialmeter-sim FOLDER SCENARIO\n"));
        EXPECT_EQ(WEXITSTATUS(std::system((sim + " --frobnicate 2>'" + help + "'").c_str())), 2);
        EXPECT_EQ(bad.work.read("help"),
                  row.russian ? "dialmeter-sim: неизвестный параметр «--frobnicate»\n"
                                "Справка: «dialmeter-sim --help»\n"
                              : "dialmeter-sim: unknown option '--frobnicate'\n"
                                "Try 'dialmeter-sim --help'\n");
    }

    // The events in three languages with the same number forms: only the notice's text moves.
    std::vector<std::string> logs, inis, events;
    for (const char* environment : {"LC_ALL=C", "LANG=C.UTF-8 LC_MESSAGES=ru_RU.UTF-8",
                                    "LANG=C.UTF-8 LC_MESSAGES=en_US.UTF-8"}) {
        SCOPED_TRACE(environment);
        Work w(crlf({"[General]", "IntervalInet=1000", "IntervalReDraw=500", "LogFile=1",
                     "Limit=250", "", "[Stoimost]", "Pn0=6000"}));
        const Result r = run_sim(w.work,
                                 "connections connected\nstart 2027-02-15 00:00:00\n"
                                 "run 200\ndblclick yes\nrun 10\nclose\n",
                                 "meter", environment);
        EXPECT_EQ(r.status, 0) << r.err;
        logs.push_back(w.work.read("meter/LogFile.log").value_or("no log"));
        inis.push_back(w.work.read("meter/Data.ini").value_or("no Data.ini"));
        std::string kept;
        for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = r.out.substr(at, end - at);
            kept += line.find(" notice ") == std::string::npos ? line + "\n" : "notice\n";
        }
        events.push_back(kept);
        const bool english = std::string_view(environment).ends_with("en_US.UTF-8");
        EXPECT_NE(r.out.find(english ? " notice Limit exceeded: Spent since the last reset: 2.51 "
                                       "against a limit of 2.50\n"
                                     : " notice Превышен лимит: Расход с последнего обнуления: "
                                       "2.51 при лимите 2.50\n"),
                  std::string::npos)
            << r.out;
    }
    for (std::size_t i = 1; i < logs.size(); ++i) {
        EXPECT_EQ(logs[i], logs[0]);
        EXPECT_EQ(inis[i], inis[0]);
        EXPECT_EQ(events[i], events[0]);
    }
    EXPECT_NE(logs[0].find(Cp1251().to_ansi("Превышен лимит: 2.5")), std::string::npos);
}

TEST(dialmeter_sim, wrong_usage_exits_2) {
    Work w(kIni);
    EXPECT_EQ(run_sim(w.work, "start 2007-07-07 10:00:00\n", "no-such-folder").status, 2);
    int status = std::system("'" DIALMETER_SIM_PATH "' >/dev/null 2>&1");
    EXPECT_EQ(WEXITSTATUS(status), 2);
    status = std::system("'" DIALMETER_SIM_PATH "' /tmp /no/such/scenario >/dev/null 2>&1");
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// As the meter ends: with status 1 when its last store failed, 0 when it landed. Here another
// process holds the store's lock while the connection drops: that store waits its 2 s and fails.
TEST(dialmeter_sim, a_failed_last_store_exits_1) {
    Work w(kIni);
    const std::string scenario =
        "connections connected\nstart 2007-07-07 22:00:00\nrun 60\nconnections\nrun 2\n";
    {
        const int lock =
            ::open(w.work.file("meter/.Data.ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        Result killed = run_sim(w.work, scenario);
        ::close(lock);
        EXPECT_EQ(killed.status, 1) << killed.out << killed.err;
        EXPECT_NE(killed.out.find("store-failed"), std::string::npos) << killed.out;
        EXPECT_NE(killed.err.find("cannot store the total"), std::string::npos) << killed.err;
    }
    Result stored = run_sim(w.work, scenario + "close\n");
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out.find("store-failed"), std::string::npos) << stored.out;
}

// Ended without close, the run stops as a killed meter does: no shut-down, no last store.
TEST(dialmeter_sim, scenario_from_standard_input_without_close) {
    Work w(kIni);
    w.work.write("scenario.txt", "connections connected\nstart 2007-07-07 10:00:00\nrun 60\n");
    std::string command = "LC_ALL=C '" DIALMETER_SIM_PATH "' '" + w.work.file("meter") + "' - <'" +
                          w.work.file("scenario.txt") + "' >'" + w.work.file("out") + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
    std::string out = w.work.read("out").value_or("");
    EXPECT_NE(out.find("2007-07-07 10:00:00.500 figure 12.34\n"), std::string::npos);
    EXPECT_EQ(out.find("store"), std::string::npos);
    EXPECT_EQ(w.work.read("meter/Data.ini"), kIni);
}

}  // namespace
}  // namespace dialmeter
