#include "gtk_host.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "posix_clock.h"
#include "posix_files.h"
#include "program_files.h"
#include "question_dialog.h"
#include "ways_out.h"
#include "window/design.h"

namespace dialmeter::wayland {

namespace {

// Logical pixels are 96 dots per inch; the compositor and GTK scale them for the output.
constexpr int kDpi = 96;

// The handle the form asks for: a layer surface has no id of its own that user32 could take.
constexpr winapi::HWND kHandle = 1;

int pixels(int twips) {
    return static_cast<int>(std::lround(twips * static_cast<double>(kDpi) / window::kTwipsPerInch));
}

}  // namespace

GtkHost::GtkHost() {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, "dialmeter");
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_layer_init_for_window(window_);
    gtk_layer_set_namespace(window_, "dialmeter");
    gtk_layer_set_layer(window_, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_exclusive_zone(window_, 0);
    gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);

    // The surface's own alpha carries the opacity: GTK paints no background under ours.
    GtkWidget* widget = GTK_WIDGET(window_);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
        gtk_widget_set_visual(widget, rgba);
    }
    gtk_widget_set_app_paintable(widget, TRUE);

    area_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(area_, pixels(window::kFormWidth), pixels(window::kFormHeight));
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, GtkHost* self) {
                         self->painted_ = true;
                         self->draw(cr);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(area_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, GtkHost* self) {
                         // GDK reports the second press of a pair as a press and a double press; a
                         // third press starts no new pair until the next one.
                         if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
                             // Raised from the event loop once this event is done, so that the
                             // question does not run inside GTK's handling of the click.
                             self->defer_double_click();
                         }
                         return TRUE;
                     }),
                     this);
    // gtk-layer-shell answers the compositor's close of the surface with a close of the window,
    // which would destroy it.
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget* window, GdkEvent*, GtkHost* self) {
                         gtk_widget_hide(window);
                         self->closed_by_compositor_ = self->visible_;
                         return TRUE;
                     }),
                     this);
    // Hidden, the surface is gone; shown again, it is GDK's to draw first.
    g_signal_connect(window_, "unmap",
                     G_CALLBACK(+[](GtkWidget*, GtkHost* self) { self->painted_ = false; }), this);
    gtk_container_add(GTK_CONTAINER(window_), area_);
    gtk_widget_show(area_);

    // The X11 host's font: FLTK sizes it in whole pixels at the display's dots per inch.
    font_ = pango_font_description_new();
    pango_font_description_set_family(font_, std::string(window::kLabelFont.name).c_str());
    pango_font_description_set_style(
        font_, window::kLabelFont.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_weight(font_, static_cast<PangoWeight>(window::kLabelFont.weight));
    pango_font_description_set_absolute_size(
        font_, std::lround(window::kLabelFont.points * kDpi / 72.0) * PANGO_SCALE);
    // The figure's characters, whatever the first figure shows of them.
    line_ =
        std::make_unique<GlyphLine>(font_, "0123456789-()" + number_settings().decimal_separator +
                                               number_settings().group_separator);

    canvas_ = std::make_unique<ShmCanvas>(
        gdk_wayland_display_get_wl_display(gtk_widget_get_display(widget)));
    adopt(kHandle, this);

    timers_[static_cast<int>(TimerId::Inet)] =
        std::make_unique<GlibTimer>([this] { tick(TimerId::Inet); });
    timers_[static_cast<int>(TimerId::ReDraw)] =
        std::make_unique<GlibTimer>([this] { tick(TimerId::ReDraw); });
    run_time_.create_timers();
}

GtkHost::~GtkHost() {
    adopt(kHandle, nullptr);
    pango_font_description_free(font_);
    // With the compositor gone every GTK call would fail, and GDK ends the process on the first
    // that meets the dead connection.
    if (!display_lost()) {
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

int GtkHost::run(FormEvents& form) {
    run_loop(form);
    return exit_code();
}

void GtkHost::wait_for_events() {
    g_main_context_iteration(nullptr, TRUE);
}

void GtkHost::tick(TimerId timer) {
    take_way_out();
    if (std::exchange(closed_by_compositor_, false) && visible_) {
        gtk_widget_show(GTK_WIDGET(window_));
    }
    run_time_.tick(timer);
}

void GtkHost::paint(unsigned char* data, int width, int height, int stride, int scale) {
    // The label's face with its text, at the window's opacity: premultiplied, in one pass.
    const int left = pixels(window::kLabelLeft) * scale;
    const int top = pixels(window::kLabelTop) * scale;
    const int label_width = pixels(window::kLabelWidth);
    const int label_height = pixels(window::kLabelHeight);
    // No text, no font: the first frame, shown before the first figure, waits on no Pango.
    const std::vector<unsigned char>* coverage =
        text_.empty() ? nullptr : &line_->coverage(text_, label_width, label_height, scale);
    const std::uint32_t ink = warning_ ? window::kWarningTextColor : 0;
    const unsigned text[3] = {(ink >> 16) & 0xFF, (ink >> 8) & 0xFF, ink & 0xFF};  // b, g, r
    constexpr unsigned kFace = 192;
    auto blend = [](unsigned face, unsigned text, unsigned covered) {
        return (face * (255 - covered) + text * covered + 127) / 255;
    };
    // Each coverage's pixel, worked out once a picture rather than once a pixel.
    std::array<std::uint32_t, 256> shade;
    for (unsigned covered = 0; covered < shade.size(); ++covered) {
        std::uint32_t pixel = alpha_ << 24;
        for (int channel = 0; channel < 3; ++channel) {
            const unsigned value = blend(kFace, text[channel], covered);
            pixel |= ((value * alpha_ + 127) / 255) << (8 * channel);
        }
        shade[covered] = pixel;
    }
    const int label_right = left + label_width * scale;
    const int label_bottom = top + label_height * scale;
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        if (y < top || y >= label_bottom) {
            std::fill(row, row + width, 0u);
            continue;
        }
        const unsigned char* covered =
            coverage == nullptr
                ? nullptr
                : coverage->data() + static_cast<std::size_t>(y - top) * label_width * scale;
        for (int x = 0; x < width; ++x) {
            if (x < left || x >= label_right) {
                row[x] = 0;
            } else {
                row[x] = shade[covered == nullptr ? 0 : covered[x - left]];
            }
        }
    }
}

void GtkHost::draw(cairo_t* cr) {
    double scale_x = 1;
    double scale_y = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scale_x, &scale_y);
    const int scale = std::max(1, static_cast<int>(std::lround(scale_x)));
    const int width = gtk_widget_get_allocated_width(area_) * scale;
    const int height = gtk_widget_get_allocated_height(area_) * scale;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(image);
    paint(cairo_image_surface_get_data(image), width, height, cairo_image_surface_get_stride(image),
          scale);
    cairo_surface_mark_dirty(image);
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(image);
}

// GDK draws the surface when it is mapped; each later change the meter draws itself, unless
// the canvas has no buffer for it.
void GtkHost::redraw() {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (painted_ && window != nullptr && !display_lost()) {
        wl_surface* surface = gdk_wayland_window_get_wl_surface(window);
        if (surface != nullptr &&
            canvas_->present(
                surface, gdk_window_get_width(window), gdk_window_get_height(window),
                gdk_window_get_scale_factor(window),
                [this, window](unsigned char* pixels, int width, int height, int stride) {
                    paint(pixels, width, height, stride, gdk_window_get_scale_factor(window));
                })) {
            return;
        }
    }
    gtk_widget_queue_draw(area_);
}

winapi::HWND GtkHost::hWnd() {
    return kHandle;
}

void GtkHost::set_left(int twips) {
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT, pixels(twips));
}

void GtkHost::set_top(int twips) {
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_TOP, pixels(twips));
}

void GtkHost::set_visible(bool visible) {
    visible_ = visible;
    closed_by_compositor_ = false;
    if (visible) {
        gtk_widget_show(GTK_WIDGET(window_));
    } else {
        gtk_widget_hide(GTK_WIDGET(window_));
    }
}

void GtkHost::set_label_text(std::string_view text) {
    // The meter writes the figure at every tick; the screen changes only with the text.
    if (text != text_) {
        text_.assign(text);
        redraw();
    }
}

void GtkHost::set_label_warning(bool warning) {
    if (warning != warning_) {
        warning_ = warning;
        redraw();
    }
}

bool GtkHost::set_topmost(bool topmost) {
    gtk_layer_set_layer(window_,
                        topmost ? GTK_LAYER_SHELL_LAYER_OVERLAY : GTK_LAYER_SHELL_LAYER_TOP);
    return true;
}

void GtkHost::move(int x, int y) {
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT, x);
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_TOP, y);
}

void GtkHost::resize(int width, int height) {
    gtk_widget_set_size_request(area_, width, height);
}

void GtkHost::set_alpha(winapi::BYTE alpha) {
    alpha_ = alpha;
    redraw();
}

void GtkHost::set_interval(TimerId timer, std::uint32_t milliseconds) {
    timers_[static_cast<int>(timer)]->set_interval(milliseconds);
}

std::uint32_t GtkHost::interval(TimerId timer) const {
    return timers_[static_cast<int>(timer)]->interval();
}

int GtkHost::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    return ask_question(prompt, buttons, title);
}

}  // namespace dialmeter::wayland
