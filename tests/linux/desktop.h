// The desktop a Linux meter test runs on, whichever it is: an X server with a window manager
// and a compositing manager (tests/x11/x11_desktop.h), or sway headless, a Wayland compositor
// (tests/wayland/sway_desktop.h). What both desktops must do alike is written once against it
// (tests/linux/desktop_meter_test.cpp); what is particular to one stays beside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/linux/linux_support.h"
#include "tests/linux/meter_run.h"

namespace dialmeter::linux_test {

class Desktop {
  public:
    virtual ~Desktop() = default;

    // Up and running, a blue background behind everything.
    virtual bool ok() const = 0;
    // What came up and what did not, for a failed test.
    virtual std::string log() const = 0;
    // "x11" or "wayland", for the artefacts' names.
    virtual std::string name() const = 0;

    // What a program of the desktop's session is started with: PATH and the display's variables.
    virtual std::vector<std::string> env() const = 0;
    // The user the session's programs run as, where it is not the suite's own.
    virtual std::optional<test_users::User> session_user() const = 0;
    // The meter of `run` started on it as a program of the desktop's session, as its user, with
    // `extra` (the user's language, for one) beside the session's environment.
    void start(MeterRun& run, int netns_fd = -1, const std::vector<std::string>& extra = {});
    // The whole screen as it is shown.
    virtual Image screenshot() = 0;
    // An ordinary window the user works in, filling the screen in blue, with the keyboard focus.
    virtual void show_backdrop() = 0;
    // Whether the backdrop has the keyboard focus, where the desktop can tell.
    virtual std::optional<bool> backdrop_focused() = 0;
    // A person's double-click on the figure (40, 15 from the top-left corner).
    virtual bool double_click_figure() = 0;
    // The question answered from the keyboard: Enter for Yes, Tab then Enter for No.
    virtual bool answer(bool yes) = 0;
    // The desktop goes away: its X server, or its compositor, ends.
    virtual void end() = 0;
};

// What a person sees of the meter on a screenshot of either desktop, over the blue backdrop.
inline const Rgb kMeter = blend(kButtonFace, kBlue, 200);
// The label's face at the meter's lower right corner, clear of the figure.
bool meter_shown(const Image& shot);
// The backdrop's blue where the meter would be: at two corners of its label, below the title
// bar an X window manager gives the backdrop.
bool meter_hidden(const Image& shot);
// Pixels of the figure's first line darker than the label's face: its text.
int text_pixels(const Image& shot);
// Pixels of the figure's first line in the limit's dark red: much red, little green.
int warning_pixels(const Image& shot);
// The figure's pixels, to tell one figure from the next.
std::vector<unsigned char> figure(const Image& shot);
// The question's own title bar (navy), as a person sees it.
bool question_shown(const Image& shot);
// A screenshot kept as `folder`/`name` (PPM), to look at after the run.
void keep(const Image& shot, const std::string& folder, const std::string& name);

}  // namespace dialmeter::linux_test
