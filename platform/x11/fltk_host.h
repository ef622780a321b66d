// The Linux host: the form f as an FLTK 1.3 window on X11 with the label s, its two timers, and
// the facilities the meter takes from its platform.
//   [X] window without frame, 1335 x 510 twips, WM_CLASS "dialmeter", made hidden and kept as
//       one X window for the whole run (hWnd() is its id; hiding withdraws it)
//   [X] override-redirect, raised again whenever a managed window is stacked over it: above
//       a focused fullscreen window and panels under openbox, fluxbox, icewm and xfwm4 alike,
//       on every workspace, at its place, in no task bar or switcher, never focused and no
//       pointer grab (x11_window.h); what it gives up: the window manager's stacking (a
//       window manager cannot put it below its own layers), struts (it never had any) and a
//       task-bar entry (the meter never asks for one)
//   [X] opacity drawn by the window itself through an ARGB visual while a compositing manager
//       runs (picom, xfwm4, a Wayland compositor's XWayland, which draws no
//       _NET_WM_WINDOW_OPACITY); opaque without one; the opacity property where the server
//       has no ARGB visual
//   [X] focus: showing the window never takes the keyboard focus; double-clicks need none
//   [X] label s: 1335 x 735 twips from the top-left corner, cut off by the window; "Ravie"
//       15.75 pt italic through fontconfig's best match where Ravie is absent; the toolkit's
//       button-face and button-text colours; text from the top-left corner, a figure wider than
//       the box cut off at its right edge (one line, never wrapped); its picture the one both
//       Linux hosts paint (picture/label_picture.h), put on the window whole
//   [X] DPI: Xft.dpi where the desktop sets it, else the screen's size in millimetres, rounded
//       to a whole number; each twip size rounded to the nearest pixel (89 x 34 at 96 dpi)
//   [X] timers on CLOCK_MONOTONIC (timerfd), on the event thread
//   [X] the question drawn by the meter, override-redirect with the keyboard under an X window
//       manager, a managed dialog on XWayland (question_box.h); timers tick on while it waits
//   [X] program folder from /proc/self/exe; clock, date and time forms and number settings of
//       the user's locale (POSIX); Windows-1251 as ANSI code page; files appended per call
//   [X] the run time's Unload on every way out (ways_out.h); errors reported on standard error
//   [ ] the form's icon: shown nowhere (no taskbar button, no title bar), so none is set
//   [ ] DPI changes while running: sizes are taken once, at start
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/linux_host.h"
#include "platform/x11/monotonic_timer.h"

namespace dialmeter::linux_host {

class MeterWindow;

class FltkHost final : public LinuxHost {
  public:
    // Needs FLTK's display open and x11::attach'ed to it. Makes the form's X window, hidden,
    // with its label, and both timers at their design intervals. `close_signals` is the
    // descriptor watch_ways_out gave.
    explicit FltkHost(int close_signals);
    ~FltkHost() override;
    FltkHost(const FltkHost&) = delete;
    FltkHost& operator=(const FltkHost&) = delete;

    // Raises Load, delivers the events until a way out is taken, raises Unload once, and gives
    // the exit code.
    int run(FormEvents& form);
    // Both timers were made: without them the meter would run on charging nothing.
    bool ok() const { return timers_[0]->ok() && timers_[1]->ok(); }

    winapi::HWND hWnd() override;
    void set_left(int twips) override;
    void set_top(int twips) override;
    void set_visible(bool visible) override;
    void set_task_visible(bool visible) override;
    void set_label_text(std::string_view text) override;
    void set_label_warning(bool warning) override;

    void set_interval(TimerId timer, std::uint32_t milliseconds) override;
    std::uint32_t interval(TimerId timer) const override;

    int MsgBox(std::string_view prompt, int buttons, std::string_view title) override;

  private:
    friend class MeterWindow;

    void wait_for_events() override;
    static bool something_to_draw();
    void tick(TimerId timer);
    int pixels(int twips) const;
    void place();

    int close_signals_ = -1;
    unsigned long click_time_ = 0;  // the X server's time of the last double-click
    bool asking_ = false;
    int dpi_ = 96;
    int left_ = 0;  // pixels
    int top_ = 0;
    std::unique_ptr<MeterWindow> window_;
    std::array<std::unique_ptr<MonotonicTimer>, 2> timers_;
};

}  // namespace dialmeter::linux_host
