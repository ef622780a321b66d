// What the Linux tests drive: processes, a real X desktop (Xvfb, openbox, picom), a PPP-type
// network interface in a network namespace of the test's own, and the X properties and pixels
// they look at.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

namespace dialmeter::linux_test {

using namespace std::chrono_literals;

using test_process::Child;
using test_process::wait_until;
using test_users::is_root;

// Why a PPP interface in a namespace of the test's own cannot be made here, or nullopt.
std::optional<std::string> ppp_unavailable();

using test_files::read_file;
using test_files::TempFolder;
using test_files::write_file;

// Runs a tool to its end (bounded by `timeout`) and gives its exit status, -1 on timeout.
int run_tool(const std::vector<std::string>& argv, const std::string& display,
             std::chrono::milliseconds timeout = 30s);

// The window managers the tests run, as Debian ships them.
enum class WindowManager { Openbox, Fluxbox, Icewm, Xfwm4 };
const char* name_of(WindowManager manager);

// An X server of the test's own (Xvfb -screen 0 800x600x24 -dpi 96 -br), with a window manager
// (openbox unless told) and a compositing manager when asked: xfwm4's own, else picom
// --backend xrender. `display()` is the test's own connection to it.
class TestDesktop {
  public:
    struct Options {
        bool window_manager = true;
        bool compositor = true;
        WindowManager manager = WindowManager::Openbox;
        // A panel at the top of the screen (tint2), shown before the test goes on.
        bool panel = false;
    };
    TestDesktop() : TestDesktop(Options{}) {}
    explicit TestDesktop(const Options& options);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    bool ok() const { return display_ != nullptr; }
    // What did not come up when !ok().
    const std::string& failure() const { return failure_; }
    // ":N"
    const std::string& name() const { return name_; }
    Display* display() const { return display_; }
    // Ends the X server (the test's connection is closed first).
    void kill_server();

  private:
    // Gives up: the test's connection closed, the reason kept.
    void fail_with(const std::string& why);

    std::string name_;
    std::string failure_;
    Display* display_ = nullptr;
    std::optional<TempFolder> home_;
    std::optional<Child> server_;
    std::optional<Child> session_bus_;
    std::optional<Child> window_manager_;
    std::optional<Child> compositor_;
    std::optional<Child> panel_;
};

// A network namespace of the test's own holding a tun device made a PPP link (TUNSETLINK
// ARPHRD_PPP) under the name it is given; the device lives as long as its file descriptor.
// Root only.
class PppNamespace {
  public:
    PppNamespace();
    ~PppNamespace();
    PppNamespace(const PppNamespace&) = delete;
    PppNamespace& operator=(const PppNamespace&) = delete;

    int fd() const { return netns_fd_; }
    // A tun device named `name`, made a PPP link unless `ppp` is false; returns its index.
    int add(const std::string& name, bool ppp = true);
    void set_up(const std::string& name, bool up);
    void remove(const std::string& name);
    // Runs `action` with the calling thread inside the namespace.
    void inside(const std::function<void()>& action);

  private:
    int netns_fd_ = -1;
    int original_fd_ = -1;
    int control_ = -1;  // a socket in the namespace, for SIOCSIFFLAGS
    std::vector<std::pair<std::string, int>> devices_;
};

// X11 helpers over the test's connection.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};
Atom atom(Display* display, const char* name);
// Top-level client windows (children of the root or of a window manager's frame) with this
// WM_CLASS instance name, optionally of one process (_NET_WM_PID).
std::vector<Window> find_windows(Display* display, const std::string& instance, pid_t pid = 0);
// A client window whose _NET_WM_NAME is `title` (UTF-8).
std::optional<Window> find_titled(Display* display, const std::string& title);
bool is_mapped(Display* display, Window window);
// The window's position on the root and its size.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Geometry geometry(Display* display, Window window);
std::vector<std::string> net_wm_state(Display* display, Window window);
std::optional<unsigned long> cardinal(Display* display, Window window, const char* property);
// One pixel of the screen as it is shown (the compositor's output included).
Rgb screen_pixel(Display* display, int x, int y);
// A mapped ordinary window filling the screen in one colour, focused: a known background.
Window make_backdrop(Display* display, Rgb colour);
// The window manager's close, as it sends it: WM_PROTOCOLS / WM_DELETE_WINDOW.
void send_close(Display* display, Window window);

// The backdrop the meter tests show it over, and the label's face (FLTK's button face, which the
// Wayland meter draws too).
inline constexpr Rgb kBlue = {0, 0, 255};
inline constexpr Rgb kButtonFace = {192, 192, 192};
// `top` drawn at alpha/255 over `below`, as a compositor blends it; and two colours alike but
// for the compositor's rounding.
Rgb blend(Rgb top, Rgb below, int alpha);
bool near(Rgb a, Rgb b);

// A screenshot: rows of RGB pixels from the top-left corner.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // {-1, -1, -1} outside the image.
    Rgb at(int x, int y) const;
};
// A binary PPM (P6, 255 at most) as an image; an empty one when it is not such a file.
Image read_ppm(const std::string& bytes);

// Weston headless (pixman, 800 x 600, a blue background) with XWayland, its X display opened
// by the test; the compositor runs as the test's user with a runtime folder of its own.
class WestonDesktop {
  public:
    WestonDesktop();
    ~WestonDesktop();
    WestonDesktop(const WestonDesktop&) = delete;
    WestonDesktop& operator=(const WestonDesktop&) = delete;

    bool ok() const { return display_ != nullptr; }
    const std::string& failure() const { return failure_; }
    // XWayland's display, ":N".
    const std::string& name() const { return name_; }
    Display* display() const { return display_; }
    // The compositor's output as shown (weston-screenshooter), kept as a PNG at `keep` if given.
    Image screenshot(const std::string& keep = "");

  private:
    TempFolder runtime_;
    std::string name_;
    std::string failure_;
    Display* display_ = nullptr;
    std::optional<Child> weston_;
};

// The window with the keyboard focus.
Window focused(Display* display);
// A mapped ordinary window asking to be fullscreen (_NET_WM_STATE_FULLSCREEN), in one colour,
// focused once the window manager has made it fill the screen.
Window make_fullscreen(Display* display, Rgb colour);
// Switches to desktop `index` (from 0) the way a pager asks for it, with at least two desktops;
// true once the window manager says it is there.
bool switch_desktop(Display* display, int index);
// The whole screen as shown, kept as a PNG in `path` (ImageMagick's import).
bool save_screenshot(const std::string& display, const std::string& path);

// Data.ini with logging on, the two intervals, the same rate for all 168 hours and, when given,
// a stored total.
std::string meter_settings(int inet, int redraw, int rate, const char* summa = nullptr);

}  // namespace dialmeter::linux_test
