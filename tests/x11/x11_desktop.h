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
    void start(MeterRun& run, int netns_fd = -1) override;
    Image screenshot() override;
    void show_backdrop() override;
    std::optional<bool> backdrop_focused() override { return std::nullopt; }
    bool double_click_figure() override;
    bool answer(bool yes) override;
    void end() override { desktop_.kill_server(); }

    TestDesktop& x() { return desktop_; }

  private:
    TestDesktop desktop_;
};

// The whole screen of the display as it is shown.
Image screenshot(Display* display);

// What a program of the X session is started with: PATH, `extra` (the user's language, for
// one), and DISPLAY unless `display` is empty.
std::vector<std::string> x11_env(const std::string& display,
                                 const std::vector<std::string>& extra = {});

}  // namespace dialmeter::linux_test
