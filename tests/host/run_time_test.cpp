// The run time's rules over a host that only records: what reaches the form, in which order,
// and what is reported.
#include "host/run_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace dialmeter {
namespace {

class RecordingHost final : public Host {
  public:
    winapi::HWND hWnd() override { return 1; }
    void set_left(int) override {}
    void set_top(int) override {}
    void set_visible(bool) override {}
    void set_task_visible(bool) override {}
    void set_label_text(std::string_view) override {}
    void set_label_warning(bool) override {}
    void notify(std::string_view, std::string_view) override {}
    void set_interval(TimerId timer, std::uint32_t milliseconds) override {
        calls.push_back((timer == TimerId::Inet ? "Inet " : "ReDraw ") +
                        std::to_string(milliseconds));
    }
    std::uint32_t interval(TimerId) const override { return 0; }
    std::string program_folder() override { return "."; }
    char path_separator() const override { return '/'; }
    LocalDate today() override { return {2007, 7, 3}; }
    LocalTime time_of_day() override { return {14, 5, 9, 0}; }
    std::int64_t steady_milliseconds() override { return 0; }
    std::string short_date_text(const LocalDate&) override { return {}; }
    std::string long_time_text(const LocalTime&) override { return {}; }
    int MsgBox(std::string_view, int, std::string_view) override { return vbNo; }
    bool append_bytes(const std::string&, std::string_view) override { return true; }
    const CodePage& ansi_code_page() override { return code_page_; }
    std::string ansi_file_name(const std::string& path) override { return path; }
    const NumberSettings& number_settings() override { return numbers_; }
    void report_error(std::string_view event, std::string_view what) override {
        calls.push_back("error " + std::string(event) + ": " + std::string(what));
    }
    bool error_is_terminal() override { return false; }
    Language language() override { return Language::none; }
    std::string last_error() override { return {}; }

    std::vector<std::string> calls;

  private:
    Cp1251 code_page_;
    NumberSettings numbers_;
};

// Writes each event it gets to the host's record, then runs what the test gave for it (which
// may raise, or act on the run time as a platform would while the handler runs).
class Form final : public FormEvents {
  public:
    explicit Form(RecordingHost& host) : host_(host) {}
    void Form_Load() override { event("Load"); }
    void Form_Unload(int& Cancel) override {
        EXPECT_EQ(Cancel, 0);
        event("Unload");
    }
    void Inet_Timer() override { event("Inet"); }
    void ReDraw_Timer() override { event("ReDraw"); }
    void s_DblClick() override { event("DblClick"); }

    std::map<std::string, std::function<void()>> on;

  private:
    void event(const std::string& name) {
        host_.calls.push_back(name);
        if (auto found = on.find(name); found != on.end()) {
            auto action = std::move(found->second);
            on.erase(found);
            action();
        }
    }

    RecordingHost& host_;
};

struct Rig {
    RecordingHost host;
    Form form{host};
    RunTime run_time{host, [this] { host.calls.push_back("end"); }};
};

using Calls = std::vector<std::string>;

TEST(run_time, creates_the_timers_at_their_design_intervals_inet_first) {
    Rig r;
    r.run_time.create_timers();
    r.run_time.load(r.form);
    EXPECT_EQ(r.host.calls, (Calls{"Inet 1000", "ReDraw 500", "Load"}));
}

TEST(run_time, delivers_nothing_before_load_and_loads_once) {
    Rig r;
    r.run_time.tick(TimerId::Inet);
    r.run_time.double_click();
    r.run_time.load(r.form);
    r.run_time.load(r.form);
    r.run_time.tick(TimerId::ReDraw);
    r.run_time.double_click();
    EXPECT_EQ(r.host.calls, (Calls{"Load", "ReDraw", "DblClick"}));
    EXPECT_FALSE(r.run_time.closing());
}

TEST(run_time, an_error_escaping_a_handler_is_reported_and_the_events_go_on) {
    Rig r;
    r.form.on["Load"] = [] { throw std::runtime_error("Can't find DLL entry point"); };
    r.form.on["Inet"] = [] { throw 5; };
    r.form.on["Unload"] = [] { throw std::overflow_error("Overflow"); };
    r.run_time.load(r.form);
    r.run_time.tick(TimerId::Inet);
    r.run_time.tick(TimerId::Inet);
    r.run_time.request_close();
    EXPECT_EQ(r.host.calls, (Calls{
                                "Load",
                                "error Form_Load: Can't find DLL entry point",
                                "Inet",
                                "error Inet_Timer: unknown error",
                                "Inet",
                                "Unload",
                                "error Form_Unload: Overflow",
                                "end",
                            }));
    EXPECT_TRUE(r.run_time.closed());
}

// The question's own message loop runs the platform's events inside the double-click's
// handler: ticks come, and the platform may ask to close there.
TEST(run_time, a_close_asked_for_during_the_question_waits_for_the_outermost_handler) {
    Rig r;
    r.form.on["DblClick"] = [&] {
        r.run_time.tick(TimerId::ReDraw);
        r.run_time.request_close();
        r.run_time.tick(TimerId::ReDraw);
        r.run_time.double_click();
        r.host.calls.push_back("answered");
    };
    r.form.on["ReDraw"] = [&] {
        // A close from a handler nested in the question waits as well.
        r.run_time.request_close();
        EXPECT_FALSE(r.run_time.closed());
    };
    r.run_time.load(r.form);
    r.run_time.double_click();
    r.run_time.tick(TimerId::Inet);
    r.run_time.request_close();
    EXPECT_EQ(r.host.calls, (Calls{"Load", "DblClick", "ReDraw", "answered", "Unload", "end"}));
}

// The session's end stores the total at once, for the process may end as soon as the
// platform's message returns; the question still open after it delivers nothing more.
TEST(run_time, session_end_unloads_at_once_inside_a_handler_and_nothing_follows) {
    Rig r;
    r.form.on["DblClick"] = [&] {
        r.run_time.unload_now();
        r.host.calls.push_back("unloaded inside");
        r.run_time.tick(TimerId::Inet);
        r.run_time.tick(TimerId::ReDraw);
        r.run_time.double_click();
        r.run_time.unload_now();
        r.run_time.request_close();
        EXPECT_FALSE(r.run_time.closed());
        r.host.calls.push_back("answered");
    };
    r.run_time.load(r.form);
    r.run_time.double_click();
    EXPECT_TRUE(r.run_time.closed());
    r.run_time.tick(TimerId::Inet);
    r.run_time.unload_now();
    EXPECT_EQ(r.host.calls,
              (Calls{"Load", "DblClick", "Unload", "unloaded inside", "answered", "end"}));
}

TEST(run_time, every_way_of_closing_unloads_once) {
    using Step = void (RunTime::*)();
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"close", {&RunTime::request_close}},
        {"close twice", {&RunTime::request_close, &RunTime::request_close}},
        {"session end", {&RunTime::unload_now}},
        {"session end then close", {&RunTime::unload_now, &RunTime::request_close}},
        {"close then session end", {&RunTime::request_close, &RunTime::unload_now}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.run_time.load(r.form);
        for (Step step : row.steps) {
            (r.run_time.*step)();
            r.run_time.tick(TimerId::ReDraw);
        }
        EXPECT_EQ(r.host.calls, (Calls{"Load", "Unload", "end"}));
    }
}

TEST(run_time, a_close_asked_for_by_unload_itself_ends_once) {
    Rig r;
    r.form.on["Unload"] = [&] {
        r.run_time.request_close();
        r.run_time.unload_now();
    };
    r.run_time.load(r.form);
    r.run_time.request_close();
    EXPECT_EQ(r.host.calls, (Calls{"Load", "Unload", "end"}));
}

TEST(run_time, a_close_before_load_ends_the_run_with_no_form_events) {
    Rig r;
    r.run_time.request_close();
    r.run_time.load(r.form);
    r.run_time.tick(TimerId::Inet);
    EXPECT_EQ(r.host.calls, (Calls{"end"}));
    EXPECT_TRUE(r.run_time.closed());
}

}  // namespace
}  // namespace dialmeter
