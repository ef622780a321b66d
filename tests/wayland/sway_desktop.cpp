/*
 * Starts a headless sway in a temporary runtime folder, then runs short-lived tools against it to
 * click, type, take screenshots and ask for the focus. The constructor finds the two socket names
 * by scanning that folder, and env() hands them to the clients started afterwards, so the sockets
 * must be known before any of these. An emptied wayland_display_ is how a failed start is
 * recorded, and ok() reads it. Tools report through their exit status or through files in
 * temporary folders given to the session's user.
 */
#include "tests/wayland/sway_desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <stdexcept>

namespace dialmeter::wayland_test {

namespace {

constexpr const char* kPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

bool on_path(const std::string& tool) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/", "/usr/local/bin/"}) {
        if (access((dir + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> sway_unavailable() {
    // No code here starts swaybg: sway launches it for the `bg` line of the config.
    for (const char* tool : {"sway", "swaymsg", "swaybg", "grim", "wtype", "jq", "foot"}) {
        if (!on_path(tool)) {
            return std::string(tool) + " is missing (scripts/install-deps installs it)";
        }
    }
    // sway refuses root: under root the session runs as the suite's unprivileged user.
    return test_users::unprivileged_unavailable();
}

SwayDesktop::SwayDesktop(const Options& options)
    : user_(test_users::unprivileged()), stage_(user_) {
    // XDG_RUNTIME_DIR must be accessible to its owner alone.
    chmod(runtime_.path().c_str(), 0700);
    // The mode counts pixels: at scale 2 the output stays 800 x 600 in a screenshot, while clients
    // lay out on 400 x 300.
    runtime_.write("config", "output HEADLESS-1 mode 800x600 position 0 0 scale " +
                                 std::to_string(options.scale) +
                                 " bg #0000ff solid_color\n"
                                 "default_border none\n"
                                 "default_floating_border none\n"
                                 "xwayland disable\n"
                                 "focus_follows_mouse no\n");
    log_ = runtime_.file("sway.log");
    // Handed over after the config is written and before sway starts, since sway reads it and
    // creates its sockets there as that user.
    give_to(user_, runtime_.path());
    sway_.emplace(Child::Options{
        .argv = {"sway", "-c", runtime_.file("config")},
        .env = {kPath, "HOME=" + runtime_.path(), "XDG_RUNTIME_DIR=" + runtime_.path(),
                "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
        .cwd = runtime_.path(),
        .output = log_,
        .user = user_});
    // The compositor's socket and its IPC socket appear in the runtime folder once it is up.
    linux_test::wait_until([&] {
        for (const auto& entry : std::filesystem::directory_iterator(runtime_.path())) {
            std::string name = entry.path().filename().string();
            // The compositor keeps a lock file beside its socket: with wayland-1 and
            // wayland-1.lock there, only the first is a display name.
            if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
                wayland_display_ = name;
            } else if (name.starts_with("sway-ipc.")) {
                // A full path, unlike the display's bare name, which clients look up in
                // XDG_RUNTIME_DIR.
                swaysock_ = entry.path().string();
            }
        }
        return !wayland_display_.empty() && !swaysock_.empty();
    });
    if (swaysock_.empty()) {
        wayland_display_.clear();
        return;
    }
    // The background is drawn by swaybg, a client of its own: wait for it.
    bool drawn = linux_test::wait_until([&] {
        // A shot that failed has no width and is simply tried again; blue 255 with red 0 is the
        // config's #0000ff.
        Image shot = screenshot();
        return shot.width > 0 && shot.at(400, 300).b == 255 && shot.at(400, 300).r == 0;
    });
    // The seat's pointer, there before any client the test starts (wayland-pointer-click).
    pointer_.emplace(Child::Options{
        .argv = {program(DIALMETER_POINTER_EXE), "--hold"}, .env = env(), .user = user_});
    bool pointer = linux_test::wait_until([&] {
        // "0\n" means no pointer yet and an empty text a failed query; "1\n" ends the wait.
        std::string count = output_of(
            {"sh", "-c",
             "swaymsg -t get_seats | jq '[.[0].devices[] | select(.type == \"pointer\")] | "
             "length'"});
        return !count.empty() && count[0] != '0';
    });
    if (!drawn || !pointer) {
        wayland_display_.clear();
    }
}

SwayDesktop::~SwayDesktop() {
    end();
}

// Clients go before the compositor they are connected to. A test may call this ahead of the
// destructor: the running() check keeps the second call from signalling a sway that has ended.
void SwayDesktop::end() {
    backdrop_.reset();
    pointer_.reset();
    if (sway_ && sway_->running()) {
        sway_->signal(SIGTERM);
        sway_->wait_exit();
    }
}

std::string SwayDesktop::log() const {
    return linux_test::read_file(log_);
}

void SwayDesktop::show_backdrop() {
    backdrop_.emplace(
        Child::Options{.argv = {program(DIALMETER_BACKDROP_EXE)}, .env = env(), .user = user_});
    linux_test::wait_until([&] { return focused() == "backdrop"; });
}

bool SwayDesktop::double_click_figure() {
    // (40, 15) lies inside the 89 x 34 meter at the output's top left corner. Success means the
    // clicks were sent, not that the question is up.
    return run({program(DIALMETER_POINTER_EXE), "40", "15", "2"}) == 0;
}

bool SwayDesktop::answer(bool yes) {
    // Return alone answers Yes; for No, Tab first moves to the other button. The -s values are
    // pauses in milliseconds before the next key.
    return run(yes ? std::vector<std::string>{"wtype", "-s", "500", "-k", "Return"}
                   : std::vector<std::string>{"wtype", "-s", "500", "-k", "Tab", "-s", "150", "-k",
                                              "Return"}) == 0;
}

std::string SwayDesktop::program(const std::string& path) {
    return stage_.program(path);
}

std::vector<std::string> SwayDesktop::env() const {
    return {kPath, "HOME=" + runtime_.path(), "XDG_RUNTIME_DIR=" + runtime_.path(),
            "WAYLAND_DISPLAY=" + wayland_display_, "SWAYSOCK=" + swaysock_};
}

int SwayDesktop::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    Child tool({.argv = argv, .env = env(), .user = user_});
    std::optional<int> status = tool.wait_exit(timeout);
    return status ? *status : -1;
}

std::string SwayDesktop::output_of(const std::vector<std::string>& argv) {
    TempFolder out;
    give_to(user_, out.path());
    {
        Child tool({.argv = argv, .env = env(), .output = out.file("out"), .user = user_});
        tool.wait_exit();
    }
    return out.read("out").value_or("");
}

Image SwayDesktop::screenshot() {
    TempFolder out;
    give_to(user_, out.path());
    Image image;
    if (run({"grim", "-t", "ppm", out.file("shot.ppm")}) != 0) {
        return image;
    }
    image = linux_test::read_ppm(out.read("shot.ppm").value_or(""));
    return image;
}

std::string SwayDesktop::focused() {
    // A focused workspace gives an empty line, and a window without an app id falls back to its
    // name. The line end jq prints is cut below, so that callers can compare with "backdrop"
    // exactly.
    std::string name =
        output_of({"sh", "-c",
                   "swaymsg -t get_tree | jq -r '.. | objects | select(.focused? == true) | "
                   "if .type == \"con\" or .type == \"floating_con\" then (.app_id // .name) else "
                   "\"\" end'"});
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return name;
}

}  // namespace dialmeter::wayland_test
