// The X11 meter end to end, what only it does: the real executable, copied with its Data.ini
// into a folder of its own and started from another folder, on a real X desktop (Xvfb, window
// managers, picom), watching a PPP-type interface in a network namespace of the test's own. What
// both Linux desktops do alike is tried on both in tests/linux/desktop_meter_test.cpp.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/linux/linux_support.h"
#include "tests/linux/meter_run.h"
#include "tests/x11/x11_desktop.h"

namespace dialmeter::linux_test {
namespace {

// The meter in a program folder of its own, started on an X display.
class X11Run : public MeterRun {
  public:
    explicit X11Run(const std::string& data_ini) : MeterRun(data_ini, {DIALMETER_METER_EXE}) {}

    // Started from "/", so that only the program's own folder can hold its files.
    void start(const std::string& display, int netns_fd = -1) {
        MeterRun::start(x11_env(display), netns_fd);
    }

    // Started once more for the folder, loaded (its log holds a second start-up), then ended
    // with SIGTERM: nothing the first meter left behind stops the next.
    void restart_and_end(const std::string& display) {
        start(display);
        ASSERT_TRUE(wait_until([&] {
            std::vector<std::string> texts = messages();
            return std::count(texts.begin(), texts.end(), "Загрузка завершена") == 2;
        })) << output();
        process().signal(SIGTERM);
        EXPECT_EQ(process().wait_exit(), 0) << output();
        EXPECT_EQ(messages().back(), "Завершение работы");
    }

    // The form's window, made hidden at start.
    Window window(Display* display) {
        std::vector<Window> found;
        wait_until([&] {
            found = find_windows(display, "dialmeter", process().pid());
            return !found.empty();
        });
        return found.empty() ? 0 : found.front();
    }
};

// Pixels of the figure's first line darker than the label's background: its text.
int text_pixels(Display* display) {
    return text_pixels(screenshot(display));
}

bool has(const std::vector<std::string>& states, const std::string& state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// A meter at 5000.00 growing by 1.00 an hour, on a PPP link that is up from its start.
struct LinkedMeter {
    LinkedMeter() : run(meter_settings(100, 100, 100, "5000000")) {}

    PppNamespace net;
    X11Run run;
    Window window = 0;

    // Starts it on the desktop; true once its window is mapped and the figure drawn.
    bool shown(Display* d, const std::string& display) {
        net.add("ppp0");
        net.set_up("ppp0", true);
        run.start(display, net.fd());
        window = run.window(d);
        return wait_until([&] { return is_mapped(d, window); }) &&
               wait_until([&] { return text_pixels(d) > 20; });
    }
};

// Double-clicks the figure as a user does and gives the question box once it is mapped.
std::optional<Window> double_click_the_figure(Display* d, const std::string& display) {
    if (!double_click_figure(display)) {
        return std::nullopt;
    }
    std::optional<Window> box;
    if (!wait_until([&] {
            box = find_titled(d, "Очистка памяти");
            return box && is_mapped(d, *box);
        })) {
        return std::nullopt;
    }
    return box;
}

// Skips at once without root (the PPP namespace); else the test's desktop (openbox and picom
// unless the options say otherwise), `d` its display, and `net` with ppp0 listed, not up.
#define DIALMETER_DESKTOP_WITH_LINK(...)             \
    if (auto why = ppp_unavailable()) {              \
        GTEST_SKIP() << *why;                        \
    }                                                \
    TestDesktop desktop{__VA_ARGS__};                \
    ASSERT_TRUE(desktop.ok()) << desktop.failure();  \
    [[maybe_unused]] Display* d = desktop.display(); \
    PppNamespace net;                                \
    net.add("ppp0")

// What the X window manager is told and keeps: the meter's window 89 x 34 at the corner, above
// the others and kept out of the taskbar and the pager, not focused; above the ordinary window
// even when that one is raised; and so again when it is shown anew after the link dropped. How
// it looks on the screen is tried on both Linux desktops (tests/linux/desktop_meter_test.cpp).
TEST(meter, kept_above_at_the_corner_out_of_the_taskbar_and_the_pager) {
    DIALMETER_DESKTOP_WITH_LINK();
    Window backdrop = make_backdrop(d, kBlue);
    ASSERT_EQ(focused(d), backdrop);
    X11Run run(meter_settings(100, 100, 3600));
    run.start(desktop.name(), net.fd());
    Window w = run.window(d);
    ASSERT_NE(w, 0u);
    const Rgb expected = blend(kButtonFace, kBlue, 200);
    for (int shown = 1; shown <= 2; ++shown) {
        SCOPED_TRACE(shown == 1 ? "first shown" : "shown again");
        net.set_up("ppp0", true);
        ASSERT_TRUE(wait_until([&] { return is_mapped(d, w); })) << run.output();
        const Geometry g = geometry(d, w);
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.y, 0);
        EXPECT_EQ(g.width, 89);
        EXPECT_EQ(g.height, 34);
        EXPECT_TRUE(wait_until([&] {
            const std::vector<std::string> states = net_wm_state(d, w);
            return has(states, "_NET_WM_STATE_ABOVE") &&
                   has(states, "_NET_WM_STATE_SKIP_TASKBAR") &&
                   has(states, "_NET_WM_STATE_SKIP_PAGER");
        })) << "not above, or in the taskbar or the pager";
        EXPECT_EQ(focused(d), backdrop) << "showing the meter took the focus";
        EXPECT_TRUE(wait_until([&] { return near(screen_pixel(d, 85, 30), expected); }));

        XRaiseWindow(d, backdrop);
        XSync(d, False);
        EXPECT_FALSE(wait_until([&] { return !near(screen_pixel(d, 85, 30), expected); }, 300ms))
            << "under the ordinary window once that one is raised";
        net.set_up("ppp0", false);
        ASSERT_TRUE(wait_until([&] { return !is_mapped(d, w); }));
    }
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

// The report's replay on a log the real meter wrote: started at an odd moment of its second, a
// reset answered Yes a second and a half after the question came, another answered No. The
// log gives none of those moments; the replay agrees within what it leaves open.
TEST(meter, its_log_replays_within_what_the_log_leaves_open) {
    DIALMETER_DESKTOP_WITH_LINK();
    // 36.00 an hour: a tick of 100 ms adds 0.001.
    X11Run run(meter_settings(100, 100, 3600, "0"));
    // 370 ms into a second of the wall clock.
    ASSERT_TRUE(wait_until(
        [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
            return ms >= 370 && ms < 420;
        },
        3s));
    run.start(desktop.name(), net.fd());
    Window w = run.window(d);
    ASSERT_NE(w, 0u);
    auto reset = [&](const char* keys, std::chrono::milliseconds answer_after) {
        ASSERT_TRUE(wait_until([&] { return is_mapped(d, w); })) << run.output();
        ASSERT_TRUE(wait_until([&] { return text_pixels(d) > 20; }));
        const std::optional<Window> box = double_click_the_figure(d, desktop.name());
        ASSERT_TRUE(box) << "no question after a double-click on the figure";
        // The user reads the question before answering.
        const auto shown = std::chrono::steady_clock::now();
        wait_until([&] { return std::chrono::steady_clock::now() - shown >= answer_after; },
                   answer_after + 1s);
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "50"};
        for (std::string_view rest = keys; !rest.empty();) {
            const std::size_t space = rest.find(' ');
            argv.emplace_back(rest.substr(0, space));
            rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
        }
        ASSERT_EQ(run_tool(argv, desktop.name()), 0);
        ASSERT_TRUE(wait_until([&] { return !find_titled(d, "Очистка памяти"); }));
    };
    auto log_count = [&](const std::string& message) {
        std::size_t n = 0;
        for (const std::string& text : run.messages()) {
            n += text == message ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    net.set_up("ppp0", true);
    reset("Return", 1500ms);
    // Counting on from 0 for a while, then the link drops and comes back.
    const auto answered = std::chrono::steady_clock::now();
    wait_until([&] { return std::chrono::steady_clock::now() - answered >= 2s; }, 3s);
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return log_count("Связь с сетью потерена") == 1; }));
    net.set_up("ppp0", true);
    ASSERT_TRUE(wait_until([&] { return log_count("Обнаружена связь с сетью") == 2; }));
    reset("Tab Return", 700ms);
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return log_count("Связь с сетью потерена") == 2; }));
    run.process().signal(SIGTERM);
    ASSERT_EQ(run.process().wait_exit(), 0);

    const std::string out = run.folder().file("report.json");
    const std::string command = "LC_ALL=C '" + std::string(DIALMETER_REPORT_EXE) +
                                "' --replay --json '" + run.folder().file("LogFile.log") + "' >'" +
                                out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string json = read_file(out);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << json;
    // Every figure printed as the replay's, or within what the log leaves open.
    const nlohmann::json replay =
        nlohmann::json::parse(json, nullptr, false).value("replay", nlohmann::json());
    ASSERT_TRUE(replay.is_object()) << json;
    EXPECT_TRUE(replay.at("reproduces").get<bool>()) << json;
    EXPECT_EQ(replay.at("interval_redraw"), 100);
    ASSERT_EQ(replay.at("resets").size(), 2u) << json;
    EXPECT_EQ(replay.at("resets").at(0).at("answer"), "yes");
    EXPECT_EQ(replay.at("resets").at(1).at("answer"), "no");
    for (const auto& r : replay.at("resets")) {
        EXPECT_TRUE(r.at("agrees").get<bool>() || r.at("within").get<bool>()) << r.dump();
    }
    EXPECT_TRUE(replay.at("summa_agrees").get<bool>() || replay.at("summa_within").get<bool>());
    // Kept among the artefacts: the tolerances the real meter's log left open.
    std::cout << "replay of the X11 meter's log:\n"
              << json << "\n"
              << read_file(run.folder().file("LogFile.log")) << std::flush;
}

// Without a compositing manager an X server shows no alpha: the meter draws its true colours,
// and blends once a compositing manager comes (and opaque again once it goes).
TEST(meter, opaque_without_a_compositing_manager_and_blended_once_one_comes) {
    DIALMETER_DESKTOP_WITH_LINK({.window_manager = true, .compositor = false});
    make_backdrop(d, kBlue);
    net.set_up("ppp0", true);
    // No ReDraw ticks: nothing but the compositing manager's coming and going redraws it.
    X11Run run(meter_settings(100, 0, 3600));
    run.start(desktop.name(), net.fd());
    Window w = run.window(d);
    ASSERT_TRUE(wait_until([&] { return is_mapped(d, w); })) << run.output();
    EXPECT_TRUE(wait_until([&] { return near(screen_pixel(d, 85, 30), kButtonFace); }, 3s))
        << "not the label's own colour";
    {
        Child picom({.argv = {"picom", "--backend", "xrender", "--config", "/dev/null"},
                     .env = {"DISPLAY=" + desktop.name(), "PATH=/usr/bin:/bin"}});
        EXPECT_TRUE(wait_until(
            [&] { return near(screen_pixel(d, 85, 30), blend(kButtonFace, kBlue, 200)); }, 5s))
            << "not blended once a compositing manager runs";
        picom.signal(SIGTERM);
        picom.wait_exit();
    }
    EXPECT_TRUE(wait_until([&] { return near(screen_pixel(d, 85, 30), kButtonFace); }, 5s))
        << "not opaque again once the compositing manager is gone";
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

// The meter on the window managers people run, each with a top panel (tint2) and a compositing
// manager (xfwm4's own, else picom): pinned at the corner above a focused fullscreen window and
// the panel, on every workspace, never taking the focus, and its question seen and answered
// over the fullscreen window with the keyboard.
class pinned : public testing::TestWithParam<WindowManager> {};

}  // namespace

void PrintTo(WindowManager manager, std::ostream* out) {
    *out << name_of(manager);
}

namespace {

// True while another client holds the pointer: the test's own grab fails.
bool pointer_grabbed(Display* display) {
    const int result = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return result == AlreadyGrabbed;
}

std::string artefact(const std::string& name) {
    return std::string(DIALMETER_ARTEFACTS) + "/" + name + ".png";
}

TEST_P(pinned, above_a_fullscreen_window_and_the_panel_on_every_workspace_asking_over_them) {
    if (auto why = ppp_unavailable()) {
        GTEST_SKIP() << *why;
    }
    const std::string wm = name_of(GetParam());
    TestDesktop desktop({.manager = GetParam(), .panel = true});
    ASSERT_TRUE(desktop.ok()) << desktop.failure();
    Display* d = desktop.display();
    LinkedMeter meter;
    auto& [net, run, w] = meter;
    ASSERT_TRUE(meter.shown(d, desktop.name())) << run.output();
    // Over the panel (green, 30 pixels high), blended.
    const Rgb panel_green = {0, 255, 0};
    EXPECT_TRUE(wait_until([&] {
        return near(screen_pixel(d, 85, 20), blend(kButtonFace, panel_green, 200));
    })) << "the panel covers the meter";

    // A fullscreen window made and focused after the meter is shown comes under it.
    const Rgb red = {255, 0, 0};
    Window fullscreen = make_fullscreen(d, red);
    ASSERT_EQ(focused(d), fullscreen);
    const Rgb over_red = blend(kButtonFace, red, 200);
    EXPECT_TRUE(wait_until([&] { return near(screen_pixel(d, 85, 30), over_red); }))
        << "covered by the fullscreen window";

    // Down and up again: shown anew over the focused fullscreen window, at the corner, and the
    // focus stays where it was.
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return !is_mapped(d, w); }));
    net.set_up("ppp0", true);
    ASSERT_TRUE(wait_until([&] { return is_mapped(d, w); }));
    Geometry g = geometry(d, w);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 89);
    EXPECT_EQ(g.height, 34);
    EXPECT_TRUE(wait_until([&] { return near(screen_pixel(d, 85, 30), over_red); }));
    EXPECT_TRUE(wait_until([&] { return text_pixels(d) > 20; }));
    EXPECT_EQ(focused(d), fullscreen) << "showing the meter took the focus";
    EXPECT_FALSE(pointer_grabbed(d)) << "the meter grabbed the pointer";
    save_screenshot(desktop.name(), artefact(wm + "-over-fullscreen"));

    // On the second workspace too, over what is there.
    ASSERT_TRUE(switch_desktop(d, 1));
    EXPECT_TRUE(is_mapped(d, w));
    EXPECT_TRUE(wait_until(
        [&] {
            return near(screen_pixel(d, 85, 31), blend(kButtonFace, screen_pixel(d, 95, 31), 200));
        },
        3s))
        << "not shown on the second workspace";
    save_screenshot(desktop.name(), artefact(wm + "-workspace-2"));
    ASSERT_TRUE(switch_desktop(d, 0));
    ASSERT_TRUE(wait_until([&] {
        if (focused(d) == fullscreen) {
            return true;
        }
        XSetInputFocus(d, fullscreen, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
        return false;
    }));

    // The question over the focused fullscreen window, with the keyboard: Enter answers Yes.
    const std::optional<Window> box = double_click_the_figure(d, desktop.name());
    ASSERT_TRUE(box) << "no question after a double-click on the figure";
    EXPECT_TRUE(wait_until([&] { return focused(d) == *box; })) << "the question has no keyboard";
    Geometry b = geometry(d, *box);
    // Its title bar (navy) where the fullscreen window would be.
    EXPECT_TRUE(wait_until(
        [&] {
            return near(screen_pixel(d, b.x + b.width - 10, b.y + 10), {0, 0, 128});
        },
        3s))
        << "the question is not seen";
    save_screenshot(desktop.name(), artefact(wm + "-question"));
    EXPECT_FALSE(pointer_grabbed(d)) << "the question grabbed the pointer";
    ASSERT_EQ(run_tool({"xdotool", "key", "Return"}, desktop.name()), 0);
    EXPECT_TRUE(wait_until([&] { return !find_titled(d, "Очистка памяти"); }));
    EXPECT_TRUE(wait_until([&] { return focused(d) == fullscreen; })) << "the focus not given back";

    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] {
        std::vector<std::string> texts = run.messages();
        return std::count(texts.begin(), texts.end(), "Связь с сетью потерена") == 2;
    }));
    EXPECT_LT(std::stod(*run.summa()), 1000.0) << "Enter did not answer Yes";
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(desktops, pinned,
                         testing::Values(WindowManager::Openbox, WindowManager::Fluxbox,
                                         WindowManager::Icewm, WindowManager::Xfwm4),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(name_of(info.param));
                         });

// Weston's X window manager places X windows where it likes, makes each new one active and draws
// no opacity property: the meter, override-redirect and drawing its own alpha, is at the corner,
// blended, and never active there, also when it comes back.
TEST(weston, xwayland_meter_at_the_corner_blended_and_never_active) {
    if (auto why = ppp_unavailable()) {
        GTEST_SKIP() << *why;
    }
    WestonDesktop weston;
    ASSERT_TRUE(weston.ok()) << weston.failure();
    Display* d = weston.display();
    PppNamespace net;
    net.add("ppp0");
    net.set_up("ppp0", true);
    X11Run run(meter_settings(100, 100, 3600));
    run.start(weston.name(), net.fd());
    Window w = run.window(d);
    const Rgb over_blue = blend(kButtonFace, kBlue, 200);
    auto active = [&] { return cardinal(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW"); };
    for (int shown = 1; shown <= 2; ++shown) {
        SCOPED_TRACE(shown == 1 ? "first shown" : "shown again");
        ASSERT_TRUE(wait_until([&] { return is_mapped(d, w); })) << run.output();
        // The label's corner cells blended over the background, and nothing beyond its size.
        Image shot;
        EXPECT_TRUE(wait_until([&] {
            shot = weston.screenshot();
            return near(shot.at(85, 30), over_blue) && near(shot.at(2, 32), over_blue);
        })) << "not at the corner, or not blended: "
            << shot.at(85, 30).r << "," << shot.at(85, 30).g << "," << shot.at(85, 30).b;
        EXPECT_TRUE(near(shot.at(92, 30), kBlue));
        EXPECT_TRUE(near(shot.at(85, 37), kBlue));
        weston.screenshot(artefact("weston-xwayland-" + std::to_string(shown)));

        EXPECT_NE(active(), std::optional<unsigned long>(w)) << "made active";
        EXPECT_NE(focused(d), w);
        net.set_up("ppp0", false);
        ASSERT_TRUE(wait_until([&] { return !is_mapped(d, w); }));
        net.set_up("ppp0", true);
    }
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

// The window manager's close (WM_DELETE_WINDOW) is the X11 meter's own way out; the signals and
// the desktop going away are tried on both desktops (tests/linux/desktop_meter_test.cpp).
TEST(meter, the_window_managers_close_logs_the_shut_down_and_stores_the_total_once) {
    TestDesktop desktop({.window_manager = true, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    X11Run run(meter_settings(100, 100, 3600));
    run.start(desktop.name());
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    ASSERT_FALSE(run.summa().has_value());
    Window w = run.window(desktop.display());
    ASSERT_NE(w, 0u);
    send_close(desktop.display(), w);
    EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
    std::vector<std::string> texts = run.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Завершение работы"), 1);
    EXPECT_EQ(texts.back(), "Завершение работы");
    EXPECT_EQ(run.summa(), "0");
}

TEST(meter, says_so_and_fails_without_a_display) {
    X11Run run(meter_settings(100, 100, 3600));
    run.start("");
    EXPECT_EQ(run.process().wait_exit(), 1);
    EXPECT_NE(run.output().find("cannot open the X display"), std::string::npos) << run.output();
}

TEST(one_meter, a_meter_killed_with_sigkill_leaves_nothing_that_blocks_the_next_start) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    X11Run run(meter_settings(100, 100, 3600));
    run.start(desktop.name());
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    run.process().signal(SIGKILL);
    EXPECT_EQ(run.process().wait_exit(), 128 + SIGKILL);
    // Nothing made in the folder beside the meter's own files and its lock file, which the
    // kernel has let go.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(run.folder().path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".dialmeter.lock", "Data.ini", "LogFile.log",
                                               "dialmeter", "output.txt"}));

    run.restart_and_end(desktop.name());
    EXPECT_EQ(run.summa(), "0");
}

// dialmeter-ini reset takes the lock the running meter holds: refused while the meter runs,
// naming it, with nothing stored or logged; made once it has ended, its line dated as the meter
// dates its own; and the next start loads the 0.
TEST(one_meter, dialmeter_ini_reset_waits_for_the_meter_to_end) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    X11Run run(meter_settings(100, 100, 3600, "5000000"));
    run.start(desktop.name());
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    const std::string ini = run.folder().file("Data.ini");
    const std::string ini_before = read_file(ini);
    const std::string log_before = run.log_bytes();
    const auto reset = [&] {
        Child tool({.argv = {DIALMETER_INI_EXE, "reset", ini},
                    .env = {"PATH=/usr/bin:/bin"},
                    .output = run.folder().file("reset.txt")});
        return tool.wait_exit();
    };
    EXPECT_EQ(reset(), 1);
    EXPECT_EQ(read_file(run.folder().file("reset.txt")),
              "dialmeter-ini: nothing reset: a meter runs for " +
                  std::filesystem::canonical(run.folder().path()).string() + " (process " +
                  std::to_string(run.process().pid()) +
                  ") (its figure is reset with a double-click)\n");
    EXPECT_EQ(read_file(ini), ini_before);
    EXPECT_EQ(run.log_bytes(), log_before);

    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
    EXPECT_EQ(reset(), 0) << read_file(run.folder().file("reset.txt"));
    EXPECT_EQ(run.summa(), "0");
    const std::vector<std::string> lines = run.log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(run.messages().back(), "Обнуление счетчика: 5000 -> 0");
    // The same date and time forms as the meter's line before it.
    const auto stamp = [](std::string line) {
        line.resize(line.find(": "));
        std::replace_if(
            line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }, '9');
        return line;
    };
    EXPECT_EQ(stamp(lines.back()), stamp(lines[lines.size() - 2])) << lines.back();

    run.restart_and_end(desktop.name());
    EXPECT_EQ(run.summa(), "0");
}

TEST(one_meter, meters_in_two_folders_run_side_by_side) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    X11Run first(meter_settings(100, 100, 3600));
    X11Run second(meter_settings(100, 100, 3600));
    first.start(desktop.name());
    second.start(desktop.name());
    for (X11Run* run : {&first, &second}) {
        EXPECT_TRUE(wait_until([&] { return run->logged("Загрузка завершена"); })) << run->output();
    }
    for (X11Run* run : {&first, &second}) {
        run->process().signal(SIGTERM);
        EXPECT_EQ(run->process().wait_exit(), 0) << run->output();
        EXPECT_EQ(run->messages(),
                  (std::vector<std::string>{"Запуск приложения", "Загрузка завершена",
                                            "Завершение работы"}));
        EXPECT_EQ(run->summa(), "0");
    }
}

}  // namespace
}  // namespace dialmeter::linux_test
