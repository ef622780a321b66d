#include "platform/wayland/wayland_host.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cmath>
#include <iterator>
#include <utility>

#include "platform/linux/close_requests.h"
#include "platform/wayland/compositor.h"
#include "platform/wayland/question_overlay.h"
#include "window/design.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace dialmeter::wayland {

namespace {

// Logical pixels are 96 dots per inch; the compositor scales them for the output.
constexpr int kDpi = 96;

// The handle the form asks for: a layer surface has no id of its own that user32 could take.
constexpr winapi::HWND kHandle = 1;

// FLTK's button face and text, as the X11 host shows them by default.
constexpr picture::Rgb kFace = {192, 192, 192};
constexpr picture::Rgb kText = {0, 0, 0};

int pixels(int twips) {
    return static_cast<int>(std::lround(twips * static_cast<double>(kDpi) / window::kTwipsPerInch));
}

}  // namespace

WaylandHost::WaylandHost(Compositor& compositor, int close_signals)
    : compositor_(compositor), close_signals_(close_signals) {
    LayerSurface::Settings settings;
    settings.name_space = "dialmeter";
    settings.layer = ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
    settings.anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
    settings.width = pixels(window::kFormWidth);
    settings.height = pixels(window::kFormHeight);
    surface_ = std::make_unique<LayerSurface>(
        compositor_, settings, static_cast<InputTarget*>(this),
        [this](const picture::Pixels& pixels, int scale) { paint(pixels, scale); });
    // The figure's characters, whatever the first figure shows of them.
    common_ =
        "0123456789-()" + number_settings().decimal_separator + number_settings().group_separator;
    adopt(kHandle, this);
    run_time_.create_timers();
}

WaylandHost::~WaylandHost() {
    adopt(kHandle, nullptr);
}

int WaylandHost::run(FormEvents& form) {
    run_loop(form);
    if (!linux_host::display_lost()) {
        wl_display_flush(compositor_.display());
    }
    return linux_host::exit_code();
}

// One pass of the loop: what is queued is handled, the requests sent, and the compositor's
// socket, the timers and the signals waited on together.
void WaylandHost::wait_for_events() {
    wl_display* display = compositor_.display();
    if (linux_host::display_lost()) {
        return;
    }
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) {
            linux_host::display_gone();
            return;
        }
    }
    // The requests of the last pass (a commit) go out before the wait.
    short display_events = POLLIN;
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            linux_host::display_gone();
            return;
        }
        display_events |= POLLOUT;
    }
    linux_host::TimerfdPeriod& inet = timers_[static_cast<int>(TimerId::Inet)];
    linux_host::TimerfdPeriod& redraw = timers_[static_cast<int>(TimerId::ReDraw)];
    pollfd fds[] = {{wl_display_get_fd(display), display_events, 0},
                    {close_signals_, POLLIN, 0},
                    {inet.fd(), POLLIN, 0},
                    {redraw.fd(), POLLIN, 0}};
    if (poll(fds, std::size(fds), -1) <= 0) {
        wl_display_cancel_read(display);
        return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        if (wl_display_read_events(display) < 0) {
            linux_host::display_gone();
            return;
        }
    } else {
        wl_display_cancel_read(display);
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            linux_host::display_gone();
            return;
        }
    }
    if (wl_display_dispatch_pending(display) < 0) {
        linux_host::display_gone();
        return;
    }
    if (fds[1].revents != 0) {
        linux_host::read_close_signals(close_signals_);
    }
    if (fds[2].revents != 0 && inet.take_tick()) {
        tick(TimerId::Inet);
    }
    if (fds[3].revents != 0 && redraw.take_tick()) {
        tick(TimerId::ReDraw);
    }
}

void WaylandHost::tick(TimerId timer) {
    take_way_out();
    if (visible_ && surface_->closed()) {
        surface_->show();
    }
    run_time_.tick(timer);
}

void WaylandHost::paint(const picture::Pixels& out, int scale) {
    // No text, no font: the first picture, shown before the first figure, matches none.
    if (!text_.empty() && font_scale_ != scale) {
        font_ = std::make_unique<picture::TextFace>(picture::FaceRequest{
            std::string(window::kLabelFont.name),
            window::kLabelFont.italic ? picture::Slant::Italic : picture::Slant::Roman,
            picture::Weight::Medium,
            static_cast<int>(std::lround(window::kLabelFont.points * kDpi / 72.0)) * scale});
        font_->prepare(common_);
        font_scale_ = scale;
    }
    const picture::LabelLook look{
        kFace, warning_ ? picture::of_colorref(window::kWarningTextColor) : kText,
        pixels(window::kLabelWidth) * scale, pixels(window::kLabelHeight) * scale};
    picture::paint_label(font_.get(), text_, look, alpha_, out);
}

void WaylandHost::pointer_at(double x, double y) {
    pointer_x_ = static_cast<int>(x);
    pointer_y_ = static_cast<int>(y);
}

void WaylandHost::pointer_button(std::uint32_t time, std::uint32_t button, bool pressed) {
    if (button != BTN_LEFT) {
        return;
    }
    if (!pressed) {
        clicks_.release(time, pointer_x_, pointer_y_);
    } else if (clicks_.press(time, pointer_x_, pointer_y_) && !asking_) {
        // Raised from the event loop once this event is done, so that the question does not
        // run inside the dispatch of the click.
        defer_double_click();
    }
}

winapi::HWND WaylandHost::hWnd() {
    return kHandle;
}

void WaylandHost::set_left(int twips) {
    move(pixels(twips), -1);
}

void WaylandHost::set_top(int twips) {
    move(-1, pixels(twips));
}

void WaylandHost::set_visible(bool visible) {
    visible_ = visible;
    if (visible) {
        surface_->show();
    } else {
        surface_->hide();
    }
}

void WaylandHost::set_label_text(std::string_view text) {
    // The meter writes the figure at every tick; the screen changes only with the text.
    if (text != text_) {
        text_.assign(text);
        surface_->redraw();
    }
}

void WaylandHost::set_label_warning(bool warning) {
    if (warning != warning_) {
        warning_ = warning;
        surface_->redraw();
    }
}

bool WaylandHost::set_topmost(bool topmost) {
    surface_->set_layer(topmost ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                : ZWLR_LAYER_SHELL_V1_LAYER_TOP);
    return true;
}

void WaylandHost::move(int x, int y) {
    left_ = x >= 0 ? x : left_;
    top_ = y >= 0 ? y : top_;
    surface_->set_margins(top_, left_);
}

void WaylandHost::resize(int width, int height) {
    surface_->set_size(width, height);
}

void WaylandHost::set_alpha(winapi::BYTE alpha) {
    if (alpha != alpha_) {
        alpha_ = alpha;
        surface_->redraw();
    }
}

void WaylandHost::set_interval(TimerId timer, std::uint32_t milliseconds) {
    timers_[static_cast<int>(timer)].set_interval(milliseconds);
}

std::uint32_t WaylandHost::interval(TimerId timer) const {
    return timers_[static_cast<int>(timer)].interval();
}

int WaylandHost::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    asking_ = true;
    const int answer =
        ask_question(compositor_, prompt, buttons, title, [this] { wait_for_events(); });
    asking_ = false;
    return answer;
}

}  // namespace dialmeter::wayland
