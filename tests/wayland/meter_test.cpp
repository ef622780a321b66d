// The Wayland meter end to end, what only it does: the real `dialmeter`, copied with
// `dialmeter-wayland` and its Data.ini into a folder of its own and started from another folder,
// on a real compositor (sway headless), watching a PPP-type interface in a network namespace of
// the test's own. The meter, sway and every tool run as an unprivileged user, as sway wants.
// What both Linux desktops do alike is tried on both in tests/linux/desktop_meter_test.cpp.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/linux/desktop.h"
#include "tests/linux/linux_support.h"
#include "tests/linux/meter_run.h"
#include "tests/wayland/sway_desktop.h"

namespace dialmeter::wayland_test {
namespace {

using linux_test::blend;
using linux_test::kBlue;
using linux_test::kButtonFace;
using linux_test::keep;
using linux_test::kMeter;
using linux_test::meter_settings;
using linux_test::meter_shown;
using linux_test::near;
using linux_test::ppp_unavailable;
using linux_test::PppNamespace;
using linux_test::question_shown;
using linux_test::read_file;
using linux_test::text_pixels;
using linux_test::wait_until;
using linux_test::write_file;

// The meter's two programs in a folder of their own, which the session's user owns.
class MeterRun : public linux_test::MeterRun {
  public:
    explicit MeterRun(const std::string& data_ini, bool with_wayland_program = true)
        : linux_test::MeterRun(
              data_ini, with_wayland_program
                            ? std::vector<std::string>{DIALMETER_METER_EXE, DIALMETER_WAYLAND_EXE}
                            : std::vector<std::string>{DIALMETER_METER_EXE}) {}

    // The program the process runs now: the one `dialmeter` handed over to.
    std::string program() {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(process().pid()) + "/exe",
                                             error)
            .filename()
            .string();
    }
};

#define DIALMETER_NEEDS_SWAY()           \
    if (auto why = sway_unavailable()) { \
        GTEST_SKIP() << *why;            \
    }                                    \
    if (auto why = ppp_unavailable()) {  \
        GTEST_SKIP() << *why;            \
    }                                    \
    SwayDesktop desktop;                 \
    ASSERT_TRUE(desktop.ok()) << read_file(desktop.log_path())

// 89 x 34 logical pixels at scale 2: 178 x 68 on the output, the figure drawn at that scale.
TEST(wayland_meter, drawn_at_the_outputs_scale) {
    if (auto why = sway_unavailable()) {
        GTEST_SKIP() << *why;
    }
    if (auto why = ppp_unavailable()) {
        GTEST_SKIP() << *why;
    }
    SwayDesktop desktop({.scale = 2});
    ASSERT_TRUE(desktop.ok()) << read_file(desktop.log_path());
    PppNamespace net;
    net.add("ppp0");
    net.set_up("ppp0", true);
    MeterRun run(meter_settings(100, 100, 3600));
    desktop.start(run, net.fd());
    ASSERT_TRUE(wait_until([&] { return near(desktop.screenshot().at(170, 64), kMeter); }))
        << run.output();
    Image shot = desktop.screenshot();
    EXPECT_TRUE(near(shot.at(177, 67), kMeter));
    EXPECT_TRUE(near(shot.at(178, 0), kBlue));
    EXPECT_TRUE(near(shot.at(0, 68), kBlue));
    // The figure in the doubled size: dark pixels also below the first 34 rows.
    EXPECT_TRUE(wait_until([&] {
        Image now = desktop.screenshot();
        int dark = 0;
        for (int y = 34; y < 68; ++y) {
            for (int x = 0; x < 178; ++x) {
                dark += now.at(x, y).r >= 0 && now.at(x, y).r < 100 ? 1 : 0;
            }
        }
        return dark > 20;
    }));
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

// The output turned off and on again (a monitor unplugged, a laptop docked): the compositor
// closes the surface; the meter keeps running and shows again.
TEST(wayland_meter, shown_again_when_its_output_comes_back) {
    DIALMETER_NEEDS_SWAY();
    PppNamespace net;
    net.add("ppp0");
    net.set_up("ppp0", true);
    MeterRun run(meter_settings(100, 100, 3600));
    desktop.start(run, net.fd());
    ASSERT_TRUE(wait_until([&] { return meter_shown(desktop.screenshot()); })) << run.output();
    ASSERT_EQ(desktop.run({"swaymsg", "output", "HEADLESS-1", "disable"}), 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(desktop.run({"swaymsg", "output", "HEADLESS-1", "enable"}), 0);
    EXPECT_TRUE(wait_until([&] { return meter_shown(desktop.screenshot()); })) << run.output();
    EXPECT_TRUE(run.process().running());
    EXPECT_FALSE(run.logged("Завершение работы"));
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

// The X11 meter and the Wayland one take the same lock on the program folder: a second meter
// for the folder ends before start-up, whichever host it would run on.
TEST(wayland_meter, one_meter_per_folder_whichever_host_runs_it) {
    DIALMETER_NEEDS_SWAY();
    MeterRun run(meter_settings(100, 100, 3600));
    desktop.start(run);
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    for (const char* choice : {"DIALMETER_DISPLAY=x11", "DIALMETER_DISPLAY=wayland"}) {
        std::vector<std::string> env = {choice};
        for (std::string& variable : desktop.env()) {
            env.push_back(std::move(variable));
        }
        Child second({.argv = {run.file("dialmeter")},
                      .env = env,
                      .output = run.file("second.txt"),
                      .user = desktop.user()});
        EXPECT_EQ(second.wait_exit(), 1) << choice;
        EXPECT_NE(read_file(run.file("second.txt")).find("another meter already runs"),
                  std::string::npos)
            << choice << ": " << read_file(run.file("second.txt"));
        std::remove(run.file("second.txt").c_str());
    }
    EXPECT_TRUE(run.process().running());
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
    std::vector<std::string> texts = run.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Запуск приложения"), 1);
}

// A fullscreen terminal (foot) has the keyboard: the meter is drawn over it, and so is its
// question, which takes the keyboard while it waits; Enter answers it and the terminal gets no
// key.
TEST(wayland_meter, question_over_a_fullscreen_window_takes_the_keyboard_while_it_waits) {
    DIALMETER_NEEDS_SWAY();
    TempFolder terminal;
    give_to(desktop.user(), terminal.path());
    const std::string keys = terminal.file("keys");
    // Every key the terminal gets, unbuffered, into `keys`.
    std::vector<std::string> env = desktop.env();
    env.push_back("LANG=C.UTF-8");
    Child foot({.argv = {"foot", "--app-id=fullscreen", "--fullscreen", "sh", "-c",
                         "stty raw -echo; exec cat > \"$0\"", keys},
                .env = env,
                .output = terminal.file("foot.log"),
                .user = desktop.user()});
    ASSERT_TRUE(wait_until([&] {
        return desktop.focused() == "fullscreen" && std::filesystem::exists(keys);
    })) << read_file(terminal.file("foot.log"));
    PppNamespace net;
    net.add("ppp0");
    net.set_up("ppp0", true);
    MeterRun run(meter_settings(100, 100, 100, "5000000"));
    desktop.start(run, net.fd());
    // Drawn over the terminal, blended with its background.
    ASSERT_TRUE(wait_until([&] {
        Image shot = desktop.screenshot();
        return near(shot.at(85, 30), blend(kButtonFace, shot.at(300, 500), 200));
    })) << run.output();
    ASSERT_TRUE(wait_until([&] { return text_pixels(desktop.screenshot()) > 20; })) << run.output();
    EXPECT_EQ(desktop.focused(), "fullscreen");

    ASSERT_EQ(desktop.run({desktop.program(DIALMETER_POINTER_EXE), "40", "15", "2"}), 0);
    ASSERT_TRUE(wait_until([&] { return question_shown(desktop.screenshot()); }))
        << "the question is not seen over the fullscreen window";
    keep(desktop.screenshot(), DIALMETER_ARTEFACTS, "wayland-question-over-fullscreen.ppm");
    ASSERT_EQ(desktop.run({"wtype", "-s", "500", "-k", "Return"}), 0);
    EXPECT_TRUE(wait_until([&] { return !question_shown(desktop.screenshot()); }))
        << "Enter did not answer";
    EXPECT_TRUE(wait_until([&] { return desktop.focused() == "fullscreen"; }));

    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return run.logged("Связь с сетью потерена"); }));
    EXPECT_LT(std::stod(*run.summa()), 100000.0) << "Enter did not answer Yes";
    // A key typed now reaches the terminal: it is listening, and got nothing before.
    ASSERT_EQ(desktop.run({"wtype", "-s", "300", "x"}), 0);
    EXPECT_TRUE(wait_until([&] { return read_file(keys) == "x"; }))
        << "the terminal got \"" << read_file(keys) << "\"";
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

// The processes (their ids and command lines) running with this DISPLAY.
std::map<std::string, std::string> programs_on(const std::string& display) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string environ = read_file(entry.path() / "environ");
        const std::string wanted = "DISPLAY=" + display;
        bool on_display = false;
        for (std::size_t start = 0, end; start < environ.size(); start = end + 1) {
            end = environ.find('\0', start);
            end = end == std::string::npos ? environ.size() : end;
            on_display = on_display || environ.compare(start, end - start, wanted) == 0;
        }
        if (!on_display) {
            continue;
        }
        std::string command = read_file(entry.path() / "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (!command.empty()) {
            found[pid] = command;
        }
    }
    return found;
}

// With DISPLAY set and no session bus to reach (no DBUS_SESSION_BUS_ADDRESS, none in
// XDG_RUNTIME_DIR), GTK's accessibility bridge would have a bus autolaunched through the X
// display (dbus-launch), which outlives the meter, or wait on one for many seconds before
// anything is shown: the meter starts no bridge there.
TEST(wayland_meter, shown_at_once_and_launches_no_bus_where_no_session_bus_can_be_reached) {
    DIALMETER_NEEDS_SWAY();
    linux_test::TestDesktop x_server({.window_manager = false, .compositor = false});
    ASSERT_TRUE(x_server.ok()) << x_server.failure();
    PppNamespace net;
    net.add("ppp0");
    net.set_up("ppp0", true);
    MeterRun run(meter_settings(100, 100, 3600));
    const std::map<std::string, std::string> before = programs_on(x_server.name());
    desktop.start(run, net.fd(), {"DISPLAY=" + x_server.name()});
    EXPECT_TRUE(wait_until([&] { return meter_shown(desktop.screenshot()); }, 5s)) << run.output();
    EXPECT_EQ(run.program(), "dialmeter-wayland");
    // The question too.
    ASSERT_EQ(desktop.run({desktop.program(DIALMETER_POINTER_EXE), "40", "15", "2"}), 0);
    ASSERT_TRUE(wait_until([&] { return question_shown(desktop.screenshot()); }, 5s))
        << run.output();
    ASSERT_EQ(desktop.run({"wtype", "-s", "500", "-k", "Escape"}), 0);
    EXPECT_TRUE(wait_until([&] { return !question_shown(desktop.screenshot()); }));
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
    std::vector<std::string> started;
    for (const auto& [pid, command] : programs_on(x_server.name())) {
        if (!before.contains(pid)) {
            started.push_back(command);
        }
    }
    EXPECT_EQ(started, std::vector<std::string>{}) << "started on the meter's behalf";
}

struct Selection {
    const char* name;
    std::vector<std::string> env;
    bool with_wayland_program;
    const char* says;  // in the meter's output, which ends with exit code 1 here
};

void PrintTo(const Selection& selection, std::ostream* out) {
    *out << selection.name;
}

class wayland_selection : public testing::TestWithParam<Selection> {};

// Under sway, where the Wayland meter would run, and with no X display: the X11 meter says so.
TEST_P(wayland_selection, x11_meter_runs_where_wayland_is_not_the_choice) {
    DIALMETER_NEEDS_SWAY();
    MeterRun run(meter_settings(100, 100, 3600), GetParam().with_wayland_program);
    desktop.start(run, -1, GetParam().env);
    EXPECT_EQ(run.process().wait_exit(), 1) << run.output();
    EXPECT_NE(run.output().find(GetParam().says), std::string::npos) << run.output();
}

INSTANTIATE_TEST_SUITE_P(
    wayland, wayland_selection,
    testing::Values(
        Selection{"forced_x11", {"DIALMETER_DISPLAY=x11"}, true, "cannot open the X display"},
        Selection{"no_wayland_program", {}, false, "cannot start the Wayland meter"},
        Selection{"forced_wayland_without_its_program",
                  {"DIALMETER_DISPLAY=wayland"},
                  false,
                  "cannot start the Wayland meter"},
        Selection{"unknown_choice",
                  {"DIALMETER_DISPLAY=mir", "WAYLAND_DISPLAY="},
                  true,
                  "neither x11 nor wayland"}),
    [](const testing::TestParamInfo<Selection>& info) { return std::string(info.param.name); });

// The X11 meter's footprint: neither GTK nor libwayland-client in it, also where it asked the
// compositor (DIALMETER_DISPLAY unset, WAYLAND_DISPLAY set, no layer-shell behind it).
TEST(wayland_meter, x11_meter_loads_no_gtk_and_no_wayland_client) {
    linux_test::TestDesktop x({.window_manager = false, .compositor = false});
    ASSERT_TRUE(x.ok());
    TempFolder program;
    std::filesystem::copy_file(DIALMETER_METER_EXE, program.file("dialmeter"));
    std::filesystem::copy_file(DIALMETER_WAYLAND_EXE, program.file("dialmeter-wayland"));
    chmod(program.file("dialmeter").c_str(), 0755);
    chmod(program.file("dialmeter-wayland").c_str(), 0755);
    write_file(program.file("Data.ini"), meter_settings(100, 100, 3600));
    Child meter({.argv = {program.file("dialmeter")},
                 .env = {"PATH=/usr/bin:/bin", "DISPLAY=" + x.name(),
                         "XDG_RUNTIME_DIR=" + program.path(), "WAYLAND_DISPLAY=wayland-none"},
                 .output = program.file("output.txt")});
    ASSERT_TRUE(wait_until([&] { return program.read("LogFile.log").has_value(); }))
        << program.read("output.txt").value_or("");
    std::string maps = read_file("/proc/" + std::to_string(meter.pid()) + "/maps");
    EXPECT_NE(maps.find("/dialmeter\n"), std::string::npos) << "not the X11 meter";
    EXPECT_EQ(maps.find("libgtk"), std::string::npos);
    EXPECT_EQ(maps.find("libwayland-client"), std::string::npos);
    meter.signal(SIGTERM);
    EXPECT_EQ(meter.wait_exit(), 0);
}

}  // namespace
}  // namespace dialmeter::wayland_test
