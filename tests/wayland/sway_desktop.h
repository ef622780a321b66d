// A Wayland desktop of the test's own: sway headless (WLR_BACKENDS=headless,
// WLR_RENDERER=pixman) on one 800 x 600 output with a solid blue background, a pointer on its
// seat, no XWayland and no borders, run with its clients as an unprivileged user (the suite's
// own under root, which sway refuses). The shared meter tests drive it as a Desktop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux/desktop.h"
#include "tests/linux/linux_support.h"

namespace dialmeter::wayland_test {

using namespace std::chrono_literals;
using linux_test::Child;
using linux_test::Rgb;
using linux_test::TempFolder;

// Why sway cannot be run here, or nullopt: a tool missing, or (under root, which sway refuses)
// the suite's unprivileged user cannot be made or cannot reach the temporary folder.
std::optional<std::string> sway_unavailable();

using test_users::give_to;
using TestUser = test_users::User;

using linux_test::Image;

class SwayDesktop final : public linux_test::Desktop {
  public:
    struct Options {
        int scale = 1;  // the output's scale: 800 x 600 pixels, 800/scale x 600/scale logical
    };
    SwayDesktop() : SwayDesktop(Options{}) {}
    explicit SwayDesktop(const Options& options);
    ~SwayDesktop() override;
    SwayDesktop(const SwayDesktop&) = delete;
    SwayDesktop& operator=(const SwayDesktop&) = delete;

    bool ok() const override { return !wayland_display_.empty(); }
    std::string log() const override;
    std::string name() const override { return "wayland"; }
    std::optional<TestUser> session_user() const override { return user_; }
    // The backdrop is a client of its own (wayland-backdrop), as focused as any window.
    void show_backdrop() override;
    std::optional<bool> backdrop_focused() override { return focused() == "backdrop"; }
    // One virtual pointer for both clicks (wayland-pointer-click).
    bool double_click_figure() override;
    bool answer(bool yes) override;
    const TestUser& user() const { return user_; }
    // A copy of the program in a stage of the session's user, which runs it: the build folder
    // may lie where that user cannot pass (a clone in a private folder). Copied once; gives the
    // copy's path.
    std::string program(const std::string& path);
    // What a client of the session is started with: PATH, HOME, XDG_RUNTIME_DIR,
    // WAYLAND_DISPLAY, SWAYSOCK.
    std::vector<std::string> env() const override;
    // Runs a tool in the session as its user to its end; gives its exit status, -1 on timeout.
    int run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 30s);
    // The same, giving what it printed.
    std::string output_of(const std::vector<std::string>& argv);

    // The whole output as it is shown (grim).
    Image screenshot() override;
    // The app id (or else the name) of the window with the keyboard focus, empty for none.
    std::string focused();
    // Ends the compositor (SIGTERM) and waits for it.
    void end() override;
    const std::string& log_path() const { return log_; }

  private:
    TestUser user_;
    test_users::Stage stage_;
    TempFolder runtime_;
    std::string wayland_display_;
    std::string swaysock_;
    std::string log_;
    std::optional<Child> sway_;
    std::optional<Child> pointer_;  // the seat's pointer (wayland-pointer-click --hold)
    std::optional<Child> backdrop_;
};

}  // namespace dialmeter::wayland_test
