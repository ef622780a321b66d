// wayland-backdrop [--fullscreen] [--keys FILE]: an ordinary window filling its tile in blue,
// app id "backdrop": the window the user works in, which must keep the keyboard focus while the
// meter shows. An xdg-shell toplevel on wayland-client, its picture one shared-memory buffer
// painted at each configure. --fullscreen asks to be fullscreen; --keys appends the evdev code
// of each key it is given to FILE, one a line, and makes FILE (empty) once it has the keyboard.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-shell-client.h"

namespace {

// The listeners are registered with null user data, so what they share is kept here. The interface
// pointers stay null until the registry announces them, and main checks the ones it needs after
// its first roundtrip.
wl_compositor* g_compositor = nullptr;
wl_shm* g_shm = nullptr;
xdg_wm_base* g_wm_base = nullptr;
wl_seat* g_seat = nullptr;
// Null without --keys; then no keyboard is asked for and record is never reached.
const char* g_keys = nullptr;
wl_surface* g_surface = nullptr;
// The size used until a configure brings one that is not zero.
int g_width = 800;
int g_height = 600;

// Called once for each global the compositor announces. Everything is bound at version 1, so
// events added in later versions are not sent and the listeners below may leave them out. Only the
// first seat is kept.
void global(void*, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        g_compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        g_shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && g_seat == nullptr) {
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        g_wm_base =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}

// Does nothing, but the listener needs it: libwayland aborts when an event arrives for a null
// handler.
void global_remove(void*, wl_registry*, std::uint32_t) {}

// A new blue buffer of the window's size, attached and committed.
void paint() {
    // Four bytes a pixel with no padding: 800 x 600 gives a stride of 3200 and 1920000 bytes in
    // all.
    const int stride = g_width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * g_height;
    const int fd = memfd_create("backdrop", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        return;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return;
    }
    auto* pixels = static_cast<std::uint32_t*>(data);
    for (std::size_t i = 0; i < size / 4; ++i) {
        // Blue is the lowest byte; XRGB8888 ignores the highest one.
        pixels[i] = 0xFF0000FF;
    }
    // The pixels stay in the memory file after unmapping, and the compositor reaches them through
    // the descriptor.
    munmap(data, size);
    wl_shm_pool* pool = wl_shm_create_pool(g_shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, g_width, g_height, stride, WL_SHM_FORMAT_XRGB8888);
    // The pool and the descriptor can go at once: the buffer keeps the pool's memory alive, and
    // libwayland duplicates the descriptor when it queues the request.
    wl_shm_pool_destroy(pool);
    close(fd);
    // The compositor may read the buffer until it sends release, so it is destroyed there and not
    // after the commit. The listener is static because libwayland keeps the pointer to it.
    static const wl_buffer_listener release = {[](void*, wl_buffer* b) { wl_buffer_destroy(b); }};
    wl_buffer_add_listener(buffer, &release, nullptr);
    // Attach and damage are pending state; they take effect together at the commit.
    wl_surface_attach(g_surface, buffer, 0, 0);
    wl_surface_damage(g_surface, 0, 0, g_width, g_height);
    wl_surface_commit(g_surface);
}

// Opens, appends and closes for each call, so a reader polling the file sees a key as soon as it
// is recorded. An empty line creates the file and adds nothing to it.
void record(const std::string& line) {
    const int fd = open(g_keys, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!write(fd, line.data(), line.size());
        close(fd);
    }
}

// The handlers stand in the protocol's order: keymap, enter, leave, key, modifiers, repeat info.
// The keymap's descriptor belongs to the receiver, so it is closed although the map is not used.
const wl_keyboard_listener g_keyboard = {
    [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) { record(""); },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
        // Releases are skipped, so one keystroke makes one line: pressing x writes "45".
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            record(std::to_string(key) + "\n");
        }
    },
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
       std::uint32_t) {},
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

}  // namespace

// Connects, binds the globals, builds the window and then leaves the work to the listeners. They
// are all in place before the first commit, which sets the configure events going.
int main(int argc, char** argv) {
    bool fullscreen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullscreen = true;
        } else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            // Takes FILE and steps over it; --keys as the last argument has none and falls through
            // to the usage text.
            g_keys = argv[++i];
        } else {
            std::fprintf(stderr, "usage: wayland-backdrop [--fullscreen] [--keys FILE]\n");
            return 2;
        }
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland-backdrop: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {global, global_remove};
    wl_registry_add_listener(registry, &listener, nullptr);
    // Waits until the compositor has answered, by which time the globals have been announced and
    // bound.
    wl_display_roundtrip(display);
    if (g_compositor == nullptr || g_shm == nullptr || g_wm_base == nullptr) {
        std::fprintf(stderr, "wayland-backdrop: the compositor offers no xdg-shell\n");
        return 1;
    }
    // A client that leaves pings unanswered may be treated as hung.
    static const xdg_wm_base_listener ping = {
        [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};
    xdg_wm_base_add_listener(g_wm_base, &ping, nullptr);
    g_surface = wl_compositor_create_surface(g_compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(g_wm_base, g_surface);
    // The toplevel's configure comes before this one, so g_width and g_height already hold the new
    // size when paint runs. The acknowledgement must precede the commit that paint makes for it.
    static const xdg_surface_listener configure = {[](void*, xdg_surface* s, std::uint32_t serial) {
        xdg_surface_ack_configure(s, serial);
        paint();
    }};
    xdg_surface_add_listener(surface, &configure, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    static const xdg_toplevel_listener sized = {
        [](void*, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
            // Zero means the client may choose, so the last size stays.
            if (width > 0 && height > 0) {
                g_width = width;
                g_height = height;
            }
        },
        [](void*, xdg_toplevel*) { _exit(0); },
        nullptr,  // configure_bounds, wm_capabilities: not sent at version 1
        nullptr,
    };
    xdg_toplevel_add_listener(toplevel, &sized, nullptr);
    xdg_toplevel_set_app_id(toplevel, "backdrop");
    xdg_toplevel_set_title(toplevel, "backdrop");
    if (fullscreen) {
        // A null output leaves the choice of screen to the compositor.
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    }
    if (g_keys != nullptr && g_seat != nullptr) {
        static const wl_seat_listener seat = {
            [](void*, wl_seat* s, std::uint32_t caps) {
                // Capabilities can be announced more than once; the static pointer keeps a second
                // announcement from creating a second keyboard, which would record each key twice.
                static wl_keyboard* keyboard = nullptr;
                if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && keyboard == nullptr) {
                    keyboard = wl_seat_get_keyboard(s);
                    wl_keyboard_add_listener(keyboard, &g_keyboard, nullptr);
                }
            },
            [](void*, wl_seat*, const char*) {},
        };
        wl_seat_add_listener(g_seat, &seat, nullptr);
    }
    // This commit carries no buffer: xdg-shell wants an empty first commit, answers it with a
    // configure, and only then may a picture be attached.
    wl_surface_commit(g_surface);
    // Each call sends waiting requests, blocks for events and runs the listeners; -1 means the
    // connection has failed.
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
