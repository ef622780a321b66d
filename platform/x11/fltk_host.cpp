#define FL_INTERNALS  // Fl_X: to hand FLTK an X window made here
#include "platform/x11/fltk_host.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/one_meter.h"
#include "platform/picture/label_picture.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/x11/question_box.h"
#include "platform/x11/start_up_memory.h"
#include "platform/x11/ways_out.h"
#include "platform/x11/x11_requests.h"
#include "platform/x11/x11_window.h"
#include "window/design.h"

namespace dialmeter::linux_host {

namespace {

// The dots per inch the desktop asks applications to use (Xft.dpi), else the screen's own,
// as a whole number like Windows'.
int display_dpi(Display* display) {
    if (const char* xft = XGetDefault(display, "Xft", "dpi")) {
        double value = 0;
        std::string_view text(xft);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && value >= 24 && value <= 960) {
            return static_cast<int>(std::lround(value));
        }
    }
    int screen = DefaultScreen(display);
    int millimetres = DisplayWidthMM(display, screen);
    if (millimetres > 0) {
        double value = DisplayWidth(display, screen) * 25.4 / millimetres;
        if (value >= 24 && value <= 960) {
            return static_cast<int>(std::lround(value));
        }
    }
    return 96;
}

// The root's events the x11 layer asked for, before FLTK (which knows no such window).
int forward_to_x11(void* event, void*) {
    x11::handle_event(*static_cast<const XEvent*>(event));
    return 0;
}

}  // namespace

// The label s: the figure from the top-left corner, one line, cut off where the box ends. Its
// picture is painted by the window (picture/label_picture.h); the widget takes the clicks.
class Label final : public Fl_Box {
  public:
    Label(int w, int h, std::function<void()> double_click)
        : Fl_Box(0, 0, w, h), double_click_(std::move(double_click)) {
        box(FL_NO_BOX);
    }

    void text(std::string_view text) {
        // The meter writes the figure at every tick; the screen changes only with the text.
        if (text != text_) {
            text_.assign(text);
            redraw();
        }
    }
    const std::string& text() const { return text_; }

    int handle(int event) override {
        if (event == FL_PUSH) {
            if (Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() > 0) {
                // The next click starts a new pair, as on Windows.
                Fl::event_is_click(0);
                // Raised from the event loop once this event is done, so that the question
                // does not run inside FLTK's handling of the click.
                double_click_();
            }
            return 1;
        }
        return Fl_Box::handle(event);
    }

    void warning(bool on) {
        if (on != warning_) {
            warning_ = on;
            redraw();
        }
    }
    bool warning() const { return warning_; }

  protected:
    void draw() override {}

  private:
    std::function<void()> double_click_;
    std::string text_;
    bool warning_ = false;
};

// The form's window: an override-redirect window (x11::adopt_overlay) that shows the label's
// picture. With an ARGB visual the picture carries the window's opacity itself (colours
// premultiplied, as a compositing manager takes them); without one it is drawn opaque and the
// compositing manager draws the opacity property.
class MeterWindow final : public Fl_Window {
  public:
    MeterWindow(int w, int h) : Fl_Window(0, 0, w, h) {}
    ~MeterWindow() override {
        Display* display = fl_display;
        if (display == nullptr || display_lost()) {
            return;
        }
        if (gc_ != nullptr) {
            XFreeGC(display, gc_);
        }
    }

    int handle(int event) override {
        // FLTK raises FL_SHOW when the window manager has mapped the window.
        if (event == FL_SHOW) {
            x11::window_mapped(xid_);
        }
        return Fl_Window::handle(event);
    }

    void flush() override {
        Fl_X* x = Fl_X::i(this);
        if (x->region != nullptr) {
            // The picture is laid on whole: no clip.
            XDestroyRegion(x->region);
            x->region = nullptr;
        }
        paint();
    }

    // Called when the window's alpha or the compositing manager changes.
    void repaint() { damage(FL_DAMAGE_ALL); }

    // The label's font has been matched and opened, for its text.
    bool font_open() const { return font_ != nullptr; }

    Label* label_ = nullptr;
    Window xid_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 24;
    int font_pixels_ = 21;
    picture::Rgb face_;
    picture::Rgb ink_;
    int box_width_ = 0;
    int box_height_ = 0;

  private:
    void paint() {
        Display* display = fl_display;
        const std::string& text = label_->text();
        // No text, no font: the first picture, shown before the first figure, matches none.
        if (font_ == nullptr && !text.empty()) {
            font_ = std::make_unique<picture::TextFace>(picture::FaceRequest{
                std::string(window::kLabelFont.name),
                window::kLabelFont.italic ? picture::Slant::Italic : picture::Slant::Roman,
                picture::Weight::Medium, font_pixels_});
        }
        const x11::WindowRecord* record = x11::find(static_cast<winapi::HWND>(xid_));
        // A window without alpha of its own leaves the opacity to the compositing manager.
        const int alpha = record != nullptr && record->repaint ? x11::drawn_alpha(*record) : 255;
        const int width = w();
        const int height = h();
        pixels_.resize(static_cast<std::size_t>(width) * height);
        picture::LabelLook look{
            face_, label_->warning() ? picture::of_colorref(window::kWarningTextColor) : ink_,
            box_width_, box_height_};
        picture::paint_label(font_.get(), text, look, static_cast<std::uint8_t>(alpha),
                             {pixels_.data(), width, height, width * 4});
        if (gc_ == nullptr) {
            gc_ = XCreateGC(display, xid_, 0, nullptr);
        }
        XImage* image =
            XCreateImage(display, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                         reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, width * 4);
        if (image != nullptr) {
            XPutImage(display, xid_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
            image->data = nullptr;  // the pixels are ours
            XDestroyImage(image);
        }
    }

    GC gc_ = nullptr;
    std::unique_ptr<picture::TextFace> font_;
    std::vector<std::uint32_t> pixels_;
};

FltkHost::FltkHost(int close_signals) : close_signals_(close_signals) {
    Display* display = fl_display;
    dpi_ = display_dpi(display);
    // The user's X resources may set the toolkit's colours, as the desktop theme sets the
    // system colours on Windows.
    Fl::get_system_colors();

    const int w = pixels(window::kFormWidth);
    const int h = pixels(window::kFormHeight);
    window_ = std::make_unique<MeterWindow>(w, h);
    window_->clear_border();
    window_->color(fl_rgb_color(255, 255, 0));
    window_->label_ = new Label(pixels(window::kLabelWidth), pixels(window::kLabelHeight), [this] {
        // The question is modal: no double-click reaches the figure
        // while it waits.
        if (!asking_) {
            click_time_ = fl_event_time;
            defer_double_click();
        }
    });
    window_->label_->position(pixels(window::kLabelLeft), pixels(window::kLabelTop));
    window_->end();
    // The label's look as FLTK would draw it: its button face and text colours, its font in
    // whole pixels at the display's dots per inch, its box cut off by the window.
    auto rgb = [](Fl_Color colour) {
        picture::Rgb out;
        Fl::get_color(colour, out.r, out.g, out.b);
        return out;
    };
    window_->face_ = rgb(FL_BACKGROUND_COLOR);
    window_->ink_ = rgb(FL_FOREGROUND_COLOR);
    window_->font_pixels_ = static_cast<int>(std::lround(window::kLabelFont.points * dpi_ / 72.0));
    window_->box_width_ = pixels(window::kLabelWidth);
    window_->box_height_ = pixels(window::kLabelHeight);

    // FLTK maps a window when it makes its X window; the form must exist hidden, so its X
    // window is made here and handed to FLTK unmapped. Override-redirect: above a focused
    // fullscreen window and panels, on every workspace, at its place, never focused, in no task
    // bar or switcher, whatever the window manager (x11_window.h).
    std::optional<XVisualInfo> argb = x11::argb_visual();
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
    attributes.override_redirect = True;
    attributes.colormap =
        argb ? XCreateColormap(display, RootWindow(display, fl_screen), argb->visual, AllocNone)
             : fl_colormap;
    attributes.border_pixel = 0;
    attributes.bit_gravity = ForgetGravity;
    // Until the first expose is drawn: transparent (ARGB) or the label's colour.
    attributes.background_pixel = argb ? 0 : fl_xpixel(window_->label_->color());
    window_->visual_ = argb ? argb->visual : fl_visual->visual;
    window_->depth_ = argb ? argb->depth : fl_visual->depth;
    Window xid = XCreateWindow(
        display, RootWindow(display, fl_screen), left_, top_, static_cast<unsigned>(w),
        static_cast<unsigned>(h), 0, argb ? argb->depth : fl_visual->depth, InputOutput,
        window_->visual_,
        CWEventMask | CWOverrideRedirect | CWColormap | CWBorderPixel | CWBitGravity | CWBackPixel,
        &attributes);
    window_->xid_ = xid;
    Fl_X::set_xid(window_.get(), xid);
    window_->clear_visible();
    // FLTK writes WM_NAME as STRING; x11 writes it again below.
    window_->label("dialmeter");

    x11::describe_meter_window(xid, "dialmeter");
    if (argb) {
        MeterWindow* meter_window = window_.get();
        x11::adopt_overlay(xid, [meter_window] { meter_window->repaint(); });
    } else {
        // No ARGB visual: a compositing manager draws the opacity property.
        x11::adopt_overlay(xid);
    }
    place();
    Fl::add_system_handler(&forward_to_x11, nullptr);

    // The window manager's close of the form, also while the question's modal window is up,
    // when FLTK itself would drop it.
    static MeterWindow* meter = nullptr;
    meter = window_.get();
    Fl::event_dispatch([](int event, Fl_Window* window) {
        if (event == FL_CLOSE && window == meter) {
            request_close();
            return 1;
        }
        return Fl::handle_(event, window);
    });

    timers_[static_cast<int>(TimerId::Inet)] =
        std::make_unique<MonotonicTimer>([this] { tick(TimerId::Inet); });
    timers_[static_cast<int>(TimerId::ReDraw)] =
        std::make_unique<MonotonicTimer>([this] { tick(TimerId::ReDraw); });
    run_time_.create_timers();
    XFlush(display);
}

FltkHost::~FltkHost() {
    Fl::event_dispatch(nullptr);
    Fl::remove_system_handler(&forward_to_x11);
    if (window_ != nullptr) {
        x11::forget(window_->xid_);
    }
}

int FltkHost::run(FormEvents& form) {
    run_loop(form);
    if (!display_lost()) {
        XSync(fl_display, False);
    }
    return exit_code();
}

// FLTK keeps its damage flag up while a window that wants drawing waits for its first expose
// (the hidden form waits for one from its start); then there is nothing to draw yet.
bool FltkHost::something_to_draw() {
    if (!Fl::damage()) {
        return false;
    }
    for (Fl_X* x = Fl_X::first; x != nullptr; x = x->next) {
        if (!x->wait_for_expose && x->w->damage()) {
            return true;
        }
    }
    return false;
}

// The meter's own wait: the timers and the signals are read here, and FLTK runs only for what
// comes from the X server (events to handle) and for windows to draw. FLTK's own wait, in
// Fl::wait, would flush the connection and look for events on the socket at every tick,
// two reads that find nothing; the question's modal loop still uses it, on the same
// descriptors.
void FltkHost::wait_for_events() {
    Display* display = fl_display;
    if (something_to_draw()) {
        Fl::flush();  // draws, then sends the requests
        if (window_->font_open()) {
            x11::give_back_start_up_memory();
        }
    } else if (x11::requests_waiting(display)) {
        XFlush(display);
    }
    // Events read while the server answered a request wait in Xlib's queue.
    if (XEventsQueued(display, QueuedAlready) > 0 || display_lost()) {
        Fl::wait(0.0);
        return;
    }
    MonotonicTimer& inet = *timers_[static_cast<int>(TimerId::Inet)];
    MonotonicTimer& redraw = *timers_[static_cast<int>(TimerId::ReDraw)];
    pollfd fds[] = {{ConnectionNumber(display), POLLIN, 0},
                    {inet.fd(), POLLIN, 0},
                    {redraw.fd(), POLLIN, 0},
                    {close_signals_, POLLIN, 0}};
    if (poll(fds, std::size(fds), -1) <= 0) {
        return;
    }
    // In the order FLTK's wait takes them: the X connection, the signals, then the timers.
    if (fds[0].revents != 0) {
        // FLTK reads and handles the events, and any of the others that are ready.
        Fl::wait(0.0);
    }
    if (fds[3].revents != 0) {
        read_close_signals(close_signals_);
    }
    if (fds[1].revents != 0) {
        inet.read_tick();
    }
    if (fds[2].revents != 0) {
        redraw.read_tick();
    }
}

void FltkHost::tick(TimerId timer) {
    take_way_out();
    run_time_.tick(timer);
}

int FltkHost::pixels(int twips) const {
    return static_cast<int>(std::lround(twips * static_cast<double>(dpi_) / window::kTwipsPerInch));
}

winapi::HWND FltkHost::hWnd() {
    return static_cast<winapi::HWND>(window_->xid_);
}

void FltkHost::set_left(int twips) {
    left_ = pixels(twips);
    place();
}

void FltkHost::set_top(int twips) {
    top_ = pixels(twips);
    place();
}

// The window goes where it is put, also when the window manager takes it on again at a show.
void FltkHost::place() {
    window_->position(left_, top_);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = left_;
    hints.y = top_;
    hints.width = hints.min_width = hints.max_width = window_->w();
    hints.height = hints.min_height = hints.max_height = window_->h();
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(fl_display, window_->xid_, &hints);
    XFlush(fl_display);
}

void FltkHost::set_visible(bool visible) {
    if (visible) {
        x11::map(window_->xid_);
    } else {
        x11::withdraw(window_->xid_);
    }
}

void FltkHost::set_task_visible(bool visible) {
    x11::set_state(window_->xid_, x11::NetState::SkipTaskbar, !visible);
    x11::set_state(window_->xid_, x11::NetState::SkipPager, !visible);
}

void FltkHost::set_label_text(std::string_view text) {
    window_->label_->text(text);
}

void FltkHost::set_label_warning(bool warning) {
    window_->label_->warning(warning);
}

void FltkHost::set_interval(TimerId timer, std::uint32_t milliseconds) {
    timers_[static_cast<int>(timer)]->set_interval(milliseconds);
}

std::uint32_t FltkHost::interval(TimerId timer) const {
    return timers_[static_cast<int>(timer)]->interval();
}

int FltkHost::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    asking_ = true;
    const int answer = ask_question(prompt, buttons, title, click_time_);
    asking_ = false;
    return answer;
}

}  // namespace dialmeter::linux_host
