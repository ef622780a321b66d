// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include "tests/x11/x11_desktop.h"

#include <X11/Xutil.h>

namespace dialmeter::linux_test {

std::vector<std::string> x11_env(const std::string& display) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
    }
    return env;
}

std::vector<std::string> X11Desktop::env() const {
    return x11_env(desktop_.name());
}

// The member only hands over the desktop's own connection; the qualified name is needed because
// the member hides the free function.
Image X11Desktop::screenshot() {
    return linux_test::screenshot(desktop_.display());
}

Image screenshot(Display* d) {
    Image shot;
    XWindowAttributes root{};
    // A null display, or a root window that cannot be queried, gives the untouched default image
    // instead of a crash.
    if (d == nullptr || XGetWindowAttributes(d, DefaultRootWindow(d), &root) == 0) {
        return shot;
    }
    // Asking the root window for its whole area also returns the visible parts of the windows on
    // it.
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(root.width),
                              static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return shot;
    }
    shot.width = root.width;
    shot.height = root.height;
    shot.rgb.reserve(static_cast<std::size_t>(shot.width) * shot.height * 3);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // The colour masks are not consulted: red must sit in bits 16 to 23, green in 8 to 15,
            // blue in 0 to 7. A pixel of 0x3366CC is stored as 0x33, 0x66, 0xCC, and pixel (x, y)
            // starts at byte (y * width + x) * 3.
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.rgb.push_back(static_cast<unsigned char>((pixel >> 16) & 0xFF));
            shot.rgb.push_back(static_cast<unsigned char>((pixel >> 8) & 0xFF));
            shot.rgb.push_back(static_cast<unsigned char>(pixel & 0xFF));
        }
    }
    XDestroyImage(image);
    return shot;
}

void X11Desktop::show_backdrop() {
    backdrop_ = make_backdrop(desktop_.display(), kBlue);
}

std::optional<bool> X11Desktop::backdrop_focused() {
    // Before show_backdrop there is nothing to compare with, and no value keeps that apart from a
    // backdrop without the focus.
    if (backdrop_ == 0) {
        return std::nullopt;
    }
    return focused(desktop_.display()) == backdrop_;
}

bool X11Desktop::double_click_figure() {
    return linux_test::double_click_figure(desktop_.name());
}

bool double_click_figure(const std::string& display) {
    // True means that xdotool ran well, not that the meter reacted, so a caller has to wait for
    // the effect itself.
    return run_tool(
               {"xdotool", "mousemove", "40", "15", "click", "--repeat", "2", "--delay", "80", "1"},
               display) == 0;
}

bool X11Desktop::answer(bool yes) {
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "50"};
    // Return alone takes the button that has the focus at first, which must be the yes button; Tab
    // moves on to the other one before it is pressed.
    if (!yes) {
        keys.emplace_back("Tab");
    }
    keys.emplace_back("Return");
    return run_tool(keys, desktop_.name()) == 0;
}

}  // namespace dialmeter::linux_test
