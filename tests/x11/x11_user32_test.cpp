// user32's four functions over X11 on their own, on a real X server with openbox.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include "platform/x11/x11_user32.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/x11/x11_window.h"
#include "tests/linux/linux_support.h"

namespace dialmeter::linux_test {
namespace {

using namespace dialmeter::user32;
using x11::GetWindowLongA;
using x11::SetLayeredWindowAttributes;
using x11::SetWindowLongA;
using x11::SetWindowPos;

bool has(const std::vector<std::string>& states, const std::string& state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// A plain top-level window of this process, known to the layer.
class Adopted {
  public:
    explicit Adopted(Display* display) : display_(display) {
        // The layer gets its connection before it is told of a window. XSync then makes the server
        // process the queued creation, so the window exists there by the time it is adopted.
        x11::attach(display);
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 20, 0, 0, 0);
        XSync(display, False);
        x11::adopt(window_);
    }
    ~Adopted() {
        // Undone in reverse order: the layer drops the window while it still exists, then the
        // connection. An Adopted must be declared after its TestDesktop, so that it is destroyed
        // first, while the display is still open.
        x11::forget(window_);
        XDestroyWindow(display_, window_);
        x11::attach(nullptr);
    }
    // The handle is the X window id itself under another type, which lets a test make a foreign
    // handle by plain arithmetic.
    HWND hwnd() const { return static_cast<HWND>(window_); }
    Window window() const { return window_; }

  private:
    Display* display_;
    Window window_;
};

TEST(x11_user32, topmost_is_set_before_the_map_kept_by_the_window_manager_and_after_a_reshow) {
    TestDesktop desktop({.window_manager = true, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    Display* d = desktop.display();
    Adopted window(d);

    EXPECT_EQ(SetWindowPos(window.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 1);
    // Read without waiting: for a window not yet mapped the property must already be there when
    // the call returns, since the window manager reads it as it takes the window on.
    EXPECT_TRUE(has(net_wm_state(d, window.window()), "_NET_WM_STATE_ABOVE"));
    // The topmost bit shows up in the extended style although SetWindowLongA was never called.
    EXPECT_EQ(GetWindowLongA(window.hwnd(), GWL_EXSTYLE), x11::WS_EX_TOPMOST);

    x11::map(window.window());
    ASSERT_TRUE(wait_until([&] { return is_mapped(d, window.window()); }));
    EXPECT_TRUE(has(net_wm_state(d, window.window()), "_NET_WM_STATE_ABOVE"));

    // While mapped, the change goes to the window manager, which keeps the property.
    EXPECT_EQ(SetWindowPos(window.hwnd(), x11::HWND_NOTOPMOST, 0, 0, 0, 0, 3), 1);
    // The window manager answers the request in its own time, so the property is polled; a single
    // read could still see the old state.
    EXPECT_TRUE(
        wait_until([&] { return !has(net_wm_state(d, window.window()), "_NET_WM_STATE_ABOVE"); }));
    EXPECT_EQ(SetWindowPos(window.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, 3), 1);
    EXPECT_TRUE(
        wait_until([&] { return has(net_wm_state(d, window.window()), "_NET_WM_STATE_ABOVE"); }));

    // Hidden and shown again at once, while the window manager may still be letting go of it
    // (and dropping its states); the host reports the map as FLTK sees it.
    x11::withdraw(window.window());
    // There is deliberately no wait between the withdrawal and this map, as a wait would let the
    // window manager finish and hide the race.
    x11::map(window.window());
    ASSERT_TRUE(wait_until([&] { return is_mapped(d, window.window()); }));
    // No FLTK runs here, so the test itself plays the host and reports the map. The state is
    // polled afterwards, as it may go missing for a moment and come back.
    x11::window_mapped(window.window());
    EXPECT_TRUE(
        wait_until([&] { return has(net_wm_state(d, window.window()), "_NET_WM_STATE_ABOVE"); }));
}

TEST(x11_user32, topmost_fails_without_a_window_manager_but_is_kept_for_one) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    Display* d = desktop.display();
    Adopted window(d);
    // The result 0 says that topmost is not in effect, not that nothing changed: the property is
    // written all the same, for a window manager that may start later.
    EXPECT_EQ(SetWindowPos(window.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, 3), 0);
    EXPECT_TRUE(has(net_wm_state(d, window.window()), "_NET_WM_STATE_ABOVE"));
}

TEST(x11_user32, position_and_size_unless_told_not_to) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    Display* d = desktop.display();
    Adopted window(d);
    // The size 70 by 25 is passed but must be ignored under SWP_NOSIZE, so the width stays at the
    // 50 the window was created with.
    EXPECT_EQ(SetWindowPos(window.hwnd(), 0, 30, 40, 70, 25, SWP_NOSIZE | x11::SWP_NOZORDER), 1);
    XSync(d, False);
    Geometry g = geometry(d, window.window());
    EXPECT_EQ(g.x, 30);
    EXPECT_EQ(g.y, 40);
    EXPECT_EQ(g.width, 50);
    // The mirror case: the position 0, 0 is passed but ignored, so x stays at 30 from the call
    // before while the size becomes 70 by 25.
    EXPECT_EQ(SetWindowPos(window.hwnd(), 0, 0, 0, 70, 25, SWP_NOMOVE | x11::SWP_NOZORDER), 1);
    XSync(d, False);
    g = geometry(d, window.window());
    EXPECT_EQ(g.x, 30);
    EXPECT_EQ(g.width, 70);
    EXPECT_EQ(g.height, 25);
}

TEST(x11_user32, extended_style_and_layered_attributes) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    Display* d = desktop.display();
    Adopted window(d);
    const HWND h = window.hwnd();
    // Reads the property afresh at each use; no value means that the window has no opacity
    // property at all, which is how a fully opaque window looks.
    auto opacity = [&] { return cardinal(d, window.window(), "_NET_WM_WINDOW_OPACITY"); };

    // Not layered yet: refused, as Windows refuses it.
    EXPECT_EQ(SetLayeredWindowAttributes(h, 1, 200, LWA_COLORKEY | LWA_ALPHA), 0);
    EXPECT_FALSE(opacity().has_value());

    EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE), 0);
    // The result is the style before the call, so this 0 is the old value and not a sign of
    // failure.
    EXPECT_EQ(SetWindowLongA(h, GWL_EXSTYLE, WS_EX_LAYERED | x11::WS_EX_TOPMOST), 0);
    // The topmost bit follows SetWindowPos only.
    EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE), WS_EX_LAYERED);

    EXPECT_EQ(SetLayeredWindowAttributes(h, 1, 200, LWA_COLORKEY | LWA_ALPHA), 1);
    // The 8-bit alpha is repeated in all four bytes of the 32-bit opacity: 200 is 0xC8 and gives
    // 0xC8C8C8C8, just as 255 would give 0xFFFFFFFF, fully opaque.
    EXPECT_EQ(opacity(), 200UL * 0x01010101UL);
    // A second call: the new alpha replaces the old, the style stays.
    EXPECT_EQ(SetLayeredWindowAttributes(h, 1, 100, LWA_ALPHA), 1);
    EXPECT_EQ(opacity(), 100UL * 0x01010101UL);
    EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE), WS_EX_LAYERED);
    // The colour key alone: no alpha, fully opaque.
    EXPECT_EQ(SetLayeredWindowAttributes(h, 1, 100, LWA_COLORKEY), 1);
    EXPECT_FALSE(opacity().has_value());

    // An alpha is set again first, because the colour key call above removed the property and
    // clearing the style would otherwise have nothing to take away.
    EXPECT_EQ(SetLayeredWindowAttributes(h, 1, 200, LWA_ALPHA), 1);
    EXPECT_EQ(SetWindowLongA(h, GWL_EXSTYLE, 0), WS_EX_LAYERED);
    EXPECT_FALSE(opacity().has_value()) << "no longer layered, still transparent";

    // Other indexes are not kept.
    EXPECT_EQ(SetWindowLongA(h, -16, 5), 0);
    EXPECT_EQ(GetWindowLongA(h, -16), 0);
}

TEST(x11_user32, handles_of_other_windows_fail) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    Display* d = desktop.display();
    Adopted window(d);
    // One past the adopted window's id is a handle the layer was never told of. Each of the four
    // functions must answer 0 for it, and the null handle is refused as well.
    const HWND other = window.hwnd() + 1;
    EXPECT_EQ(SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0, 3), 0);
    EXPECT_EQ(GetWindowLongA(other, GWL_EXSTYLE), 0);
    EXPECT_EQ(SetWindowLongA(other, GWL_EXSTYLE, WS_EX_LAYERED), 0);
    EXPECT_EQ(SetLayeredWindowAttributes(other, 1, 200, LWA_ALPHA), 0);
    EXPECT_EQ(SetWindowPos(0, HWND_TOPMOST, 0, 0, 0, 0, 3), 0);
}

// Everything the window manager reads of the meter's window when it takes it on; with and
// without a window manager, which tells whether it keeps docks.
TEST(x11_window, meter_window_described_for_the_window_manager) {
    for (const bool window_manager : {true, false}) {
        SCOPED_TRACE(window_manager ? "openbox" : "no window manager");
        TestDesktop desktop({.window_manager = window_manager, .compositor = false});
        ASSERT_TRUE(desktop.ok());
        Display* d = desktop.display();
        Adopted window(d);
        const Window w = window.window();
        // The window is never mapped in this test, so what is read back below was written by this
        // call and not by a window manager.
        EXPECT_EQ(x11::describe_meter_window(w, "dialmeter"), window_manager);

        XClassHint class_hint{};
        ASSERT_NE(XGetClassHint(d, w, &class_hint), 0);
        EXPECT_STREQ(class_hint.res_name, "dialmeter");
        EXPECT_STREQ(class_hint.res_class, "dialmeter");
        // XGetClassHint allocates both strings, and each is freed on its own; the struct itself
        // lives on the stack.
        XFree(class_hint.res_name);
        XFree(class_hint.res_class);

        Atom* protocols = nullptr;
        int count = 0;
        ASSERT_NE(XGetWMProtocols(d, w, &protocols, &count), 0);
        // Comparing whole vectors checks the number of protocols too: a second one beside
        // WM_DELETE_WINDOW would fail.
        EXPECT_EQ(std::vector<Atom>(protocols, protocols + count),
                  std::vector<Atom>{atom(d, "WM_DELETE_WINDOW")});
        XFree(protocols);

        XWMHints* hints = XGetWMHints(d, w);
        ASSERT_NE(hints, nullptr);
        // The input field counts only when its flag is set, so the flag is checked first. False
        // there asks the window manager not to give the window the keyboard focus.
        EXPECT_TRUE(hints->flags & InputHint);
        EXPECT_EQ(hints->input, False);
        EXPECT_EQ(hints->initial_state, NormalState);
        XFree(hints);

        // These results serve both property reads below; each successful read allocates its data
        // anew, so it is freed before the next one overwrites the pointer.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(
            XGetWindowProperty(d, w, atom(d, "_MOTIF_WM_HINTS"), 0, 5, False,
                               atom(d, "_MOTIF_WM_HINTS"), &type, &format, &items, &after, &data),
            Success);
        ASSERT_EQ(items, 5u);
        // Xlib hands over 32-bit property items as an array of long, even where long has 64 bits,
        // so indexing by a 32-bit type would read the wrong fields.
        const auto* motif = reinterpret_cast<const long*>(data);
        EXPECT_EQ(motif[0], 2);  // decorations given,
        EXPECT_EQ(motif[2], 0);  // and none
        XFree(data);

        // Up to four items are asked for although one is expected, so that an additional window
        // type would show in the count.
        ASSERT_EQ(XGetWindowProperty(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), 0, 4, False, XA_ATOM,
                                     &type, &format, &items, &after, &data),
                  Success);
        ASSERT_EQ(items, 1u);
        EXPECT_EQ(*reinterpret_cast<const Atom*>(data), atom(d, "_NET_WM_WINDOW_TYPE_DOCK"));
        XFree(data);

        // A user time of 0 asks the window manager not to focus the window when it is mapped.
        EXPECT_EQ(cardinal(d, w, "_NET_WM_USER_TIME"), 0u);
        EXPECT_EQ(cardinal(d, w, "_NET_WM_PID"), static_cast<unsigned long>(::getpid()));
        XTextProperty machine{};
        ASSERT_NE(XGetWMClientMachine(d, w, &machine), 0);
        // Zero-filled and one byte longer than gethostname may use, so the name ends in a null
        // even if it is cut short.
        char host_name[256] = {};
        ::gethostname(host_name, sizeof host_name - 1);
        // The text is built from its stated length rather than up to a terminating null.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(machine.value), machine.nitems),
                  host_name);
        XFree(machine.value);
    }
}

TEST(x11_user32, the_library_offers_exactly_the_four_by_name) {
    Library& user32 = x11::user32();
    EXPECT_STREQ(user32.name(), "user32");
    EXPECT_TRUE(user32.loaded());
    for (const char* name :
         {"SetWindowPos", "GetWindowLongA", "SetWindowLongA", "SetLayeredWindowAttributes"}) {
        EXPECT_NE(user32.find(name), nullptr) << name;
    }
    // An unknown name must give null, even one that differs from an offered name in its last
    // letter only.
    EXPECT_EQ(user32.find("SetWindowLongW"), nullptr);
}

}  // namespace
}  // namespace dialmeter::linux_test
