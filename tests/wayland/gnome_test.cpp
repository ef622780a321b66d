// The meter on GNOME's Wayland session: mutter 43, nested in an X server of the test's own
// (Xvfb), offers no layer-shell, so `dialmeter` runs on X11 through mutter's XWayland. A
// fullscreen Wayland window has the keyboard; the question the double-click asks is seen over
// it, the keyboard answers it (Enter Yes, Escape No) and the fullscreen window gets none of
// those keys. The pointer and the keys go through mutter, as a person's do: xdotool on the X
// server mutter's window is on.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/linux/linux_support.h"
#include "text/codepage.h"

namespace dialmeter::linux_test {
namespace {

bool on_path(const char* tool) {
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
        if (access((std::string(dir) + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// mutter's Wayland session in an 800 x 600 window at the top-left corner of the X server, with
// a session bus of its own; its XWayland's display and the authority file it writes.
class MutterSession {
  public:
    explicit MutterSession(const std::string& host_display) {
        chmod(runtime_.path().c_str(), 0700);
        bus_.emplace(Child::Options{.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                             "--address=unix:path=" + runtime_.file("bus")},
                                    .env = {"PATH=/usr/bin:/bin"}});
        if (!wait_until([&] { return std::filesystem::exists(runtime_.file("bus")); })) {
            failure_ = "no session bus";
            return;
        }
        mutter_.emplace(Child::Options{
            .argv = {"mutter", "--wayland", "--nested", "--wayland-display", "wayland-gnome"},
            .env = {"PATH=/usr/bin:/bin", "HOME=" + runtime_.path(),
                    "XDG_RUNTIME_DIR=" + runtime_.path(), "DISPLAY=" + host_display,
                    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_.file("bus"),
                    "MUTTER_DEBUG_DUMMY_MODE_SPECS=800x600"},
            .cwd = runtime_.path(),
            .output = runtime_.file("mutter.log")});
        // "Using public X11 display :N, (using :M for managed services)"
        const std::string said = "Using public X11 display ";
        const bool up = wait_until([&] {
            const std::string log = read_file(runtime_.file("mutter.log"));
            const std::size_t at = log.find(said);
            if (at == std::string::npos) {
                return false;
            }
            x_display_ = log.substr(at + said.size(), log.find(',', at) - at - said.size());
            for (const auto& entry : std::filesystem::directory_iterator(runtime_.path())) {
                if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth.")) {
                    authority_ = entry.path().string();
                }
            }
            return !authority_.empty() && std::filesystem::exists(runtime_.file("wayland-gnome"));
        });
        if (!up) {
            failure_ = "mutter did not come up: " + read_file(runtime_.file("mutter.log"));
        }
    }
    ~MutterSession() {
        for (std::optional<Child>* child : {&mutter_, &bus_}) {
            if (*child && (*child)->running()) {
                (*child)->signal(SIGTERM);
                (*child)->wait_exit();
            }
        }
    }
    MutterSession(const MutterSession&) = delete;
    MutterSession& operator=(const MutterSession&) = delete;

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // What GNOME gives a program of the session.
    std::vector<std::string> env() const {
        return {"PATH=/usr/bin:/bin",
                "HOME=" + runtime_.path(),
                "XDG_RUNTIME_DIR=" + runtime_.path(),
                "WAYLAND_DISPLAY=wayland-gnome",
                "DISPLAY=" + x_display_,
                "XAUTHORITY=" + authority_,
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime_.file("bus")};
    }
    std::string log() const { return read_file(runtime_.file("mutter.log")); }

  private:
    TempFolder runtime_;
    std::string failure_;
    std::string x_display_;
    std::string authority_;
    std::optional<Child> bus_;
    std::optional<Child> mutter_;
};

// Pixels of the meter's first line darker than its face: its figure (the fullscreen window is
// blue, dark in red too, so the face must be shown first).
int text_pixels(Display* display) {
    int dark = 0;
    for (int y = 2; y < 28; ++y) {
        for (int x = 2; x < 80; ++x) {
            const Rgb p = screen_pixel(display, x, y);
            dark += p.r < 100 && p.b < 200 ? 1 : 0;
        }
    }
    return dark;
}

// The question's title bar (navy) seen on the screen.
bool question_shown(Display* display) {
    int navy = 0;
    for (int y = 150; y < 450; y += 4) {
        for (int x = 100; x < 700; x += 4) {
            navy += near(screen_pixel(display, x, y), {0, 0, 128}) ? 1 : 0;
        }
    }
    return navy > 50;
}

struct Answer {
    const char* key;
    bool resets;
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.key;
}

class gnome_wayland : public testing::TestWithParam<Answer> {};

TEST_P(gnome_wayland, question_over_a_fullscreen_window_answered_from_the_keyboard) {
    if (auto why = ppp_unavailable()) {
        GTEST_SKIP() << *why;
    }
    for (const char* tool : {"mutter", "dbus-daemon", "xdotool"}) {
        if (!on_path(tool)) {
            GTEST_SKIP() << tool << " is missing (scripts/install-deps installs it)";
        }
    }
    TestDesktop host({.window_manager = false, .compositor = false});
    ASSERT_TRUE(host.ok()) << host.failure();
    Display* d = host.display();
    // Nested mutter 43 takes an XWayland window whose id is that of its own window on the host
    // X server for its own, and never shows it: its host window must not have the id the
    // meter's window gets from XWayland (the first client's), so mutter is the host's third
    // client here, not its second.
    Display* spacer = XOpenDisplay(host.name().c_str());
    ASSERT_NE(spacer, nullptr);
    MutterSession gnome(host.name());
    ASSERT_TRUE(gnome.ok()) << gnome.failure();

    TempFolder folder;
    const std::string keys = folder.file("keys");
    Child fullscreen({.argv = {DIALMETER_BACKDROP_EXE, "--fullscreen", "--keys", keys},
                      .env = gnome.env(),
                      .output = folder.file("backdrop.txt")});
    // Fullscreen, blue, and with the keyboard.
    ASSERT_TRUE(wait_until([&] {
        return std::filesystem::exists(keys) && near(screen_pixel(d, 400, 300), kBlue) &&
               near(screen_pixel(d, 5, 5), kBlue);
    })) << gnome.log();

    PppNamespace net;
    net.add("ppp0");
    net.set_up("ppp0", true);
    std::filesystem::copy_file(DIALMETER_METER_EXE, folder.file("dialmeter"));
    std::filesystem::copy_file(DIALMETER_WAYLAND_EXE, folder.file("dialmeter-wayland"));
    chmod(folder.file("dialmeter").c_str(), 0755);
    chmod(folder.file("dialmeter-wayland").c_str(), 0755);
    write_file(folder.file("Data.ini"), meter_settings(100, 100, 100, "5000000"));
    Child meter({.argv = {folder.file("dialmeter")},
                 .env = gnome.env(),
                 .output = folder.file("output.txt"),
                 .netns_fd = net.fd()});
    const Rgb over_blue = blend(kButtonFace, kBlue, 200);
    ASSERT_TRUE(wait_until([&] { return near(screen_pixel(d, 85, 30), over_blue); }))
        << "the meter is not shown over the fullscreen window: "
        << read_file(folder.file("output.txt"));
    ASSERT_TRUE(wait_until([&] { return text_pixels(d) > 20; }));

    // Through mutter's window: the pointer's double-click, then the key.
    ASSERT_EQ(run_tool({"xdotool", "mousemove", "40", "15", "click", "--repeat", "2", "--delay",
                        "80", "1"},
                       host.name()),
              0);
    ASSERT_TRUE(wait_until([&] { return question_shown(d); }))
        << "the question is not seen over the fullscreen window";
    save_screenshot(host.name(), std::string(DIALMETER_ARTEFACTS) + "/gnome-question-" +
                                     GetParam().key + ".png");
    ASSERT_EQ(run_tool({"xdotool", "key", "--delay", "50", GetParam().key}, host.name()), 0);
    EXPECT_TRUE(wait_until([&] { return !question_shown(d); }))
        << GetParam().key << " did not answer the question";
    EXPECT_EQ(read_file(keys), "") << "the fullscreen window got the keys meant for the question";

    net.set_up("ppp0", false);
    // The store at the loss comes before its log line.
    const std::string lost = Cp1251().to_ansi("Связь с сетью потерена\r\n");
    ASSERT_TRUE(wait_until(
        [&] { return read_file(folder.file("LogFile.log")).find(lost) != std::string::npos; }));
    const std::string ini = read_file(folder.file("Data.ini"));
    const std::size_t at = ini.find("Summa=");
    ASSERT_NE(at, std::string::npos);
    const double stored = std::stod(ini.substr(at + 6));
    if (GetParam().resets) {
        EXPECT_LT(stored, 1000.0) << "Enter did not answer Yes";
    } else {
        EXPECT_GE(stored, 5000000.0) << "Escape did not answer No";
    }
    // The keyboard is the fullscreen window's again: it listens, and got nothing before.
    ASSERT_EQ(run_tool({"xdotool", "key", "x"}, host.name()), 0);
    EXPECT_TRUE(wait_until([&] { return read_file(keys) == "45\n"; }))
        << "the fullscreen window got \"" << read_file(keys) << "\"";
    meter.signal(SIGTERM);
    EXPECT_EQ(meter.wait_exit(), 0) << read_file(folder.file("output.txt"));
    XCloseDisplay(spacer);
}

INSTANTIATE_TEST_SUITE_P(gnome, gnome_wayland,
                         testing::Values(Answer{"Return", true}, Answer{"Escape", false}),
                         [](const testing::TestParamInfo<Answer>& info) {
                             return std::string(info.param.resets ? "enter_answers_yes"
                                                                  : "escape_answers_no");
                         });

}  // namespace
}  // namespace dialmeter::linux_test
