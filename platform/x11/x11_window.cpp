#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

namespace dialmeter::x11 {

namespace {

Display* g_display = nullptr;
// A list: records stay where they are while others come and go.
std::list<WindowRecord> g_windows;
// Whether a compositing manager runs, followed through XFixes' selection events.
bool g_composited = false;
int g_fixes_event_base = -1;
// The root window's event mask asked for here.
long g_root_mask = NoEventMask;

// Catches the X errors of the requests made while it lives (a window manager's check window or
// one of ours that went away), instead of the handler in force.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        caught_ = false;
        previous_ = XSetErrorHandler(&ErrorTrap::record);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed() {
        XSync(display_, False);
        return caught_;
    }

  private:
    static int record(Display*, XErrorEvent*) {
        caught_ = true;
        return 0;
    }

    Display* display_;
    XErrorHandler previous_;
    static inline bool caught_ = false;
};

Atom atom(const char* name) {
    return XInternAtom(g_display, name, False);
}

Window root() {
    return DefaultRootWindow(g_display);
}

// A window property of 32-bit items (Xlib hands them over as longs).
std::vector<unsigned long> property32(Window window, Atom property, Atom type) {
    std::vector<unsigned long> items;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(g_display, window, property, 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        actual == type && format == 32 && data != nullptr) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        items.assign(longs, longs + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

WindowRecord* record_of(Window window) {
    auto it = std::find_if(g_windows.begin(), g_windows.end(),
                           [window](const WindowRecord& r) { return r.window == window; });
    return it == g_windows.end() ? nullptr : &*it;
}

Atom compositor_selection() {
    return atom(("_NET_WM_CM_S" + std::to_string(DefaultScreen(g_display))).c_str());
}

bool compositor_owns_selection() {
    return XGetSelectionOwner(g_display, compositor_selection()) != 0;
}

void repaint_overlays() {
    for (WindowRecord& record : g_windows) {
        if (record.repaint) {
            record.repaint();
        }
    }
}

// Restacks and maps of the root's children are watched while an overlay is shown above.
void watch_root() {
    long mask = NoEventMask;
    for (const WindowRecord& record : g_windows) {
        if (record.overlay && record.mapped && record.above) {
            mask = SubstructureNotifyMask;
        }
    }
    if (mask != g_root_mask) {
        g_root_mask = mask;
        XSelectInput(g_display, root(), mask);
    }
}

bool overlaps(const XWindowAttributes& a, const XWindowAttributes& b) {
    return a.x < b.x + b.width + 2 * b.border_width && b.x < a.x + a.width + 2 * a.border_width &&
           a.y < b.y + b.height + 2 * b.border_width && b.y < a.y + a.height + 2 * a.border_width;
}

// True when a shown window that a window manager manages (a frame, a panel, a fullscreen
// window) is stacked above the overlay where it lies. Other override-redirect windows (menus,
// tooltips, a screen locker, another program's overlay) may cover it: raising over them would
// fight them.
bool covered_by_a_managed_window(Window window) {
    ErrorTrap trap(g_display);
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(g_display, root(), &root_return, &parent, &children, &count) == 0) {
        return false;
    }
    bool covered = false;
    XWindowAttributes own{};
    // Bottom to top: only the windows after this one lie above it.
    unsigned i = 0;
    while (i < count && children[i] != window) {
        ++i;
    }
    if (i < count && XGetWindowAttributes(g_display, window, &own) != 0) {
        for (++i; i < count && !covered; ++i) {
            XWindowAttributes other{};
            covered = XGetWindowAttributes(g_display, children[i], &other) != 0 &&
                      other.map_state == IsViewable && !other.override_redirect &&
                      overlaps(own, other);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return covered && !trap.failed();
}

void keep_on_top(const WindowRecord& record) {
    if (record.overlay && record.mapped && record.above &&
        covered_by_a_managed_window(record.window)) {
        XRaiseWindow(g_display, record.window);
        XFlush(g_display);
    }
}

const char* state_name(NetState state) {
    switch (state) {
        case NetState::KeepAbove:
            return "_NET_WM_STATE_ABOVE";
        case NetState::SkipTaskbar:
            return "_NET_WM_STATE_SKIP_TASKBAR";
        case NetState::SkipPager:
            return "_NET_WM_STATE_SKIP_PAGER";
    }
    return "";
}

bool& flag(WindowRecord& record, NetState state) {
    switch (state) {
        case NetState::KeepAbove:
            return record.above;
        case NetState::SkipTaskbar:
            return record.skip_taskbar;
        case NetState::SkipPager:
            break;
    }
    return record.skip_pager;
}

bool flag(const WindowRecord& record, NetState state) {
    return flag(const_cast<WindowRecord&>(record), state);
}

// The states as the window manager reads them when it takes a window on.
void write_states(const WindowRecord& record) {
    std::vector<Atom> atoms;
    for (NetState state : {NetState::KeepAbove, NetState::SkipTaskbar, NetState::SkipPager}) {
        if (flag(record, state)) {
            atoms.push_back(atom(state_name(state)));
        }
    }
    XChangeProperty(g_display, record.window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

// EWMH: a mapped window's state is changed by asking the window manager.
void send_state(Window window, NetState state, bool on) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    event.xclient.data.l[1] = static_cast<long>(atom(state_name(state)));
    event.xclient.data.l[3] = 1;  // from an ordinary application
    XSendEvent(g_display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void set_atom_property(Window window, const char* property, const char* value) {
    Atom a = atom(value);
    XChangeProperty(g_display, window, atom(property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&a), 1);
}

void set_cardinal_property(Window window, const char* property, unsigned long value) {
    XChangeProperty(g_display, window, atom(property), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

int report_error(Display* display, XErrorEvent* event) {
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "dialmeter: X error: %s (request %d, resource 0x%lx)\n", text,
                 event->request_code, event->resourceid);
    return 0;
}

}  // namespace

void attach(Display* display) {
    g_display = display;
    g_windows.clear();
    g_root_mask = NoEventMask;
    g_composited = false;
    g_fixes_event_base = -1;
    if (display == nullptr) {
        return;
    }
    int error_base = 0;
    if (XFixesQueryExtension(display, &g_fixes_event_base, &error_base) != 0) {
        XFixesSelectSelectionInput(display, root(), compositor_selection(),
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    } else {
        g_fixes_event_base = -1;
    }
    g_composited = compositor_owns_selection();
}

Display* display() {
    return g_display;
}

void adopt(Window window) {
    if (record_of(window) == nullptr) {
        WindowRecord record;
        record.window = window;
        g_windows.push_back(std::move(record));
    }
}

void adopt_overlay(Window window, std::function<void()> repaint) {
    adopt(window);
    WindowRecord* record = record_of(window);
    record->overlay = true;
    record->repaint = std::move(repaint);
}

void keep_above(Window window) {
    adopt_overlay(window);
    WindowRecord* record = record_of(window);
    record->mapped = true;
    record->above = true;
    watch_root();
    XRaiseWindow(g_display, window);
    XFlush(g_display);
}

void forget(Window window) {
    std::erase_if(g_windows, [window](const WindowRecord& r) { return r.window == window; });
    if (g_display != nullptr) {
        watch_root();
    }
}

WindowRecord* find(winapi::HWND hwnd) {
    if (g_display == nullptr || hwnd == 0) {
        return nullptr;
    }
    return record_of(static_cast<Window>(hwnd));
}

bool wm_supports(const char* atom_name) {
    if (g_display == nullptr) {
        return false;
    }
    // The window manager proves it runs by a child window that names itself (EWMH); a stale
    // check window left by one that died answers nothing.
    ErrorTrap trap(g_display);
    Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    std::vector<unsigned long> child = property32(root(), check, XA_WINDOW);
    if (child.size() != 1) {
        return false;
    }
    std::vector<unsigned long> self = property32(child[0], check, XA_WINDOW);
    if (trap.failed() || self.size() != 1 || self[0] != child[0]) {
        return false;
    }
    std::vector<unsigned long> supported = property32(root(), atom("_NET_SUPPORTED"), XA_ATOM);
    return std::find(supported.begin(), supported.end(), atom(atom_name)) != supported.end();
}

bool set_state(Window window, NetState state, bool on) {
    WindowRecord* record = record_of(window);
    if (record == nullptr) {
        return false;
    }
    flag(*record, state) = on;
    if (record->overlay) {
        // No window manager reads an override-redirect window's states: the property only
        // tells what the window is, and this layer keeps it above.
        write_states(*record);
        watch_root();
        if (on && state == NetState::KeepAbove && record->mapped) {
            XRaiseWindow(g_display, window);
        }
        XFlush(g_display);
        return true;
    }
    const bool supported = wm_supports(state_name(state));
    if (!record->mapped) {
        write_states(*record);
    } else if (supported) {
        send_state(window, state, on);
    }
    XFlush(g_display);
    return supported;
}

void window_mapped(Window window) {
    WindowRecord* record = record_of(window);
    if (record == nullptr || !record->mapped || record->overlay) {
        return;
    }
    for (NetState state : {NetState::KeepAbove, NetState::SkipTaskbar, NetState::SkipPager}) {
        if (flag(*record, state) && wm_supports(state_name(state))) {
            send_state(window, state, true);
        }
    }
    XFlush(g_display);
}

void map(Window window) {
    WindowRecord* record = record_of(window);
    if (record == nullptr || record->mapped) {
        return;
    }
    write_states(*record);
    if (record->overlay) {
        // Above everything at once; covered later, raised again (handle_event).
        XMapRaised(g_display, window);
        record->mapped = true;
        watch_root();
    } else {
        XMapWindow(g_display, window);
        record->mapped = true;
    }
    XFlush(g_display);
}

void withdraw(Window window) {
    WindowRecord* record = record_of(window);
    if (record == nullptr || !record->mapped) {
        return;
    }
    // ICCCM: unmapped and announced to the root, so that the window manager lets go of it.
    XWithdrawWindow(g_display, window, DefaultScreen(g_display));
    record->mapped = false;
    watch_root();
    XFlush(g_display);
}

void set_opacity(Window window, winapi::BYTE alpha) {
    WindowRecord* record = record_of(window);
    if (record != nullptr && record->repaint) {
        record->repaint();
        return;
    }
    // The compositor's scale: 0xFFFFFFFF is opaque.
    unsigned long opacity = static_cast<unsigned long>(alpha) * 0x01010101UL;
    XChangeProperty(g_display, window, atom("_NET_WM_WINDOW_OPACITY"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
    XFlush(g_display);
}

void clear_opacity(Window window) {
    WindowRecord* record = record_of(window);
    if (record != nullptr && record->repaint) {
        record->repaint();
        return;
    }
    XDeleteProperty(g_display, window, atom("_NET_WM_WINDOW_OPACITY"));
    XFlush(g_display);
}

bool composited() {
    return g_composited;
}

winapi::BYTE drawn_alpha(const WindowRecord& record) {
    return g_composited ? emulated_user32::layered_alpha(record.user32) : 255;
}

std::optional<XVisualInfo> argb_visual() {
    XVisualInfo wanted{};
    wanted.screen = DefaultScreen(g_display);
    wanted.depth = 32;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(
        g_display, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
    std::optional<XVisualInfo> chosen;
    for (int i = 0; i < count && !chosen; ++i) {
        XRenderPictFormat* format = XRenderFindVisualFormat(g_display, found[i].visual);
        if (format != nullptr && format->type == PictTypeDirect && format->direct.alphaMask != 0) {
            chosen = found[i];
        }
    }
    if (found != nullptr) {
        XFree(found);
    }
    return chosen;
}

void handle_event(const XEvent& event) {
    if (g_display == nullptr) {
        return;
    }
    if (g_fixes_event_base >= 0 && event.type == g_fixes_event_base + XFixesSelectionNotify) {
        const bool now = compositor_owns_selection();
        if (now != g_composited) {
            g_composited = now;
            repaint_overlays();
        }
        return;
    }
    // A child of the root restacked (its ConfigureNotify), shown or made: an overlay it may
    // cover looks again.
    const bool restacked = (event.type == ConfigureNotify && event.xconfigure.event == root()) ||
                           (event.type == MapNotify && event.xmap.event == root()) ||
                           (event.type == CirculateNotify && event.xcirculate.event == root());
    if (!restacked) {
        return;
    }
    for (const WindowRecord& record : g_windows) {
        keep_on_top(record);
    }
}

void set_title(Window window, std::string_view title) {
    std::string text(title);
    Xutf8SetWMProperties(g_display, window, text.c_str(), text.c_str(), nullptr, 0, nullptr,
                         nullptr, nullptr);
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        XChangeProperty(g_display, window, atom(property), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    }
    XFlush(g_display);
}

bool describe_meter_window(Window window, const char* name) {
    std::string instance(name);
    set_title(window, name);
    XClassHint class_hint{instance.data(), instance.data()};
    XSetClassHint(g_display, window, &class_hint);
    Atom delete_window = atom("WM_DELETE_WINDOW");
    XSetWMProtocols(g_display, window, &delete_window, 1);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = False;
    wm_hints.initial_state = NormalState;
    XSetWMHints(g_display, window, &wm_hints);
    set_atom_property(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK");
    // A user time of 0 asks the window manager not to focus the window when it is mapped.
    describe_client(window, 0);
    XFlush(g_display);
    return wm_supports("_NET_WM_WINDOW_TYPE_DOCK");
}

void describe_client(Window window, std::optional<unsigned long> user_time) {
    // No frame, no title bar, no window menu.
    long motif[5] = {2, 0, 0, 0, 0};  // MWM_HINTS_DECORATIONS, no decorations
    XChangeProperty(g_display, window, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
    if (user_time) {
        set_cardinal_property(window, "_NET_WM_USER_TIME", *user_time);
    }
    // _NET_WM_PID means something only beside the machine it names.
    char host_name[HOST_NAME_MAX + 1] = {};
    if (gethostname(host_name, sizeof host_name - 1) == 0) {
        XTextProperty machine{};
        char* list[] = {host_name};
        if (XStringListToTextProperty(list, 1, &machine) != 0) {
            XSetWMClientMachine(g_display, window, &machine);
            XFree(machine.value);
        }
        set_cardinal_property(window, "_NET_WM_PID", static_cast<unsigned long>(getpid()));
    }
}

void report_errors_and_go_on() {
    XSetErrorHandler(&report_error);
}

}  // namespace dialmeter::x11
