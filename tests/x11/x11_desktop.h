// The X11 desktop as the shared meter tests drive it: an X server of the test's own with a
// window manager and a compositing manager (TestDesktop), xdotool as the user's hands.
#pragma once

#include <string>
#include <vector>

#include "tests/linux/desktop.h"

namespace dialmeter::linux_test {

class X11Desktop final : public Desktop {
  public:
    X11Desktop() : X11Desktop(TestDesktop::Options{}) {}
    explicit X11Desktop(const TestDesktop::Options& options) : desktop_(options) {}

    bool ok() const override { return desktop_.ok(); }
    std::string log() const override { return desktop_.failure(); }
    std::string name() const override { return "x11"; }
    std::vector<std::string> env() const override;
    std::optional<test_users::User> session_user() const override { return std::nullopt; }
    Image screenshot() override;
    void show_backdrop() override;
    std::optional<bool> backdrop_focused() override;
    bool double_click_figure() override;
    bool answer(bool yes) override;
    void end() override { desktop_.kill_server(); }

    TestDesktop& x() { return desktop_; }

  private:
    TestDesktop desktop_;
    Window backdrop_ = 0;
};

// The whole screen of the display as it is shown.
Image screenshot(Display* display);
// A person's double-click on the figure (40, 15 from the top-left corner) of the display's meter.
bool double_click_figure(const std::string& display);

// What a program of the X session is started with: PATH, and DISPLAY unless `display` is
// empty.
std::vector<std::string> x11_env(const std::string& display);

}  // namespace dialmeter::linux_test
