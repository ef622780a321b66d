#include "tests/linux/linux_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace dialmeter::linux_test {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string environment_path() {
    const char* path = std::getenv("PATH");
    return std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
}

}  // namespace

std::optional<std::string> ppp_unavailable() {
    if (!is_root()) {
        return "needs root: makes a network namespace with a PPP interface";
    }
    if (access("/dev/net/tun", R_OK | W_OK) != 0) {
        return "needs /dev/net/tun to make a PPP interface";
    }
    return std::nullopt;
}

int run_tool(const std::vector<std::string>& argv, const std::string& display,
             std::chrono::milliseconds timeout) {
    Child tool({.argv = argv, .env = {"DISPLAY=" + display, environment_path()}});
    std::optional<int> status = tool.wait_exit(timeout);
    return status ? *status : -1;
}

// ---------------------------------------------------------------------------------------------

namespace {

int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

std::optional<std::vector<unsigned long>> property32(Display* display, Window window, Atom property,
                                                     Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned long>> items;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        actual == type && format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        items.emplace(longs, longs + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

std::string utf8_property(Display* display, Window window, const char* property) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, atom(display, property), 0, 1024, False,
                           atom(display, "UTF8_STRING"), &actual, &format, &count, &after,
                           &data) == Success &&
        format == 8 && data != nullptr) {
        text.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

// Every window under the root: client windows sit below frames one or more levels deep (icewm
// nests them deeper than openbox).
void add_subtree(Display* display, Window window, int depth, std::vector<Window>& all) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root_return, &parent, &children, &count) == 0) {
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        all.push_back(children[i]);
        if (depth < 4) {
            add_subtree(display, children[i], depth + 1, all);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
}

std::vector<Window> candidate_windows(Display* display) {
    std::vector<Window> all;
    add_subtree(display, DefaultRootWindow(display), 1, all);
    return all;
}

// Windows found a moment ago may be gone already.
class QuietErrors {
  public:
    explicit QuietErrors(Display* display) : display_(display) {
        XSync(display_, False);
        previous_ = XSetErrorHandler(&ignore_errors);
    }
    ~QuietErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

  private:
    Display* display_;
    XErrorHandler previous_;
};

}  // namespace

const char* name_of(WindowManager manager) {
    switch (manager) {
        case WindowManager::Openbox:
            return "openbox";
        case WindowManager::Fluxbox:
            return "fluxbox";
        case WindowManager::Icewm:
            return "icewm";
        case WindowManager::Xfwm4:
            return "xfwm4";
    }
    return "";
}

namespace {

std::vector<std::string> manager_command(WindowManager manager, bool compositor) {
    switch (manager) {
        case WindowManager::Openbox:
            return {"openbox", "--sm-disable"};
        case WindowManager::Fluxbox:
            return {"fluxbox"};
        case WindowManager::Icewm:
            return {"icewm"};
        case WindowManager::Xfwm4:
            return {"xfwm4", "--sm-client-disable",
                    compositor ? "--compositor=on" : "--compositor=off"};
    }
    return {};
}

}  // namespace

TestDesktop::TestDesktop(const Options& options) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    // Xvfb writes the display number it found free to this descriptor.
    fcntl(pipe_fds[1], F_SETFD, 0);
    server_.emplace(
        Child::Options{.argv = {"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                                "800x600x24", "-dpi", "96", "-br", "-nolisten", "tcp"},
                       .env = {environment_path()}});
    close(pipe_fds[1]);
    std::string number;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (poll(&ready, 1, 100) > 0) {
            char buffer[16];
            ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            number.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(pipe_fds[0]);
    if (number.find('\n') == std::string::npos) {
        return;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        return;
    }
    // Windows the tests look at may go away under them; no error of theirs ends the test.
    XSetErrorHandler(&ignore_errors);
    // A home of its own: fluxbox and icewm write their settings there.
    home_.emplace();
    std::vector<std::string> env = {"DISPLAY=" + name_, environment_path(), "HOME=" + home_->path(),
                                    "XDG_CONFIG_HOME=" + home_->path(), "NO_AT_BRIDGE=1"};
    if (options.window_manager && options.manager == WindowManager::Xfwm4) {
        // xfwm4 takes its settings from xfconfd, over a session bus: one of the desktop's own,
        // ended with it (and xfconfd with the bus).
        const std::string address = "unix:path=" + home_->file("bus");
        session_bus_.emplace(
            Child::Options{.argv = {"dbus-daemon", "--session", "--nofork", "--address=" + address},
                           .env = env,
                           .output = home_->file("bus.log")});
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        if (!wait_until([&] { return std::filesystem::exists(home_->file("bus")); })) {
            fail_with("no session bus: " + read_file(home_->file("bus.log")));
            return;
        }
    }
    if (options.window_manager) {
        window_manager_.emplace(
            Child::Options{.argv = manager_command(options.manager, options.compositor),
                           .env = env,
                           .cwd = home_->path(),
                           .output = home_->file("window-manager.log")});
        bool up = wait_until([&] {
            QuietErrors quiet(display_);
            Atom check = atom(display_, "_NET_SUPPORTING_WM_CHECK");
            auto child = property32(display_, DefaultRootWindow(display_), check, XA_WINDOW);
            if (!child || child->size() != 1) {
                return false;
            }
            auto self = property32(display_, (*child)[0], check, XA_WINDOW);
            return self && self->size() == 1 && (*self)[0] == (*child)[0];
        });
        // openbox names itself before it takes windows on: a map asked for in between is lost.
        // It is ready once it maps a probe window.
        Window probe =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
        for (int attempt = 0; up && attempt < 20; ++attempt) {
            XMapWindow(display_, probe);
            XSync(display_, False);
            if (wait_until([&] { return is_mapped(display_, probe); }, 500ms)) {
                break;
            }
            XUnmapWindow(display_, probe);
            up = attempt < 19;
        }
        XDestroyWindow(display_, probe);
        XSync(display_, False);
        if (!up) {
            fail_with(std::string(name_of(options.manager)) +
                      " did not come up: " + read_file(home_->file("window-manager.log")));
            return;
        }
    }
    if (options.compositor) {
        if (!(options.window_manager && options.manager == WindowManager::Xfwm4)) {
            compositor_.emplace(Child::Options{
                .argv = {"picom", "--backend", "xrender", "--config", "/dev/null"}, .env = env});
        }
        Atom selection =
            atom(display_, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(display_))).c_str());
        if (!wait_until([&] { return XGetSelectionOwner(display_, selection) != None; })) {
            fail_with("no compositing manager came up");
            return;
        }
    }
    if (options.panel) {
        home_->write("tint2rc",
                     "panel_position = top left horizontal\npanel_size = 100% 30\n"
                     "panel_items = T\nbackground_color = #00ff00 100\n"
                     "panel_background_id = 0\nwm_menu = 0\npanel_layer = top\n");
        panel_.emplace(Child::Options{.argv = {"tint2", "-c", home_->file("tint2rc")},
                                      .env = env,
                                      .output = home_->file("panel.log")});
        if (!wait_until([&] { return !find_windows(display_, "tint2").empty(); })) {
            fail_with("tint2 did not come up: " + read_file(home_->file("panel.log")));
        }
    }
}

void TestDesktop::fail_with(const std::string& why) {
    failure_ = why;
    XCloseDisplay(display_);
    display_ = nullptr;
}

TestDesktop::~TestDesktop() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    for (auto* child : {&panel_, &compositor_, &window_manager_, &session_bus_, &server_}) {
        if (*child) {
            (*child)->signal(SIGTERM);
            (*child)->wait_exit(5s);
        }
    }
}

void TestDesktop::kill_server() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    server_->signal(SIGTERM);
    server_->wait_exit(5s);
}

// ---------------------------------------------------------------------------------------------

PppNamespace::PppNamespace() {
    original_fd_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_fd_ < 0 || unshare(CLONE_NEWNET) != 0) {
        fail("unshare(CLONE_NEWNET)");
    }
    netns_fd_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    control_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (setns(original_fd_, CLONE_NEWNET) != 0 || netns_fd_ < 0 || control_ < 0) {
        fail("setns");
    }
}

PppNamespace::~PppNamespace() {
    for (auto& device : devices_) {
        close(device.second);
    }
    close(control_);
    close(netns_fd_);
    close(original_fd_);
}

void PppNamespace::inside(const std::function<void()>& action) {
    if (setns(netns_fd_, CLONE_NEWNET) != 0) {
        fail("setns");
    }
    action();
    if (setns(original_fd_, CLONE_NEWNET) != 0) {
        fail("setns");
    }
}

int PppNamespace::add(const std::string& name, bool ppp) {
    int fd = -1;
    inside([&] {
        fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ifreq request{};
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        if (fd < 0 || ioctl(fd, TUNSETIFF, &request) != 0 ||
            (ppp && ioctl(fd, TUNSETLINK, static_cast<unsigned long>(ARPHRD_PPP)) != 0)) {
            fail("tun " + name);
        }
    });
    devices_.emplace_back(name, fd);
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(control_, SIOCGIFINDEX, &request) != 0) {
        fail("SIOCGIFINDEX");
    }
    return request.ifr_ifindex;
}

void PppNamespace::set_up(const std::string& name, bool up) {
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(control_, SIOCGIFFLAGS, &request) != 0) {
        fail("SIOCGIFFLAGS");
    }
    if (up) {
        request.ifr_flags |= IFF_UP;
    } else {
        request.ifr_flags &= ~IFF_UP;
    }
    if (ioctl(control_, SIOCSIFFLAGS, &request) != 0) {
        fail("SIOCSIFFLAGS");
    }
}

void PppNamespace::remove(const std::string& name) {
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if (it->first == name) {
            close(it->second);
            devices_.erase(it);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::vector<Window> find_windows(Display* display, const std::string& instance, pid_t pid) {
    QuietErrors quiet(display);
    std::vector<Window> found;
    for (Window window : candidate_windows(display)) {
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) == 0) {
            continue;
        }
        bool match = hint.res_name != nullptr && instance == hint.res_name;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (match && pid != 0) {
            auto owner = cardinal(display, window, "_NET_WM_PID");
            match = owner && *owner == static_cast<unsigned long>(pid);
        }
        if (match) {
            found.push_back(window);
        }
    }
    return found;
}

std::optional<Window> find_titled(Display* display, const std::string& title) {
    QuietErrors quiet(display);
    for (Window window : candidate_windows(display)) {
        if (utf8_property(display, window, "_NET_WM_NAME") == title) {
            return window;
        }
    }
    return std::nullopt;
}

bool is_mapped(Display* display, Window window) {
    QuietErrors quiet(display);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

Geometry geometry(Display* display, Window window) {
    QuietErrors quiet(display);
    Geometry g;
    XWindowAttributes attributes{};
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        g.width = attributes.width;
        g.height = attributes.height;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y,
                              &child);
    }
    return g;
}

std::vector<std::string> net_wm_state(Display* display, Window window) {
    QuietErrors quiet(display);
    std::vector<std::string> names;
    if (auto atoms = property32(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM)) {
        for (unsigned long a : *atoms) {
            char* name = XGetAtomName(display, a);
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* property) {
    auto items = property32(display, window, atom(display, property), XA_CARDINAL);
    if (!items || items->size() != 1) {
        return std::nullopt;
    }
    return (*items)[0] & 0xFFFFFFFFUL;
}

Rgb screen_pixel(Display* display, int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    Rgb rgb;
    if (image != nullptr) {
        unsigned long pixel = XGetPixel(image, 0, 0);
        rgb = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF)};
        XDestroyImage(image);
    }
    return rgb;
}

Window make_backdrop(Display* display, Rgb colour) {
    unsigned long pixel = (static_cast<unsigned long>(colour.r) << 16) |
                          (static_cast<unsigned long>(colour.g) << 8) |
                          static_cast<unsigned long>(colour.b);
    Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 0, 0, DisplayWidth(display, 0),
                                        DisplayHeight(display, 0), 0, 0, pixel);
    char name[] = "backdrop";
    XClassHint hint{name, name};
    XSetClassHint(display, window, &hint);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    XSetWMNormalHints(display, window, &size);
    XMapWindow(display, window);
    XSync(display, False);
    wait_until([&] { return is_mapped(display, window); });
    // Focused the way a pager asks for it.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
    wait_until([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == window;
    });
    return window;
}

Window focused(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

namespace {

void send_to_root(Display* display, Window window, const char* message, std::vector<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, message);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) {
        event.xclient.data.l[i] = data[i];
    }
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

std::optional<unsigned long> root_cardinal(Display* display, const char* property) {
    return cardinal(display, DefaultRootWindow(display), property);
}

}  // namespace

Window make_fullscreen(Display* display, Rgb colour) {
    unsigned long pixel = (static_cast<unsigned long>(colour.r) << 16) |
                          (static_cast<unsigned long>(colour.g) << 8) |
                          static_cast<unsigned long>(colour.b);
    Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 100, 100, 300, 200, 0, 0, pixel);
    char name[] = "fullscreen";
    XClassHint hint{name, name};
    XSetClassHint(display, window, &hint);
    Atom state = atom(display, "_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&state), 1);
    XMapWindow(display, window);
    XSync(display, False);
    wait_until([&] { return is_mapped(display, window); });
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    wait_until([&] {
        Geometry g = geometry(display, window);
        if (g.width != width || g.height != height) {
            // Asked again once mapped, for a window manager that reads no state before.
            send_to_root(display, window, "_NET_WM_STATE", {1, static_cast<long>(state), 0, 1});
            return false;
        }
        return true;
    });
    wait_until([&] {
        if (focused(display) == window) {
            return true;
        }
        send_to_root(display, window, "_NET_ACTIVE_WINDOW", {2, CurrentTime});
        return false;
    });
    return window;
}

bool switch_desktop(Display* display, int index) {
    if (root_cardinal(display, "_NET_NUMBER_OF_DESKTOPS").value_or(0) <
        static_cast<unsigned long>(index + 1)) {
        send_to_root(display, DefaultRootWindow(display), "_NET_NUMBER_OF_DESKTOPS", {index + 1});
        wait_until([&] {
            return root_cardinal(display, "_NET_NUMBER_OF_DESKTOPS").value_or(0) >=
                   static_cast<unsigned long>(index + 1);
        });
    }
    send_to_root(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", {index, CurrentTime});
    return wait_until([&] {
        return root_cardinal(display, "_NET_CURRENT_DESKTOP") == static_cast<unsigned long>(index);
    });
}

bool save_screenshot(const std::string& display, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return run_tool({"import", "-window", "root", path}, display) == 0;
}

void send_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

Rgb Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return {-1, -1, -1};
    }
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Image read_ppm(const std::string& bytes) {
    Image image;
    // P6, width, height, 255, one whitespace, then the pixels.
    int maximum = 0;
    int used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maximum, &used) !=
            3 ||
        maximum != 255) {
        return {};
    }
    std::size_t start = static_cast<std::size_t>(used) + 1;
    std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
    if (bytes.size() < start + size) {
        return {};
    }
    image.rgb.assign(bytes.begin() + static_cast<long>(start),
                     bytes.begin() + static_cast<long>(start + size));
    return image;
}

WestonDesktop::WestonDesktop() {
    chmod(runtime_.path().c_str(), 0700);
    runtime_.write("weston.ini",
                   "[core]\nxwayland=true\n[shell]\nbackground-color=0xff0000ff\n"
                   "panel-position=none\n"
                   // No zoom or fade: each screenshot shows where things are.
                   "animation=none\nclose-animation=none\nstartup-animation=none\n"
                   "focus-animation=none\n");
    const std::string log = runtime_.file("weston.log");
    // --debug: the screenshooter answers any client.
    weston_.emplace(Child::Options{
        .argv = {"weston", "--backend=headless-backend.so", "--use-pixman", "--width=800",
                 "--height=600", "--config=" + runtime_.file("weston.ini"), "--socket=wayland-test",
                 "--xwayland", "--debug"},
        .env = {environment_path(), "XDG_RUNTIME_DIR=" + runtime_.path(), "NO_AT_BRIDGE=1"},
        .cwd = runtime_.path(),
        .output = log});
    // XWayland starts with its first client: the display is named in the log first.
    const std::string said = "xserver listening on display ";
    wait_until([&] { return read_file(log).find(said) != std::string::npos; });
    std::string text = read_file(log);
    std::size_t at = text.find(said);
    if (at == std::string::npos) {
        failure_ = "weston named no X display: " + text;
        return;
    }
    name_ = text.substr(at + said.size(), text.find('\n', at) - at - said.size());
    wait_until([&] {
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    });
    if (display_ == nullptr) {
        failure_ = "XWayland on " + name_ + " did not answer: " + read_file(log);
        return;
    }
    XSetErrorHandler(&ignore_errors);
    // Its X window manager is up once it owns the compositing manager's selection.
    if (!wait_until([&] {
            return XGetSelectionOwner(display_, atom(display_, "_NET_WM_CM_S0")) != None;
        })) {
        failure_ = "weston's X window manager did not come up";
        XCloseDisplay(display_);
        display_ = nullptr;
        return;
    }
    if (!wait_until([&] { return screenshot().width == 800; })) {
        failure_ = "no screenshot of weston: " + read_file(log);
        XCloseDisplay(display_);
        display_ = nullptr;
    }
}

WestonDesktop::~WestonDesktop() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
    if (weston_) {
        weston_->signal(SIGTERM);
        weston_->wait_exit(5s);
    }
}

Image WestonDesktop::screenshot(const std::string& keep) {
    TempFolder out;
    Child shooter({.argv = {"weston-screenshooter"},
                   .env = {environment_path(), "XDG_RUNTIME_DIR=" + runtime_.path(),
                           "WAYLAND_DISPLAY=wayland-test"},
                   .cwd = out.path()});
    if (shooter.wait_exit() != 0) {
        return {};
    }
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        if (entry.path().extension() == ".png") {
            if (!keep.empty()) {
                std::filesystem::create_directories(std::filesystem::path(keep).parent_path());
                std::filesystem::copy_file(entry.path(), keep,
                                           std::filesystem::copy_options::overwrite_existing);
            }
            if (run_tool({"convert", entry.path().string(), out.file("shot.ppm")}, "") != 0) {
                return {};
            }
            return read_ppm(read_file(out.file("shot.ppm")));
        }
    }
    return {};
}

Rgb blend(Rgb top, Rgb below, int alpha) {
    auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha)) / 255; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b)};
}

bool near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

std::string meter_settings(int inet, int redraw, int rate, const char* summa) {
    std::string text = "[General]\r\nIntervalInet=" + std::to_string(inet) +
                       "\r\nIntervalReDraw=" + std::to_string(redraw) + "\r\nLogFile=1\r\n";
    if (summa != nullptr) {
        text += std::string("Summa=") + summa + "\r\n";
    }
    text += "[Stoimost]\r\n";
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            text += day + std::to_string(hour) + "=" + std::to_string(rate) + "\r\n";
        }
    }
    return text;
}

}  // namespace dialmeter::linux_test
