/*
 * Asks a question in a raw X window that FLTK knows nothing about, and runs FLTK's event loop
 * until there is an answer or a request to close. ask_question picks a managed or an
 * override-redirect window, builds it, and publishes it through a global so that a system handler
 * can hand it its X events before FLTK sees them. Keys and clicks go to the choice object; its
 * focused button is painted into a pixel buffer, which is then sent to the server. The previous
 * keyboard owner is read before the window is shown and restored before it is destroyed.
 */
#include "platform/x11/question_box.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/message_box.h"
#include "platform/linux/close_requests.h"
#include "platform/picture/question_choice.h"
#include "platform/picture/question_picture.h"
#include "platform/x11/start_up_memory.h"
#include "platform/x11/x11_window.h"

namespace dialmeter::linux_host {

namespace {

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// The window that had the keyboard before the question, given it back after.
class KeyboardOwner {
  public:
    explicit KeyboardOwner(Display* display) : display_(display) {
        int revert = 0;
        XGetInputFocus(display_, &focus_, &revert);
    }
    ~KeyboardOwner() {
        // None and PointerRoot are focus modes, not windows, so there is nothing to hand back.
        if (display_lost() || focus_ == None || focus_ == PointerRoot) {
            return;
        }
        // It may have gone meanwhile: asked only while it is shown, and any error is caught.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, focus_, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            XSetInputFocus(display_, focus_, RevertToPointerRoot, CurrentTime);
        }
        // The round trip brings in any error of XSetInputFocus while the silent handler still
        // stands; without it the previous handler could get that error.
        XSync(display_, False);
        XSetErrorHandler(previous);
    }
    KeyboardOwner(const KeyboardOwner&) = delete;
    KeyboardOwner& operator=(const KeyboardOwner&) = delete;

  private:
    Display* display_;
    Window focus_ = None;
};

class QuestionWindow {
  public:
    // Creates, describes and paints the window but does not map it; show does. The picture fixes
    // the size, centred on the default screen: 300 pixels wide on a screen of 1920 starts at x =
    // (1920 - 300) / 2 = 810.
    QuestionWindow(Display* display, std::string_view prompt, int buttons, std::string_view title,
                   bool managed, Time user_time)
        : display_(display),
          layout_(msgbox_layout(buttons)),
          picture_(prompt, title, layout_, 1),
          choice_(layout_),
          managed_(managed) {
        const int screen = DefaultScreen(display_);
        const int w = picture_.width();
        const int h = picture_.height();
        const int x = (DisplayWidth(display_, screen) - w) / 2;
        const int y = (DisplayHeight(display_, screen) - h) / 2;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = managed_ ? False : True;
        attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | StructureNotifyMask;
        attributes.background_pixel = 0xC0C0C0;
        attributes.border_pixel = 0;
        window_ = XCreateWindow(
            display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(w),
            static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
            CWOverrideRedirect | CWEventMask | CWBackPixel | CWBorderPixel, &attributes);
        std::string title_text(title);
        x11::set_title(window_, title_text);
        char name[] = "dialmeter";
        XClassHint class_hint{name, name};
        XSetClassHint(display_, window_, &class_hint);
        Atom delete_window = atom(display_, "WM_DELETE_WINDOW");
        XSetWMProtocols(display_, window_, &delete_window, 1);
        XSizeHints size{};
        size.flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
        size.x = x;
        size.y = y;
        // Equal minimum and maximum sizes ask the window manager for a fixed size, as the picture
        // and its buffer are never resized.
        size.width = size.min_width = size.max_width = w;
        size.height = size.min_height = size.max_height = h;
        XSetWMNormalHints(display_, window_, &size);
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = NormalState;
        XSetWMHints(display_, window_, &hints);
        if (managed_) {
            describe_dialog(user_time);
        }
        // One 32-bit item per pixel and no padding between rows, to match the stride of width * 4
        // bytes in paint and put: 300 x 120 takes 36000 items.
        pixels_.resize(static_cast<std::size_t>(w) * h);
        // Nothing shows yet on an unmapped window; this fills the buffer, which the first Expose
        // sends again.
        paint();
    }

    ~QuestionWindow() {
        if (!display_lost()) {
            // The record goes before the window does, so that the layer keeping it above never
            // raises a destroyed window.
            x11::forget(window_);
            XDestroyWindow(display_, window_);
            XFlush(display_);
        }
    }
    QuestionWindow(const QuestionWindow&) = delete;
    QuestionWindow& operator=(const QuestionWindow&) = delete;

    void show(Time user_time) {
        if (managed_) {
            XMapRaised(display_, window_);
            activate(user_time);
        } else {
            // Mapping comes first: XSetInputFocus fails with BadMatch on a window that is not
            // viewable.
            XMapRaised(display_, window_);
            x11::keep_above(window_);
            take_keyboard();
        }
        XFlush(display_);
    }

    // 0 until a choice is made; ask_question looks at it after each wait.
    int answer() const { return choice_.answer(); }

    // Every X event, before FLTK (which knows no such window): true for the box's own.
    bool handle(const XEvent& event) {
        // Other windows' events go on to FLTK, so the meter keeps working while the question is
        // open.
        if (event.xany.window != window_) {
            return false;
        }
        switch (event.type) {
            case Expose:
                // Exposed areas come in runs, and count says how many still follow: counts of 2,
                // 1, 0 lead to a single put.
                if (event.xexpose.count == 0) {
                    put();
                }
                break;
            case KeyPress: {
                // XLookupKeysym wants a non-const event, hence the copy. Index 0 is the symbol
                // without Shift, which is passed separately: Shift and Tab arrive as Tab with
                // true.
                XKeyEvent key = event.xkey;
                const KeySym sym = XLookupKeysym(&key, 0);
                if (choice_.key(static_cast<std::uint32_t>(sym), (key.state & ShiftMask) != 0)) {
                    paint();
                }
                break;
            }
            case ButtonPress:
                if (!managed_) {
                    take_keyboard();
                }
                if (event.xbutton.button == Button1 &&
                    choice_.press(picture_.button_at(event.xbutton.x, event.xbutton.y))) {
                    paint();
                }
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1) {
                    choice_.release(picture_.button_at(event.xbutton.x, event.xbutton.y));
                }
                break;
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) ==
                    atom(display_, "WM_DELETE_WINDOW")) {
                    choice_.escape();
                }
                break;
            default:
                break;
        }
        // True for the event types ignored above as well, since FLTK has no window to give them
        // to.
        return true;
    }

  private:
    // A dialog of the program, above the others, undecorated (it draws its own title bar),
    // with the user's time of asking so that focus-stealing prevention lets it be active.
    void describe_dialog(Time user_time) {
        XSetTransientForHint(display_, window_, DefaultRootWindow(display_));
        auto set_atoms = [this](const char* property, std::vector<const char*> values) {
            std::vector<Atom> atoms;
            for (const char* value : values) {
                atoms.push_back(atom(display_, value));
            }
            // For format 32 Xlib expects an array of C longs, whatever their size; Atom is an
            // unsigned long, so the vector goes over as it is.
            XChangeProperty(display_, window_, atom(display_, property), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                            static_cast<int>(atoms.size()));
        };
        set_atoms("_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
        set_atoms("_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MODAL",
                                    "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        // CurrentTime is 0, and a user time of 0 would ask the window manager not to focus the
        // dialog; with no known event time the property is therefore left out.
        x11::describe_client(window_, user_time != CurrentTime
                                          ? std::optional<unsigned long>(user_time)
                                          : std::nullopt);
    }

    // EWMH: an application asks the window manager to make its window active.
    void activate(Time user_time) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = atom(display_, "_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // from an application
        event.xclient.data.l[1] = static_cast<long>(user_time);
        // The window manager selects substructure redirection on the root, so a message sent there
        // with these masks reaches it.
        XSendEvent(display_, DefaultRootWindow(display_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    // No window manager gives an override-redirect window the keyboard: it takes it itself.
    void take_keyboard() {
        XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
        XFlush(display_);
    }

    // Redraws the picture for the current focus and sends it. An Expose needs only put, as the
    // buffer still holds the last drawing.
    void paint() {
        picture_.paint(choice_.focused(),
                       {pixels_.data(), picture_.width(), picture_.height(), picture_.width() * 4});
        put();
    }

    void put() {
        if (gc_ == nullptr) {
            gc_ = XCreateGC(display_, window_, 0, nullptr);
        }
        const int screen = DefaultScreen(display_);
        // The image borrows the vector's memory. XDestroyImage frees whatever data points to, so
        // the pointer is cleared before that call.
        XImage* image = XCreateImage(
            display_, DefaultVisual(display_, screen),
            static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0,
            reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(picture_.width()),
            static_cast<unsigned>(picture_.height()), 32, picture_.width() * 4);
        if (image != nullptr) {
            XPutImage(display_, window_, gc_, image, 0, 0, 0, 0,
                      static_cast<unsigned>(picture_.width()),
                      static_cast<unsigned>(picture_.height()));
            image->data = nullptr;  // the pixels are ours
            XDestroyImage(image);
        }
        XFlush(display_);
    }

    Display* display_;
    // Declared before picture_ and choice_, which are both built from it: members are initialised
    // in the order of declaration.
    MsgBoxLayout layout_;
    picture::QuestionPicture picture_;
    picture::QuestionChoice choice_;
    bool managed_;
    Window window_ = 0;
    GC gc_ = nullptr;
    std::vector<std::uint32_t> pixels_;
};

// Set by ask_question for the length of its wait only; while it is null every event passes through
// to FLTK.
QuestionWindow* g_asking = nullptr;

// 1 ends FLTK's handling of the event, 0 lets it go on.
int handle_question_event(void* event, void*) {
    return g_asking != nullptr && g_asking->handle(*static_cast<const XEvent*>(event)) ? 1 : 0;
}

}  // namespace

// XWayland names its RandR outputs XWAYLAND0, XWAYLAND1, ...: the one mark of it that every
// version has. libXrandr is loaded for the question only.
bool on_xwayland() {
    // Without the library, one of its four functions or the extension the answer is false, and the
    // question uses an override-redirect window.
    void* randr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
    if (randr == nullptr) {
        return false;
    }
    // decltype takes only the type from the header, so nothing here needs libXrandr at link time.
    auto resources = reinterpret_cast<decltype(&XRRGetScreenResourcesCurrent)>(
        dlsym(randr, "XRRGetScreenResourcesCurrent"));
    auto free_resources =
        reinterpret_cast<decltype(&XRRFreeScreenResources)>(dlsym(randr, "XRRFreeScreenResources"));
    auto output_info =
        reinterpret_cast<decltype(&XRRGetOutputInfo)>(dlsym(randr, "XRRGetOutputInfo"));
    auto free_output_info =
        reinterpret_cast<decltype(&XRRFreeOutputInfo)>(dlsym(randr, "XRRFreeOutputInfo"));
    bool xwayland = false;
    int event = 0;
    int error = 0;
    if (resources != nullptr && free_resources != nullptr && output_info != nullptr &&
        free_output_info != nullptr &&
        XQueryExtension(fl_display, "RANDR", &event, &event, &error)) {
        // The Current variant reports what the server already knows instead of probing the
        // outputs, which can be slow.
        if (XRRScreenResources* screen = resources(fl_display, DefaultRootWindow(fl_display))) {
            for (int i = 0; i < screen->noutput && !xwayland; ++i) {
                if (XRROutputInfo* output = output_info(fl_display, screen, screen->outputs[i])) {
                    xwayland = output->name != nullptr &&
                               std::string_view(output->name).starts_with("XWAYLAND");
                    free_output_info(output);
                }
            }
            free_resources(screen);
        }
    }
    dlclose(randr);
    return xwayland;
}

int ask_question(std::string_view prompt, int buttons, std::string_view title, Time user_time) {
    const x11::FontMatching fonts;  // for the box's fonts
    Display* display = fl_display;
    const bool managed = on_xwayland();
    QuestionWindow box(display, prompt, buttons, title, managed, user_time);
    // Built after the box, which is not yet mapped, so it still reads the earlier focus. Destroyed
    // before the box, so the keyboard goes back while the box's window still exists.
    KeyboardOwner keyboard_owner(display);
    g_asking = &box;
    Fl::add_system_handler(&handle_question_event, nullptr);
    box.show(user_time);
    // The wait has practically no timeout: any event, timer tick or close signal wakes it, and
    // both conditions are then checked again.
    while (box.answer() == 0 && !close_requested()) {
        Fl::wait(1e20);
    }
    Fl::remove_system_handler(&handle_question_event);
    g_asking = nullptr;
    const int answer = box.answer();
    return answer != 0 ? answer : msgbox_layout(buttons).escape_answer;
}

}  // namespace dialmeter::linux_host
