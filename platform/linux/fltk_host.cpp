#define FL_INTERNALS  // Fl_X: to hand FLTK an X window made here
#include "fltk_host.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "one_meter.h"
#include "posix_clock.h"
#include "question_box.h"
#include "ways_out.h"
#include "window/design.h"
#include "x11_window.h"

namespace dialmeter::linux_host {

namespace {

constexpr Fl_Font kLabelFont = FL_FREE_FONT;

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

Atom atom(const char* name) {
    return XInternAtom(fl_display, name, False);
}

void set_atom_property(Window window, const char* property, const char* value) {
    Atom a = atom(value);
    XChangeProperty(fl_display, window, atom(property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&a), 1);
}

void set_cardinal_property(Window window, const char* property, unsigned long value) {
    XChangeProperty(fl_display, window, atom(property), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
}

void report(const char* event, const char* what) {
    std::fprintf(stderr, "dialmeter: %s: %s\n", event, what);
}

}  // namespace

// The label s: the figure from the top-left corner, one line, cut off where the box ends.
class Label final : public Fl_Box {
  public:
    Label(int w, int h, bool& dblclick_pending)
        : Fl_Box(0, 0, w, h), dblclick_pending_(dblclick_pending) {
        box(FL_FLAT_BOX);
        color(FL_BACKGROUND_COLOR);
        labelcolor(FL_FOREGROUND_COLOR);
        labelfont(kLabelFont);
    }

    void text(std::string_view text) {
        // The meter writes the figure at every tick; the screen changes only with the text.
        if (text != text_) {
            text_.assign(text);
            redraw();
        }
    }

    int handle(int event) override {
        if (event == FL_PUSH) {
            if (Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() > 0) {
                // The next click starts a new pair, as on Windows.
                Fl::event_is_click(0);
                // Raised from the event loop once this event is done, so that the question
                // does not run inside FLTK's handling of the click.
                dblclick_pending_ = true;
            }
            return 1;
        }
        return Fl_Box::handle(event);
    }

  protected:
    void draw() override {
        fl_rectf(x(), y(), w(), h(), color());
        if (text_.empty()) {
            return;
        }
        fl_font(labelfont(), labelsize());
        fl_color(labelcolor());
        fl_push_clip(x(), y(), w(), h());
        fl_draw(text_.data(), static_cast<int>(text_.size()), x(),
                y() + fl_height() - fl_descent());
        fl_pop_clip();
    }

  private:
    bool& dblclick_pending_;
    std::string text_;
};

class MeterWindow final : public Fl_Window {
  public:
    MeterWindow(int w, int h) : Fl_Window(0, 0, w, h) {}

    int handle(int event) override {
        // FLTK raises FL_SHOW when the window manager has mapped the window.
        if (event == FL_SHOW) {
            x11::window_mapped(xid_);
        }
        return Fl_Window::handle(event);
    }

    Label* label_ = nullptr;
    Window xid_ = 0;
};

FltkHost::FltkHost() : number_settings_(locale_.number_settings()) {
    Display* display = fl_display;
    dpi_ = display_dpi(display);
    // The user's X resources may set the toolkit's colours, as the desktop theme sets the
    // system colours on Windows.
    Fl::get_system_colors();
    Fl::set_font(kLabelFont, window::kLabelFont.italic ? "IRavie" : " Ravie");

    const int w = pixels(window::kFormWidth);
    const int h = pixels(window::kFormHeight);
    window_ = std::make_unique<MeterWindow>(w, h);
    window_->clear_border();
    window_->color(fl_rgb_color(255, 255, 0));
    window_->label_ =
        new Label(pixels(window::kLabelWidth), pixels(window::kLabelHeight), dblclick_pending_);
    window_->label_->position(pixels(window::kLabelLeft), pixels(window::kLabelTop));
    window_->label_->labelsize(
        static_cast<Fl_Fontsize>(std::lround(window::kLabelFont.points * dpi_ / 72.0)));
    window_->end();

    // FLTK maps a window when it makes its X window; the form must exist hidden, so its X
    // window is made here the way FLTK would make it and handed to FLTK unmapped.
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
    attributes.colormap = fl_colormap;
    attributes.border_pixel = 0;
    attributes.bit_gravity = ForgetGravity;
    // Until the first expose is drawn, the window shows the label's colour.
    attributes.background_pixel = fl_xpixel(window_->label_->color());
    Window xid = XCreateWindow(
        display, RootWindow(display, fl_screen), left_, top_, static_cast<unsigned>(w),
        static_cast<unsigned>(h), 0, fl_visual->depth, InputOutput, fl_visual->visual,
        CWEventMask | CWColormap | CWBorderPixel | CWBitGravity | CWBackPixel, &attributes);
    window_->xid_ = xid;
    Fl_X::set_xid(window_.get(), xid);
    window_->clear_visible();
    window_->label("dialmeter");

    char name[] = "dialmeter";
    XClassHint class_hint{name, name};
    XSetClassHint(display, xid, &class_hint);
    Atom delete_window = atom("WM_DELETE_WINDOW");
    XSetWMProtocols(display, xid, &delete_window, 1);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = False;
    wm_hints.initial_state = NormalState;
    XSetWMHints(display, xid, &wm_hints);
    // No frame, no title bar, no window menu.
    long motif[5] = {2, 0, 0, 0, 0};  // MWM_HINTS_DECORATIONS, no decorations
    XChangeProperty(display, xid, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    set_atom_property(xid, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK");
    // A user time of 0 asks the window manager not to focus the window when it is mapped.
    set_cardinal_property(xid, "_NET_WM_USER_TIME", 0);
    char host_name[HOST_NAME_MAX + 1] = {};
    if (gethostname(host_name, sizeof host_name - 1) == 0) {
        XTextProperty machine{};
        char* list[] = {host_name};
        if (XStringListToTextProperty(list, 1, &machine) != 0) {
            XSetWMClientMachine(display, xid, &machine);
            XFree(machine.value);
        }
        set_cardinal_property(xid, "_NET_WM_PID", static_cast<unsigned long>(getpid()));
    }
    x11::adopt(xid);
    place();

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
    set_interval(TimerId::Inet, window::kInetDesignInterval);
    set_interval(TimerId::ReDraw, window::kReDrawDesignInterval);
    XFlush(display);
}

FltkHost::~FltkHost() {
    Fl::event_dispatch(nullptr);
    if (window_ != nullptr) {
        x11::forget(window_->xid_);
    }
}

template <typename Handler>
void FltkHost::deliver(const char* event, Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        report(event, error.what());
    } catch (...) {
        report(event, "unknown error");
    }
}

int FltkHost::run(FormEvents& form) {
    form_ = &form;
    deliver("Load", [&] { form.Form_Load(); });
    while (!close_requested()) {
        Fl::wait(1e20);
        if (dblclick_pending_ && !close_requested()) {
            dblclick_pending_ = false;
            deliver("DblClick", [&] { form.s_DblClick(); });
        }
    }
    int cancel = 0;
    deliver("Unload", [&] { form.Form_Unload(cancel); });
    if (!display_lost()) {
        XSync(fl_display, False);
    }
    return exit_code();
}

void FltkHost::tick(TimerId timer) {
    // After a way out is taken only Unload runs.
    if (form_ == nullptr || close_requested()) {
        return;
    }
    if (timer == TimerId::Inet) {
        deliver("Inet", [this] { form_->Inet_Timer(); });
    } else {
        deliver("ReDraw", [this] { form_->ReDraw_Timer(); });
    }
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

void FltkHost::set_interval(TimerId timer, std::uint32_t milliseconds) {
    timers_[static_cast<int>(timer)]->set_interval(milliseconds);
}

std::uint32_t FltkHost::interval(TimerId timer) const {
    return timers_[static_cast<int>(timer)]->interval();
}

std::string FltkHost::program_folder() {
    return running_program_folder();
}

LocalDate FltkHost::today() {
    return read_local_clock().date;
}

LocalTime FltkHost::time_of_day() {
    return read_local_clock().time;
}

std::string FltkHost::short_date_text(const LocalDate& date) {
    return locale_.short_date_text(date);
}

std::string FltkHost::long_time_text(const LocalTime& time) {
    return locale_.long_time_text(time);
}

int FltkHost::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    return ask_question(prompt, buttons, title);
}

bool FltkHost::append_line(const std::string& path, std::string_view line) {
    std::string bytes = code_page_.to_ansi(line);
    bytes += "\r\n";
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    // One write, so that the line lands whole at the end even beside another writer.
    bool written = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && written;
}

}  // namespace dialmeter::linux_host
