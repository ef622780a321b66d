// The meter end to end on both Linux desktops, each behaviour written once: the real programs,
// copied with their Data.ini into a folder of their own and started from another folder, on an
// X server with openbox and picom and on sway headless, watching a PPP-type interface in a
// network namespace of the test's own. What only one desktop does is tested beside it
// (tests/x11, tests/wayland).
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/linux/desktop.h"
#include "tests/wayland/sway_desktop.h"
#include "tests/x11/x11_desktop.h"

namespace dialmeter::linux_test {
namespace {

// A desktop the tests run on: why it cannot be had here, and a new one.
struct DesktopKind {
    const char* name;
    std::function<std::optional<std::string>()> unavailable;
    std::function<std::unique_ptr<Desktop>()> make;
    // The programs the meter's folder holds: dialmeter, which hands over to dialmeter-wayland
    // where the compositor offers layer-shell.
    std::vector<std::string> programs;
};

const DesktopKind kX11 = {"x11",
                          [] { return std::optional<std::string>(); },
                          [] { return std::make_unique<X11Desktop>(); },
                          {DIALMETER_METER_EXE}};
const DesktopKind kWayland = {"wayland",
                              wayland_test::sway_unavailable,
                              [] { return std::make_unique<wayland_test::SwayDesktop>(); },
                              {DIALMETER_METER_EXE, DIALMETER_WAYLAND_EXE}};

void PrintTo(const DesktopKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Skips at once (a desktop's tool missing, no root for the PPP namespace) or gives the desktop,
// up and showing its blue backdrop.
#define DIALMETER_DESKTOP(kind, desktop)              \
    if (auto why = (kind).unavailable()) {            \
        GTEST_SKIP() << *why;                         \
    }                                                 \
    if (auto why = ppp_unavailable()) {               \
        GTEST_SKIP() << *why;                         \
    }                                                 \
    std::unique_ptr<Desktop> desktop = (kind).make(); \
    ASSERT_TRUE(desktop->ok()) << desktop->log();     \
    desktop->show_backdrop()

class desktop_meter : public testing::TestWithParam<DesktopKind> {};

// A limit of 6.00 at 3600.00 an hour: black figures, then dark red ones from the tick that
// reaches the limit, and the crossing logged once.
TEST_P(desktop_meter, the_figure_turns_dark_red_at_the_limit) {
    DIALMETER_DESKTOP(GetParam(), desktop);
    PppNamespace net;
    net.add("ppp0");
    std::string settings = meter_settings(100, 200, 360000);
    settings.replace(settings.find("LogFile=1\r\n"), 11, "LogFile=1\r\nLimit=600\r\n");
    MeterRun run(settings, GetParam().programs);
    desktop->start(run, net.fd());
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    net.set_up("ppp0", true);
    ASSERT_TRUE(wait_until([&] { return text_pixels(desktop->screenshot()) > 20; }))
        << run.output();
    EXPECT_EQ(warning_pixels(desktop->screenshot()), 0) << "dark red below the limit";
    EXPECT_TRUE(wait_until([&] { return warning_pixels(desktop->screenshot()) > 20; }, 30s))
        << "no dark red";
    keep(desktop->screenshot(), DIALMETER_ARTEFACTS, desktop->name() + "-meter-over-the-limit.ppm");
    EXPECT_EQ(text_pixels(desktop->screenshot()), 0) << "black beside the dark red";
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
    int crossings = 0;
    for (const std::string& message : run.messages()) {
        crossings += message.starts_with("Превышен лимит: 6") ? 1 : 0;
    }
    EXPECT_EQ(crossings, 1);
}

INSTANTIATE_TEST_SUITE_P(desktops, desktop_meter, testing::Values(kX11, kWayland),
                         [](const testing::TestParamInfo<DesktopKind>& info) {
                             return std::string(info.param.name);
                         });

// A desktop, and whether the answer is Yes.
using QuestionCase = std::tuple<DesktopKind, bool>;

class question : public testing::TestWithParam<QuestionCase> {};

TEST_P(question, double_click_stores_logs_and_asks_then_the_answer_decides) {
    const auto& [kind, yes] = GetParam();
    DIALMETER_DESKTOP(kind, desktop);
    if (desktop->backdrop_focused()) {
        ASSERT_TRUE(wait_until([&] { return *desktop->backdrop_focused(); }));
    }
    PppNamespace net;
    net.add("ppp0");
    net.set_up("ppp0", true);
    // A total of 5000 growing by 1.00 a second, so that the figure shows the ticks.
    MeterRun run(meter_settings(100, 100, 360000, "5000000"), kind.programs);
    desktop->start(run, net.fd());
    // Shown first: the blue behind the meter counts as dark pixels too.
    ASSERT_TRUE(wait_until([&] { return meter_shown(desktop->screenshot()); })) << run.output();
    ASSERT_TRUE(wait_until([&] { return text_pixels(desktop->screenshot()) > 20; }))
        << run.output();

    ASSERT_TRUE(desktop->double_click_figure());
    ASSERT_TRUE(wait_until([&] { return question_shown(desktop->screenshot()); }))
        << "no question after a double-click on the figure: " << run.output();
    // Stored and logged before the question, whatever the answer.
    ASSERT_TRUE(run.summa().has_value());
    EXPECT_GE(std::stod(*run.summa()), 5000000.0);
    std::vector<std::string> texts = run.messages();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("Обнуление счетчика: 5000", 0), 0u) << texts.back();
    EXPECT_TRUE(texts.back().ends_with(" -> 0")) << texts.back();
    // The timers tick on while it waits.
    std::vector<unsigned char> before = figure(desktop->screenshot());
    EXPECT_TRUE(wait_until([&] { return figure(desktop->screenshot()) != before; }));

    ASSERT_TRUE(desktop->answer(yes));
    EXPECT_TRUE(wait_until([&] { return !question_shown(desktop->screenshot()); }));
    if (desktop->backdrop_focused()) {
        EXPECT_TRUE(wait_until([&] { return *desktop->backdrop_focused(); }))
            << "the focus did not go back where it was";
    }

    // The next store shows where the total went; its log line follows it.
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return meter_hidden(desktop->screenshot()); }));
    ASSERT_TRUE(wait_until([&] { return run.logged("Связь с сетью потерена"); }));
    double stored = std::stod(*run.summa());
    if (yes) {
        EXPECT_LT(stored, 100000.0) << "the total did not restart from 0";
    } else {
        EXPECT_GE(stored, 5000000.0);
    }
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(desktops, question,
                         testing::Combine(testing::Values(kX11, kWayland),
                                          testing::Values(true, false)),
                         [](const testing::TestParamInfo<QuestionCase>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_enter_answers_yes"
                                                             : "_tab_enter_answers_no");
                         });

struct WayOut {
    const char* name;
    int signal_number;  // 0: the desktop ends
    int exit_code;
};

using WayOutCase = std::tuple<DesktopKind, WayOut>;

class way_out : public testing::TestWithParam<WayOutCase> {};

TEST_P(way_out, logs_the_shut_down_and_stores_the_total_once) {
    const auto& [kind, way] = GetParam();
    if (auto why = kind.unavailable()) {
        GTEST_SKIP() << *why;
    }
    std::unique_ptr<Desktop> desktop = kind.make();
    ASSERT_TRUE(desktop->ok()) << desktop->log();
    MeterRun run(meter_settings(100, 100, 3600), kind.programs);
    desktop->start(run);
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    ASSERT_FALSE(run.summa().has_value());
    if (way.signal_number != 0) {
        run.process().signal(way.signal_number);
    } else {
        desktop->end();
    }
    EXPECT_EQ(run.process().wait_exit(), way.exit_code) << run.output();
    std::vector<std::string> texts = run.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Завершение работы"), 1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Завершение работы");
    EXPECT_EQ(run.summa(), "0");
}

INSTANTIATE_TEST_SUITE_P(desktops, way_out,
                         testing::Combine(testing::Values(kX11, kWayland),
                                          testing::Values(WayOut{"sigterm", SIGTERM, 0},
                                                          WayOut{"sigint", SIGINT, 0},
                                                          WayOut{"sighup", SIGHUP, 0},
                                                          WayOut{"the_desktop_ends", 0, 1})),
                         [](const testing::TestParamInfo<WayOutCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace dialmeter::linux_test
