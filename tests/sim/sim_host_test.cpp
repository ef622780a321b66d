// The simulated host: its clock, its timers, its dial-up service, its window and its files.
#include "platform/sim/sim_host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "log/event_log.h"
#include "tests/sim/sim_fixture.h"
#include "text/codepage.h"

namespace dialmeter::sim {
namespace {

using testing::at;
using testing::crlf;
using testing::data_ini;
using testing::Meter;
using testing::TempFolder;

TEST(virtual_clock, dates_times_and_timestamps) {
    struct Row {
        VirtualTime time;
        LocalDate date;
        LocalTime clock;
        int weekday;
        const char* text;
    };
    const Row rows[] = {
        {0, {1970, 1, 1}, {0, 0, 0, 0}, 4, "1970-01-01 00:00:00.000"},
        {-1, {1969, 12, 31}, {23, 59, 59, 999}, 3, "1969-12-31 23:59:59.999"},
        {at(2000, 2, 29, 12, 30, 45, 7),
         {2000, 2, 29},
         {12, 30, 45, 7},
         2,
         "2000-02-29 12:30:45.007"},
        {at(2007, 7, 8, 23, 59, 59, 999),
         {2007, 7, 8},
         {23, 59, 59, 999},
         7,
         "2007-07-08 23:59:59.999"},
        {at(1, 1, 1), {1, 1, 1}, {0, 0, 0, 0}, 1, "0001-01-01 00:00:00.000"},
        {kLatest, {9999, 12, 31}, {23, 59, 59, 999}, 5, "9999-12-31 23:59:59.999"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(date_of(row.time), row.date);
        EXPECT_EQ(time_of(row.time), row.clock);
        EXPECT_EQ(weekday(date_of(row.time)), row.weekday);
        EXPECT_EQ(timestamp(row.time), row.text);
    }
    EXPECT_TRUE(valid_date({2000, 2, 29}));
    EXPECT_FALSE(valid_date({1900, 2, 29}));
    EXPECT_FALSE(valid_date({2007, 4, 31}));
    EXPECT_FALSE(valid_date({10000, 1, 1}));
}

// Records each event it is given, with the host's time.
class Ticks final : public FormEvents {
  public:
    explicit Ticks(SimHost& host) : host_(host) {}
    void Form_Load() override {
        if (load) {
            load();
        }
        ticks.push_back("Load " + timestamp(host_.now()));
    }
    void Form_Unload(int&) override { ticks.push_back("Unload " + timestamp(host_.now())); }
    void Inet_Timer() override { ticks.push_back("Inet " + timestamp(host_.now())); }
    void ReDraw_Timer() override {
        ticks.push_back("ReDraw " + timestamp(host_.now()));
        if (redraw) {
            redraw();
        }
    }
    void s_DblClick() override { ticks.push_back("DblClick " + timestamp(host_.now())); }

    std::function<void()> load;
    std::function<void()> redraw;
    std::vector<std::string> ticks;

  private:
    SimHost& host_;
};

constexpr VirtualTime kNoon = at(2007, 7, 3, 12);

TEST(sim_timers, tick_at_each_interval_inet_first) {
    TempFolder folder;
    SimHost host(folder.path(), kNoon, fixed_forms());
    Ticks form(host);
    form.load = [&] {
        host.set_interval(TimerId::Inet, 1000);
        host.set_interval(TimerId::ReDraw, 400);
    };
    host.start(form);
    host.run(2000);  // a tick due at the very end happens within the run
    host.run(0);
    EXPECT_EQ(form.ticks, (std::vector<std::string>{
                              "Load 2007-07-03 12:00:00.000",
                              "ReDraw 2007-07-03 12:00:00.400",
                              "ReDraw 2007-07-03 12:00:00.800",
                              "Inet 2007-07-03 12:00:01.000",
                              "ReDraw 2007-07-03 12:00:01.200",
                              "ReDraw 2007-07-03 12:00:01.600",
                              "Inet 2007-07-03 12:00:02.000",
                              "ReDraw 2007-07-03 12:00:02.000",
                          }));
    EXPECT_EQ(host.now(), kNoon + 2000);
}

TEST(sim_timers, design_intervals_zero_and_a_new_interval) {
    TempFolder folder;
    SimHost host(folder.path(), kNoon, fixed_forms());
    Ticks form(host);
    EXPECT_EQ(host.interval(TimerId::Inet), 0u);
    host.run(5000);  // nothing runs before start
    host.start(form);
    EXPECT_EQ(host.interval(TimerId::Inet), 1000u);
    EXPECT_EQ(host.interval(TimerId::ReDraw), 500u);
    host.set_interval(TimerId::Inet, 0);
    host.set_interval(TimerId::ReDraw, 0);
    host.run(60000);
    EXPECT_EQ(form.ticks.size(), 1u);
    // Set at t, the interval ticks at t + i, t + 2i: the count starts again.
    form.redraw = [&] { host.set_interval(TimerId::ReDraw, 300); };
    host.set_interval(TimerId::ReDraw, 1000);
    host.run(1700);
    host.close();
    host.run(60000);
    EXPECT_EQ(form.ticks, (std::vector<std::string>{
                              "Load 2007-07-03 12:00:05.000",
                              "ReDraw 2007-07-03 12:01:06.000",
                              "ReDraw 2007-07-03 12:01:06.300",
                              "ReDraw 2007-07-03 12:01:06.600",
                              "Unload 2007-07-03 12:01:06.700",
                          }));
}

TEST(sim_dialup, scheduled_changes_take_effect_at_their_time) {
    Meter m(kNoon, crlf({"[General]", "IntervalInet=1000"}));
    m.host.schedule_connections(kNoon + 2500, {Dialup::dialling});
    m.host.schedule_connections(kNoon + 4500, {Dialup::connected});
    m.host.schedule_connections(kNoon + 6000, {});
    m.start({});
    m.host.run(7000);
    EXPECT_EQ(m.lines({EventKind::shown, EventKind::hidden}),
              (std::vector<std::string>{"2007-07-03 12:00:05.000 shown",
                                        "2007-07-03 12:00:06.000 hidden"}));
}

TEST(sim_window, visibility_and_figure_reported_when_they_change) {
    TempFolder folder;
    SimHost host(folder.path(), kNoon, fixed_forms());
    EventLines events;
    host.set_observer(&events);
    host.set_visible(false);
    host.set_visible(true);
    host.set_visible(true);
    host.set_label_text("0.00");
    host.set_label_text("0.00");
    host.set_label_text("0.01");
    EXPECT_EQ(events.lines, (std::vector<std::string>{
                                "2007-07-03 12:00:00.000 shown",
                                "2007-07-03 12:00:00.000 figure 0.00",
                                "2007-07-03 12:00:00.000 figure 0.01",
                            }));
}

TEST(sim_window, double_click_reaches_a_visible_window_only) {
    TempFolder folder;
    SimHost host(folder.path(), kNoon, fixed_forms());
    Ticks form(host);
    host.start(form);
    host.double_click(vbYes);
    host.set_visible(true);
    host.double_click(vbYes);
    EXPECT_EQ(form.ticks.back(), "DblClick 2007-07-03 12:00:00.000");
    EXPECT_EQ(form.ticks.size(), 2u);
    EXPECT_EQ(host.MsgBox("?", vbYesNo, "!"), vbNo);  // unscripted: No
}

TEST(sim_files, lines_appended_in_windows_1251) {
    TempFolder folder;
    SimHost host(folder.path(), kNoon, fixed_forms());
    EventLines events;
    host.set_observer(&events);
    std::string path = program_file(host, "LogFile.log");
    EXPECT_EQ(path, folder.path() + "/LogFile.log");
    EXPECT_TRUE(host.append_bytes(path, log_bytes("Завершение работы")));
    EXPECT_TRUE(host.append_bytes(path, log_bytes("€ ✓")));  // ✓: not in Windows-1251
    EXPECT_EQ(folder.read("LogFile.log"),
              "\xC7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE8\xE5\x20\xF0\xE0\xE1\xEE\xF2\xFB\r\n"
              "\x88 ?\r\n");
    EXPECT_EQ(events.lines.back(), "2007-07-03 12:00:00.000 log € ?");
    EXPECT_FALSE(host.append_bytes(folder.path() + "/missing/LogFile.log", log_bytes("x")));
    EXPECT_EQ(events.lines.back(), "2007-07-03 12:00:00.000 log-failed x");
}

// Stands in for a platform whose question box runs its own message loop: at the question, time
// passes, the platform closes the meter and more time passes, all before the answer.
class CloseAtTheQuestion final : public Observer {
  public:
    explicit CloseAtTheQuestion(Meter& m) : m_(m) {}
    void on_event(const Event& event) override {
        m_.recorder.on_event(event);
        if (event.kind == EventKind::question) {
            m_.host.run(1000);
            m_.host.close();
            EXPECT_FALSE(m_.host.closed());
            m_.host.run(1000);
        }
    }

  private:
    Meter& m_;
};

TEST(sim_run_time, a_close_during_the_question_unloads_after_the_click_and_no_tick_follows) {
    Meter m(kNoon, data_ini({"LogFile=1", "IntervalInet=1000", "IntervalReDraw=500", "Summa=30000"},
                            "3600000"));
    CloseAtTheQuestion observer(m);
    m.host.set_observer(&observer);
    m.start({Dialup::connected});
    m.host.double_click(vbYes);
    EXPECT_TRUE(m.host.closed());
    m.host.run(5000);
    EXPECT_EQ(m.lines({EventKind::figure, EventKind::store, EventKind::log}),
              (std::vector<std::string>{
                  "2007-07-03 12:00:00.000 log 03.07.2007 12:00:00: Запуск приложения",
                  "2007-07-03 12:00:00.000 log 03.07.2007 12:00:00: Обнаружена связь с сетью",
                  "2007-07-03 12:00:00.000 log 03.07.2007 12:00:00: Загрузка завершена",
                  "2007-07-03 12:00:00.000 store 30000",
                  "2007-07-03 12:00:00.000 log 03.07.2007 12:00:00: Обнуление счетчика: 30 -> 0",
                  // The ticks while the question waits count, until the close is asked for.
                  "2007-07-03 12:00:00.500 figure 35.00",
                  "2007-07-03 12:00:01.000 figure 40.00",
                  // Unload once the click's handler has ended, with the answer's zero.
                  "2007-07-03 12:00:02.000 log 03.07.2007 12:00:02: Завершение работы",
                  "2007-07-03 12:00:02.000 store 0",
              }));
}

// What escapes a handler is reported and the host goes on: here start-up stops at a user32
// without SetWindowPos, and the timers tick at their design intervals.
TEST(sim_errors, escaping_error_is_reported_and_the_run_goes_on) {
    TempFolder folder;
    folder.write("Data.ini", crlf({"[General]", "LogFile=1"}));
    SimHost host(folder.path(), kNoon, fixed_forms());
    std::ostringstream errors;
    host.set_error_stream(errors);
    StaticLibrary empty_user32("user32", nullptr, 0);
    Form f(host, empty_user32, host.kernel32(), host.rasapi32());
    host.set_connections({Dialup::connected});
    host.start(f);
    EXPECT_EQ(errors.str(),
              "dialmeter-sim: 2007-07-03 12:00:00.000 Form_Load: Can't find DLL entry point "
              "SetWindowPos in user32\n");
    EXPECT_TRUE(f.LogEnabled);
    host.run(1000);
    EXPECT_TRUE(f.Online);  // the first Inet tick came
}

}  // namespace
}  // namespace dialmeter::sim
