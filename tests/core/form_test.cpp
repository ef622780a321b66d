// Start-up, shut-down, the connection watch, the reset and the stores of the total.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "probe/ras_service.h"
#include "settings/profile_api.h"
#include "tests/sim/sim_fixture.h"
#include "text/codepage.h"

#ifndef _WIN32
#include "tests/support/test_users.h"
#endif

namespace dialmeter {
namespace {

using sim::Dialup;
using sim::EventKind;
using testing::at;
using testing::crlf;
using testing::data_ini;
using testing::Meter;
using testing::seconds;

constexpr sim::VirtualTime kStart = at(2007, 7, 3, 14, 5, 9);

TEST(startup, without_a_connection) {
    Meter m(kStart, crlf({"[General]", "LogFile=1", "IntervalInet=1000"}));
    m.start({});
    EXPECT_EQ(m.lines({EventKind::log, EventKind::shown, EventKind::hidden}),
              (std::vector<std::string>{
                  "2007-07-03 14:05:09.000 log 03.07.2007 14:05:09: Запуск приложения",
                  "2007-07-03 14:05:09.000 log 03.07.2007 14:05:09: Загрузка завершена",
              }));
    EXPECT_FALSE(m.f.Online);
    EXPECT_FALSE(m.host.visible());
    EXPECT_EQ(m.f.DayCodes(1), "Pn");
    EXPECT_EQ(m.f.DayCodes(4), "Cht");
    EXPECT_EQ(m.f.DayCodes(6), "Cb");
    EXPECT_EQ(m.f.DayCodes(7), "Ws");
    // Windows-1251, each line ended by CR LF.
    EXPECT_EQ(m.folder.read("LogFile.log"),
              Cp1251().to_ansi(crlf({"03.07.2007 14:05:09: Запуск приложения",
                                     "03.07.2007 14:05:09: Загрузка завершена"})));
}

TEST(startup, logging_switch_is_exactly_1) {
    const std::pair<const char*, bool> rows[] = {
        {"LogFile=1", true},    {"  LogFile = 1  ", true}, {"LogFile=01", false},
        {"LogFile=1.0", false}, {"LogFile=yes", false},    {"LogFile=", false},
        {"Other=1", false},
    };
    for (const auto& [entry, enabled] : rows) {
        SCOPED_TRACE(entry);
        Meter m(kStart, crlf({"[General]", entry}));
        m.start({});
        EXPECT_EQ(m.f.LogEnabled, enabled);
        EXPECT_EQ(m.folder.read("LogFile.log").has_value(), enabled);
    }
}

// Halves to even, then clamped into the timers' 0 to 65535.
TEST(startup, timer_intervals_from_the_settings) {
    const std::pair<const char*, std::uint32_t> rows[] = {
        {"1000", 1000},   {"2.5", 2},         {"3.5", 4},       {"999.5", 1000},
        {"1000.5", 1000}, {"1001.5", 1002},   {"abc", 0},       {"", 0},
        {"500ms", 500},   {"1 000", 1000},    {"-5", 0},        {"-0.5", 0},
        {"65535", 65535}, {"65535.5", 65535}, {"65536", 65535}, {"2147483648", 65535},
        {"1E10", 65535},  {"-1E10", 0},       {"1E400", 65535}, {"-1E400", 0},
    };
    for (const auto& [text, interval] : rows) {
        SCOPED_TRACE(text);
        Meter m(kStart, crlf({"[General]", std::string("IntervalInet=") + text,
                              std::string("IntervalReDraw=") + text}));
        m.start({});
        EXPECT_EQ(m.host.interval(TimerId::Inet), interval);
        EXPECT_EQ(m.host.interval(TimerId::ReDraw), interval);
    }
}

TEST(startup, no_data_ini_at_all) {
    Meter m(kStart, std::nullopt);
    m.start({Dialup::connected});
    EXPECT_EQ(m.host.interval(TimerId::Inet), 0u);
    EXPECT_EQ(m.host.interval(TimerId::ReDraw), 0u);
    EXPECT_FALSE(m.f.LogEnabled);
    EXPECT_EQ(m.f.Total, 0.0f);
    EXPECT_TRUE(m.f.Online);
    m.host.run(seconds(3600));
    EXPECT_EQ(m.host.label_text(), "");
    EXPECT_FALSE(m.folder.read("Data.ini").has_value());
    m.host.close();
    EXPECT_EQ(m.folder.read("Data.ini"), crlf({"[General]", "Summa=0"}));
    EXPECT_FALSE(m.folder.read("LogFile.log").has_value());
}

TEST(startup, loads_the_stored_total) {
    // Texts of the earlier single-precision meter load as the numbers they show.
    const std::pair<const char*, double> rows[] = {
        {"Summa=12340", 12.34},
        {"summa=30002.79", 30.00279},
        {"Summa=-500", -0.5},
        {"Summa=1E-50", 1e-53},
        {"Summa=1E39", 1e36},
        {"Summa=1E400", 0},
        {"Summa=12340abc", 12.34},
        {"Summa=1.31072E+08", 131072},
        {"Summa=29999.999999998618", 29.999999999998618},
    };
    for (const auto& [entry, total] : rows) {
        SCOPED_TRACE(entry);
        Meter m(kStart, crlf({"[general]", entry}));
        m.start({});
        EXPECT_DOUBLE_EQ(m.f.Total, total);
    }
}

// The watch: the flag, then the window, then the store, then the log line.
TEST(watch, true_false_true) {
    Meter m(kStart, crlf({"[General]", "LogFile=1", "IntervalInet=1000", "Summa=1500"}));
    m.host.schedule_connections(kStart + 1500, {});
    m.host.schedule_connections(kStart + 2500, {Dialup::connected});
    m.start({Dialup::connected});
    m.host.run(seconds(4));
    m.host.close();
    EXPECT_EQ(m.lines({EventKind::log, EventKind::shown, EventKind::hidden, EventKind::store}),
              (std::vector<std::string>{
                  "2007-07-03 14:05:09.000 log 03.07.2007 14:05:09: Запуск приложения",
                  "2007-07-03 14:05:09.000 shown",
                  "2007-07-03 14:05:09.000 log 03.07.2007 14:05:09: Обнаружена связь с сетью",
                  "2007-07-03 14:05:09.000 log 03.07.2007 14:05:09: Загрузка завершена",
                  "2007-07-03 14:05:11.000 hidden",
                  "2007-07-03 14:05:11.000 store 1500",
                  "2007-07-03 14:05:11.000 log 03.07.2007 14:05:11: Связь с сетью потерена",
                  "2007-07-03 14:05:12.000 shown",
                  "2007-07-03 14:05:12.000 log 03.07.2007 14:05:12: Обнаружена связь с сетью",
                  "2007-07-03 14:05:13.000 log 03.07.2007 14:05:13: Завершение работы",
                  "2007-07-03 14:05:13.000 store 1500",
              }));
}

// A library of the simulated host's with one procedure put in place of its own.
struct OneReplaced final : Library {
    OneReplaced(Library& inner, const char* procedure, ProcAddress replacement)
        : inner_(inner), procedure_(procedure), replacement_(replacement) {}
    const char* name() const override { return inner_.name(); }
    bool loaded() override { return true; }
    ProcAddress find(const char* procedure) override {
        return std::string_view(procedure) == procedure_ ? replacement_ : inner_.find(procedure);
    }

  private:
    Library& inner_;
    std::string_view procedure_;
    ProcAddress replacement_;
};

// RasApi32.dll over the simulated service, whose enumeration fails (ERROR_UNKNOWN, as the
// Linux one gives when the kernel's dumps keep being interrupted) while `failing`.
struct Unanswering {
    static inline Library* inner = nullptr;
    static inline bool failing = false;
    static winapi::DWORD DIALMETER_WINAPI enumerate(ras::RASCONN* connections,
                                                    winapi::LPDWORD bytes, winapi::LPDWORD count) {
        if (failing) {
            return ras::ERROR_UNKNOWN;
        }
        return reinterpret_cast<ras::RasEnumConnectionsAFn*>(inner->find("RasEnumConnectionsA"))(
            connections, bytes, count);
    }
};

// While the service cannot be asked the watch keeps what it knew: no drop while online, and the
// charge to the drop tick for tick as with a service that always answers; no connection found
// while offline, until it answers again. The failure said once, and once more when it clears.
TEST(watch, a_service_that_cannot_be_asked_keeps_the_connection_as_it_was) {
    const std::string ini =
        data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500", "Summa=0"}, "3600");
    struct Seen {
        std::vector<std::string> lines;
        std::vector<std::string> stores;
        std::string errors;
    };
    auto run = [&](bool failures) {
        testing::TempFolder folder;
        folder.write("Data.ini", ini);
        sim::SimHost host(folder.path(), kStart, sim::fixed_forms());
        std::ostringstream said;
        host.set_error_stream(said);
        Meter::Recorder recorder;
        host.set_observer(&recorder);
        OneReplaced rasapi32(host.rasapi32(), "RasEnumConnectionsA", proc(&Unanswering::enumerate));
        Unanswering::inner = &host.rasapi32();
        Unanswering::failing = false;
        Form f(host, host.user32(), host.kernel32(), rasapi32);
        host.set_connections({Dialup::connected});
        host.start(f);
        host.run(seconds(10));
        Unanswering::failing = failures;
        host.run(seconds(20));
        Unanswering::failing = false;
        host.run(seconds(10));
        host.set_connections({});
        host.run(seconds(5));
        Unanswering::failing = failures;
        host.set_connections({Dialup::connected});
        host.run(seconds(5));
        Unanswering::failing = false;
        host.run(seconds(2));
        host.close();
        Seen seen;
        for (const Meter::Recorded& e : recorder.events) {
            if (e.kind == EventKind::log) {
                seen.lines.push_back(e.text);
            } else if (e.kind == EventKind::store) {
                seen.stores.push_back(e.text);
            }
        }
        seen.errors = said.str();
        return seen;
    };
    const Seen always = run(false);
    const Seen sometimes = run(true);
    // 81 ticks of half a second at 36.00 an hour to the drop, stored then, in both.
    ASSERT_FALSE(always.stores.empty());
    EXPECT_EQ(always.stores[0], "405.0000000000002");
    EXPECT_EQ(sometimes.stores[0], always.stores[0]);
    const std::vector<std::string> head = {
        "03.07.2007 14:05:09: Запуск приложения",
        "03.07.2007 14:05:09: Обнаружена связь с сетью",
        "03.07.2007 14:05:09: Загрузка завершена",
        "03.07.2007 14:05:50: Связь с сетью потерена",
    };
    std::vector<std::string> answered = head;
    answered.insert(answered.end(), {"03.07.2007 14:05:55: Обнаружена связь с сетью",
                                     "03.07.2007 14:06:01: Завершение работы"});
    std::vector<std::string> unanswered = head;
    unanswered.insert(unanswered.end(), {"03.07.2007 14:06:00: Обнаружена связь с сетью",
                                         "03.07.2007 14:06:01: Завершение работы"});
    EXPECT_EQ(always.lines, answered);
    EXPECT_EQ(sometimes.lines, unanswered);
    EXPECT_EQ(always.errors, "");
    EXPECT_EQ(sometimes.errors,
              "dialmeter-sim: 2007-07-03 14:05:20.000 Inet_Timer: cannot ask the dial-up service "
              "(RasEnumConnectionsA gave 635); the connection is taken as up until it answers\n"
              "dialmeter-sim: 2007-07-03 14:05:40.000 Inet_Timer: the dial-up service answers "
              "again\n"
              "dialmeter-sim: 2007-07-03 14:05:55.000 Inet_Timer: cannot ask the dial-up service "
              "(RasEnumConnectionsA gave 635); the connection is taken as down until it "
              "answers\n"
              "dialmeter-sim: 2007-07-03 14:06:00.000 Inet_Timer: the dial-up service answers "
              "again\n");
}

// kernel32 whose stores take two seconds of the wall clock, as a store does that waits on the
// lock another one holds.
struct SlowStores {
    static inline sim::SimHost* host = nullptr;
    static inline Library* inner = nullptr;
    static winapi::BOOL DIALMETER_WINAPI write(winapi::LPCSTR section, winapi::LPCSTR key,
                                               winapi::LPCSTR value, winapi::LPCSTR file) {
        host->set_clock(host->local_now() + 2000);
        return reinterpret_cast<kernel32::WritePrivateProfileStringAFn*>(
            inner->find("WritePrivateProfileStringA"))(section, key, value, file);
    }
};

// The lines of a drop and of a reset say when they happened, not when the store before them
// let the meter write them: each store here moves the wall clock 2 s on (14:05:12 would be
// :14, 14:05:18 :20).
TEST(watch, a_drop_and_a_reset_are_dated_when_they_happen_whatever_the_store_waits) {
    testing::TempFolder folder;
    folder.write("Data.ini", crlf({"[General]", "LogFile=1", "IntervalInet=1000",
                                   "IntervalReDraw=500", "Summa=1500"}));
    sim::SimHost host(folder.path(), kStart, sim::fixed_forms());
    Meter::Recorder recorder;
    host.set_observer(&recorder);
    OneReplaced kernel32(host.kernel32(), "WritePrivateProfileStringA", proc(&SlowStores::write));
    SlowStores::host = &host;
    SlowStores::inner = &host.kernel32();
    Form f(host, host.user32(), kernel32, host.rasapi32());
    host.set_connections({Dialup::connected});
    host.start(f);
    host.run(seconds(3));
    host.double_click(vbNo);
    host.run(seconds(3));
    host.set_connections({});
    host.run(seconds(1));
    std::vector<std::string> lines;
    for (const Meter::Recorded& e : recorder.events) {
        if (e.kind == EventKind::log) {
            lines.push_back(e.text.substr(e.text.find(' ') + 1));
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "14:05:09: Запуск приложения",
                         "14:05:09: Обнаружена связь с сетью",
                         "14:05:09: Загрузка завершена",
                         "14:05:12: Обнуление счетчика: 1.5 -> 0",
                         "14:05:18: Связь с сетью потерена",
                     }));
}

TEST(watch, without_inet_ticks_the_start_up_probe_decides) {
    Meter m(kStart, crlf({"[General]", "IntervalInet=0"}));
    m.start({Dialup::connected});
    m.host.set_connections({});
    m.host.run(seconds(60));
    EXPECT_TRUE(m.f.Online);
    EXPECT_TRUE(m.host.visible());
}

TEST(watch, logging_off_changes_only_the_log) {
    Meter m(kStart, crlf({"[General]", "IntervalInet=1000"}));
    m.start({Dialup::connected});
    m.host.set_connections({});
    m.host.run(seconds(1));
    EXPECT_FALSE(m.f.Online);
    EXPECT_FALSE(m.host.visible());
    EXPECT_EQ(m.times(EventKind::store).size(), 1u);
    EXPECT_FALSE(m.folder.read("LogFile.log").has_value());
}

TEST(reset, answered_yes_and_no) {
    for (int answer : {vbYes, vbNo}) {
        SCOPED_TRACE(answer);
        Meter m(kStart,
                data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500", "Summa=30000"},
                         "3000"));
        m.start({Dialup::connected});
        m.host.double_click(answer);
        EXPECT_EQ(m.lines({EventKind::store, EventKind::log, EventKind::question}).back(),
                  "2007-07-03 14:05:09.000 question");
        EXPECT_EQ(m.lines({EventKind::store}),
                  std::vector<std::string>{"2007-07-03 14:05:09.000 store 30000"});
        EXPECT_EQ(m.log_messages().back(), "Обнуление счетчика: 30 -> 0");
        ASSERT_EQ(m.host.questions().size(), 1u);
        EXPECT_EQ(m.host.questions()[0].prompt, "Вы действительно желаете очистить данное поле");
        EXPECT_EQ(m.host.questions()[0].title, "Очистка памяти");
        EXPECT_EQ(m.host.questions()[0].buttons, 4);
        EXPECT_EQ(m.f.Total, answer == vbYes ? 0.0 : 30.0);
        // The zero is not stored, and the figure waits for the next tick.
        EXPECT_EQ(m.folder.read("Data.ini")->find("Summa=30000") != std::string::npos, true);
        m.host.run(seconds(0.5));
        EXPECT_EQ(m.host.label_text(), answer == vbYes ? "0.00" : "30.00");
        if (answer == vbYes) {
            EXPECT_DOUBLE_EQ(m.f.Total, 1.0 / 240);
        }
    }
}

TEST(reset, nothing_happens_while_the_window_is_hidden) {
    Meter m(kStart, crlf({"[General]", "LogFile=1", "Summa=30000"}));
    m.start({});
    m.host.double_click(vbYes);
    EXPECT_EQ(m.f.Total, 30.0);
    EXPECT_TRUE(m.host.questions().empty());
    EXPECT_TRUE(m.times(EventKind::store).empty());
}

// While online, every five minutes of charged interval end in a store, after the figure;
// any store of the total starts the count again.
TEST(periodic_store, every_five_minutes_of_charge) {
    Meter m(kStart, data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500"}, "360000"));
    m.start({Dialup::connected});
    m.host.run(seconds(450));
    m.host.double_click(vbNo);
    m.host.run(seconds(400));
    // Offline for a while: those ticks charge nothing and count nothing.
    m.host.set_connections({});
    m.host.run(seconds(600));
    m.host.set_connections({Dialup::connected});
    m.host.run(seconds(301));
    EXPECT_EQ(m.times(EventKind::store),
              (std::vector<sim::VirtualTime>{kStart + seconds(300), kStart + seconds(450),
                                             kStart + seconds(750), kStart + seconds(851),
                                             kStart + seconds(1750.5)}));
    EXPECT_EQ(m.log_messages(),
              (std::vector<std::string>{"Запуск приложения", "Обнаружена связь с сетью",
                                        "Загрузка завершена", "Обнуление счетчика: 450 -> 0",
                                        "Связь с сетью потерена", "Обнаружена связь с сетью"}));
    // Each tick adds 0.50: the store comes after the figure of its tick.
    const auto& events = m.recorder.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == EventKind::store && events[i].time == kStart + seconds(300)) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(events[i - 1].kind, EventKind::figure);
            EXPECT_EQ(events[i - 1].time, kStart + seconds(300));
        }
    }
}

TEST(shutdown, stores_the_total_without_a_loss_line) {
    Meter m(kStart, data_ini({"LogFile=1", "IntervalReDraw=500"}, "3000"));
    m.start({Dialup::connected});
    m.host.run(seconds(3600));
    int cancel = 0;
    m.f.Form_Unload(cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(m.log_messages().back(), "Завершение работы");
    // 7200 ticks of 1/240 each, every sum rounded to a double: 30 less 1.4E-12.
    EXPECT_EQ(m.lines({EventKind::store}).back(),
              "2007-07-03 15:05:09.000 store 29999.999999998618");
    EXPECT_TRUE(m.f.Online);
}

#ifndef _WIN32
// A folder the meter cannot write to: nothing stops, the state stays, and the next store tries
// again once the folder is writable. Root writes anywhere, so as root the suite's unprivileged
// user runs it.
TEST(failed_writes, read_only_program_folder) {
    test_users::as_unprivileged([] {
        testing::TempFolder outer;
        std::string folder = outer.file("meter");
        std::filesystem::create_directory(folder);
        outer.write("meter/Data.ini",
                    data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500", "Summa=1000"},
                             "3000"));
        chmod(folder.c_str(), 0555);
        Meter::Recorder recorder;
        sim::SimHost host(folder, kStart, sim::fixed_forms());
        host.set_observer(&recorder);
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.set_connections({Dialup::connected});
        host.start(f);
        host.run(seconds(10));
        host.set_connections({});
        host.run(seconds(1));
        EXPECT_FALSE(f.Online);
        EXPECT_FALSE(host.visible());
        EXPECT_NEAR(f.Total, 1.0875, 1e-12) << "the failed store changed the state";
        int failed_stores = 0;
        int failed_lines = 0;
        for (const auto& e : recorder.events) {
            failed_stores += e.kind == EventKind::store_failed;
            failed_lines += e.kind == EventKind::log_failed;
            EXPECT_FALSE(e.kind == EventKind::store || e.kind == EventKind::log)
                << "a write succeeded in a read-only folder";
        }
        EXPECT_EQ(failed_stores, 1);
        EXPECT_EQ(failed_lines, 4);
        chmod(folder.c_str(), 0755);
        host.close();
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back().kind, EventKind::store) << "the next store did not try";
        EXPECT_EQ(recorder.events.back().text, "1087.4999999999998");
    });
}
#endif

TEST(failed_writes, data_ini_and_log_replaced_by_folders) {
    Meter m(kStart, std::nullopt);
    std::filesystem::create_directory(m.folder.file("LogFile.log"));
    m.folder.write("Data.ini", data_ini({"LogFile=1", "IntervalReDraw=500"}, "3000"));
    m.start({Dialup::connected});
    m.host.run(seconds(0.5));  // the rate is read
    std::filesystem::rename(m.folder.file("Data.ini"), m.folder.file("Data.ini.kept"));
    std::filesystem::create_directory(m.folder.file("Data.ini"));
    m.host.run(seconds(299.5));
    EXPECT_NEAR(m.f.Total, 2.5, 1e-12);
    EXPECT_TRUE(m.f.Online);
    EXPECT_EQ(m.lines({EventKind::store_failed}),
              std::vector<std::string>{"2007-07-03 14:10:09.000 store-failed 2500.000000000019"});
    EXPECT_EQ(m.times(EventKind::log_failed).size(), 3u);
    EXPECT_TRUE(m.times(EventKind::log).empty());

    std::filesystem::remove(m.folder.file("Data.ini"));
    std::filesystem::rename(m.folder.file("Data.ini.kept"), m.folder.file("Data.ini"));
    m.host.close();
    EXPECT_EQ(m.lines({EventKind::store}),
              std::vector<std::string>{"2007-07-03 14:10:09.000 store 2500.000000000019"});
}

}  // namespace
}  // namespace dialmeter
