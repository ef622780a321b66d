// The Wayland host: the form f as a layer-shell surface of its own on wayland-client, with the
// label s, its two timers, and the facilities the meter takes from its platform. For the
// desktops that offer the wlr layer-shell protocol: KDE Plasma, sway, Hyprland, river, labwc,
// Wayfire.
//   [X] surface without frame on the overlay layer, anchored top and left, no margin, no
//       exclusive zone, namespace "dialmeter"; hidden, it is destroyed, and shown it is made
//       anew with the same settings (layer_surface.h)
//   [X] size 1335 x 510 twips at 96 dots per inch: 89 x 34 logical pixels, painted at the
//       output's scale
//   [X] task-list entry: none; layer surfaces are in no task bar, switcher or window list
//   [X] focus: keyboard interactivity none, so the surface never takes the keyboard, also not
//       when shown; double-clicks need none
//   [X] opacity: the picture's own alpha (premultiplied), which the compositor blends
//       (layer_user32.h)
//   [X] label s: the picture the X11 host shows (picture/label_picture.h): 1335 x 735 twips
//       from the top-left corner, cut off by the window; "Ravie" 15.75 pt italic through
//       fontconfig's best match, sized in whole pixels; FLTK's button face (192, 192, 192) and
//       black text, as the X11 host shows them; painted again only when the text, the colour,
//       the alpha or the scale changes, into the buffer the compositor does not hold
//   [X] double-click: two presses of the first button on the surface, paired as the X11 host's
//       toolkit pairs them (click_pairs.h), by the compositor's event times
//   [X] timers on CLOCK_MONOTONIC (timerfd) in the host's own poll loop
//   [X] the question as an overlay surface with the keyboard (question_overlay.h); the timers
//       tick on while it waits, and a double-click on the figure does nothing meanwhile
//   [X] the ways out: SIGTERM, SIGINT, SIGHUP read from a signalfd in the same loop; the
//       compositor's hang-up seen by the loop itself (a failed read, flush or dispatch), after
//       which nothing touches the connection; Unload runs once either way
//   [X] program folder from /proc/self/exe; clock, date and time forms and number settings of
//       the user's locale (POSIX); Windows-1251 as ANSI code page; files appended per call
//   [X] a surface the compositor closes (its output unplugged or turned off) is shown again at
//       the next tick, on the output the compositor then chooses
//   [ ] position: a layer surface is placed by its anchor and margins only, on the output the
//       compositor chooses (the one in focus at the first show)
//   [ ] the form's icon: shown nowhere, so none is set
//   [ ] colour key: not drawn (layer_user32.h)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/click_pairs.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/timerfd_period.h"
#include "platform/picture/label_picture.h"
#include "platform/wayland/input.h"
#include "platform/wayland/layer_surface.h"
#include "platform/wayland/layer_user32.h"

namespace dialmeter::wayland {

class Compositor;

class WaylandHost final : public linux_host::LinuxHost, private LayerWindow, private InputTarget {
  public:
    // Needs a compositor that offers layer-shell. Makes the form's surface, hidden, with its
    // label, and both timers at their design intervals. `close_signals` is the signalfd of the
    // ways out (close_requests.h).
    WaylandHost(Compositor& compositor, int close_signals);
    ~WaylandHost() override;
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;

    // Raises Load, delivers the events until a way out is taken, raises Unload once, and gives
    // the exit code (1 when the compositor went away).
    int run(FormEvents& form);
    // Both timers were made: without them the meter would run on charging nothing.
    bool ok() const { return timers_[0].ok() && timers_[1].ok(); }

    winapi::HWND hWnd() override;
    void set_left(int twips) override;
    void set_top(int twips) override;
    void set_visible(bool visible) override;
    void set_task_visible(bool) override {}
    void set_label_text(std::string_view text) override;
    void set_label_warning(bool warning) override;

    void set_interval(TimerId timer, std::uint32_t milliseconds) override;
    std::uint32_t interval(TimerId timer) const override;

    int MsgBox(std::string_view prompt, int buttons, std::string_view title) override;

  private:
    bool set_topmost(bool topmost) override;
    void move(int x, int y) override;
    void resize(int width, int height) override;
    void set_alpha(winapi::BYTE alpha) override;

    void pointer_at(double x, double y) override;
    void pointer_button(std::uint32_t time, std::uint32_t button, bool pressed) override;

    void wait_for_events() override;
    void tick(TimerId timer);
    void paint(const picture::Pixels& pixels, int scale);

    Compositor& compositor_;
    int close_signals_;
    std::unique_ptr<LayerSurface> surface_;
    std::unique_ptr<picture::TextFace> font_;
    int font_scale_ = 0;
    std::string common_;  // the figure's characters, drawn with the first figure
    std::string text_;
    bool warning_ = false;
    std::uint8_t alpha_ = 255;
    bool visible_ = false;
    bool asking_ = false;
    int left_ = 0;  // the margins from the anchored edges, logical pixels
    int top_ = 0;
    int pointer_x_ = 0;
    int pointer_y_ = 0;
    linux_host::ClickPairs clicks_;
    std::array<linux_host::TimerfdPeriod, 2> timers_;
};

}  // namespace dialmeter::wayland
