// The Wayland host: the form f as a GTK 3 layer-shell surface (gtk-layer-shell) with the label
// s, its two timers, and the facilities the meter takes from its platform. For the desktops
// that offer the wlr layer-shell protocol: KDE Plasma, sway, Hyprland, river, labwc, Wayfire.
//   [X] surface without frame on the overlay layer, anchored top and left, no margin, no
//       exclusive zone; made hidden and kept as one window for the whole run (hiding unmaps it,
//       showing maps it again with the same settings); namespace "dialmeter"
//   [X] size 1335 x 510 twips at 96 dots per inch: 89 x 34 logical pixels, drawn by GTK at the
//       output's scale
//   [X] task-list entry: none; layer surfaces are in no task bar, switcher or window list
//   [X] focus: keyboard interactivity none, so the surface never takes the keyboard, also not
//       when shown; double-clicks need none
//   [X] opacity: an RGBA surface drawn at alpha/255 by its own alpha, which the compositor
//       blends (layer_user32.h)
//   [X] label s: 1335 x 735 twips from the top-left corner, cut off by the window; "Ravie"
//       15.75 pt italic through fontconfig's best match where Ravie is absent, sized in whole
//       pixels as the X11 host does; FLTK's button face (192, 192, 192) and black text, as the
//       X11 host shows them; text from the top-left corner, one line, cut off at the right, its
//       characters at their own advances as Xft sets them (glyph_line.h)
//   [X] drawn by GDK at each show; each change of the label after it drawn by the host into
//       shared memory of its own (shm_canvas.h), without GDK's frame
//   [X] double-click: GDK's double press of the first button anywhere on the surface
//   [X] timers on CLOCK_MONOTONIC (timerfd), on the event thread
//   [X] the question as a modal GTK dialog; timers tick on while it waits
//   [X] program folder from /proc/self/exe; clock, date and time forms and number settings of
//       the user's locale (POSIX); Windows-1251 as ANSI code page; files appended per call
//   [X] the form's run time (run_time.h) on the event thread, Unload once on every way out
//       (ways_out.h); an error a handler raises is reported on standard error
//   [X] a surface the compositor closes (its output unplugged or turned off) is kept, and
//       shown again at the next tick, on the output the compositor then chooses
//   [ ] position: a layer surface is placed by its anchor and margins only, on the output the
//       compositor chooses (the one in focus at the first show)
//   [ ] the form's icon: shown nowhere, so none is set
//   [ ] colour key: not drawn (layer_user32.h)
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "glib_timer.h"
#include "glyph_line.h"
#include "layer_user32.h"
#include "linux_host.h"
#include "shm_buffers.h"

namespace dialmeter::wayland {

class GtkHost final : public linux_host::LinuxHost, private LayerWindow {
  public:
    // Needs GTK initialised on a Wayland display that offers layer-shell. Makes the form's
    // surface, hidden, with its label, and both timers at their design intervals.
    GtkHost();
    ~GtkHost() override;
    GtkHost(const GtkHost&) = delete;
    GtkHost& operator=(const GtkHost&) = delete;

    // Raises Load, delivers the events until a way out is taken, raises Unload once, and gives
    // the exit code.
    int run(FormEvents& form);
    // Both timers were made: without them the meter would run on charging nothing.
    bool ok() const { return timers_[0]->ok() && timers_[1]->ok(); }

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

    void wait_for_events() override;
    void tick(TimerId timer);
    // The form's picture in premultiplied ARGB: width x height device pixels at `scale`.
    void paint(unsigned char* data, int width, int height, int stride, int scale);
    void draw(cairo_t* cr);
    void redraw();

    GtkWindow* window_ = nullptr;
    GtkWidget* area_ = nullptr;
    PangoFontDescription* font_ = nullptr;
    std::unique_ptr<GlyphLine> line_;
    std::string text_;
    bool warning_ = false;
    unsigned alpha_ = 255;
    std::array<std::unique_ptr<GlibTimer>, 2> timers_;
    bool visible_ = false;
    // GDK drew the surface since it was last mapped: the meter may draw it on its own.
    bool painted_ = false;
    std::unique_ptr<ShmCanvas> canvas_;
    // The compositor closed the surface (its output went away) while it was to be shown.
    bool closed_by_compositor_ = false;
};

}  // namespace dialmeter::wayland
