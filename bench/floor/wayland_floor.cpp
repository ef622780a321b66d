// The least a Wayland meter can cost, beside which bench/wayland/measure.sh runs the meter: on
// wayland-client alone, one layer-shell overlay anchored top-left (89 x 34, no keyboard), two
// shared-memory buffers used in turn, the figure drawn with cairo only when its text changes;
// its two timers on CLOCK_MONOTONIC in one poll loop: 1000 ms for one rtnetlink dump of the
// links on a socket kept for the whole run, REDRAW ms for the figure, which grows by RATE
// hundredths an hour as the meter's does. Ends on SIGTERM.
//   wayland_floor REDRAW RATE
#include <cairo.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/floor/floor_parts.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace {

constexpr int kWidth = 89;
constexpr int kHeight = 34;

wl_compositor* g_compositor = nullptr;
wl_shm* g_shm = nullptr;
zwlr_layer_shell_v1* g_layer_shell = nullptr;

// One of two images shared with the compositor. From the commit that hands it over until the
// release event, busy is set and its pixels must not be written, since the compositor may still
// read them.
struct Buffer {
    wl_buffer* buffer = nullptr;
    unsigned char* pixels = nullptr;
    bool busy = false;
};
Buffer g_buffers[2];
wl_surface* g_surface = nullptr;
// Set by the first configure event; draw does nothing before it, because layer-shell treats a
// buffer attached earlier as a protocol error.
bool g_configured = false;
std::string g_text;

// One memory file holds both images back to back: a row is 89 * 4 = 356 bytes and an image 356 *
// 34 = 12104, so the second begins at byte 12104 and the file is 24208 long.
void make_buffers() {
    const int stride = kWidth * 4;
    const std::size_t one = static_cast<std::size_t>(stride) * kHeight;
    const int fd = memfd_create("floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(2 * one)) != 0) {
        std::exit(1);
    }
    auto* memory = static_cast<unsigned char*>(
        mmap(nullptr, 2 * one, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    wl_shm_pool* pool = wl_shm_create_pool(g_shm, fd, static_cast<std::int32_t>(2 * one));
    static const wl_buffer_listener release = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    for (int i = 0; i < 2; ++i) {
        g_buffers[i].buffer =
            wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * one), kWidth, kHeight,
                                      stride, WL_SHM_FORMAT_ARGB8888);
        g_buffers[i].pixels = memory + i * one;
        wl_buffer_add_listener(g_buffers[i].buffer, &release, &g_buffers[i]);
    }
    // The buffers keep the pool's memory alive on the compositor's side and the mapping keeps it
    // here, so neither the pool nor the descriptor is needed any more.
    wl_shm_pool_destroy(pool);
    close(fd);
}

// The label's face at 200/255 and the figure in black, premultiplied, into a free buffer.
void draw() {
    Buffer* free = !g_buffers[0].busy   ? &g_buffers[0]
                   : !g_buffers[1].busy ? &g_buffers[1]
                                        : nullptr;
    if (!g_configured || free == nullptr) {
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        free->pixels, CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    // A reused buffer still holds its last figure: SOURCE replaces those pixels, alpha included,
    // where OVER would blend the translucent face into them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 192 / 255.0, 192 / 255.0, 192 / 255.0, 200 / 255.0);
    cairo_paint(cr);
    if (!g_text.empty()) {
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0, 0, 0, 200 / 255.0);
        cairo_select_font_face(cr, "Ravie", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 21);
        cairo_move_to(cr, 0, 23);
        cairo_show_text(cr, g_text.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    wl_surface_attach(g_surface, free->buffer, 0, 0);
    wl_surface_damage(g_surface, 0, 0, kWidth, kHeight);
    wl_surface_commit(g_surface);
    free->busy = true;
}

void global(void*, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        g_compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        g_shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        // Binding above the version the compositor offers is a protocol error, so an offer of 2
        // binds 2 and one of 4 binds 3.
        g_layer_shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
            registry, name, &zwlr_layer_shell_v1_interface, version < 3 ? version : 3));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland_floor REDRAW_MS RATE\n");
        return 2;
    }
    const int redraw_ms = std::atoi(argv[1]);
    const double rate = std::atof(argv[2]);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked, the two signals no longer kill the process but wait on the signalfd, where the poll
    // loop sees them and returns 0.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_floor: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {global,
                                                  [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &listener, nullptr);
    // Returns once the compositor has answered, by which time global has run for each interface it
    // announced; the checks below rely on that.
    wl_display_roundtrip(display);
    if (g_compositor == nullptr || g_shm == nullptr || g_layer_shell == nullptr) {
        std::fprintf(stderr, "wayland_floor: no layer-shell\n");
        return 1;
    }
    const int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    dump_links(netlink);
    make_buffers();
    g_surface = wl_compositor_create_surface(g_compositor);
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        g_layer_shell, g_surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "floor");
    static const zwlr_layer_surface_v1_listener layer_listener = {
        [](void*, zwlr_layer_surface_v1* surface, std::uint32_t serial, std::uint32_t,
           std::uint32_t) {
            zwlr_layer_surface_v1_ack_configure(surface, serial);
            g_configured = true;
            draw();
        },
        [](void*, zwlr_layer_surface_v1*) { std::exit(0); },
    };
    zwlr_layer_surface_v1_add_listener(layer, &layer_listener, nullptr);
    zwlr_layer_surface_v1_set_size(layer, kWidth, kHeight);
    zwlr_layer_surface_v1_set_anchor(
        layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // This commit carries no buffer: it sends the size and anchor and asks for the configure
    // event, whose listener draws the first frame, a bare face as g_text is still empty.
    wl_surface_commit(g_surface);

    pollfd fds[4] = {{wl_display_get_fd(display), POLLIN, 0},
                     {arm(1000), POLLIN, 0},
                     {arm(redraw_ms), POLLIN, 0},
                     {signalfd(-1, &signals, SFD_CLOEXEC), POLLIN, 0}};
    double total = 0;  // hundredths
    for (;;) {
        // Events already queued have to be dispatched first, as prepare_read fails while any
        // remain; once it succeeds it has to be matched by one read_events or cancel_read, on a
        // failed poll as well.
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        // Requests made while dispatching or drawing sit in a local buffer, and without the flush
        // the compositor might not see them during the sleep in poll.
        wl_display_flush(display);
        if (poll(fds, 4, -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            wl_display_read_events(display);
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0 || fds[3].revents != 0) {
            return 0;
        }
        std::uint64_t expirations = 0;
        // Reading clears the timer; left unread, it would keep poll returning at once.
        if (fds[1].revents != 0 && read(fds[1].fd, &expirations, sizeof expirations) > 0) {
            dump_links(netlink);
        }
        if (fds[2].revents != 0 && read(fds[2].fd, &expirations, sizeof expirations) > 0) {
            // The rate is per hour and an hour has 3600000 ms: 3000 at 500 ms adds about 0.4167
            // hundredths a tick. The text becomes 0.00 on the first tick and 0.01 on the second,
            // and the third leaves it at 0.01 and draws nothing.
            total += rate * redraw_ms / 3600000.0;
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", total / 100);
            if (g_text != text) {
                g_text = text;
                draw();
            }
        }
    }
}
