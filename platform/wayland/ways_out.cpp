#include "ways_out.h"

#include <glib-unix.h>
#include <poll.h>
#include <wayland-client-core.h>

#include <cerrno>

namespace dialmeter::wayland {

namespace {

// GLib asks the sources of a main context in priority order, and once one of higher priority is
// ready it asks no source below it, in prepare as in check. This one, at G_PRIORITY_HIGH, is
// ready as soon as the socket is hung up, so GDK's source (G_PRIORITY_DEFAULT), which would
// flush into the dead socket or read from it and then call _exit, is not asked in that pass;
// the loop then stops iterating. Requests queued by the last pass (a redraw's commit) are
// flushed here first: GDK's own flush would meet a compositor that closed its end since the
// poll and end the process; here that is a hang-up, and GDK's flush finds nothing to write.
struct HangupSource {
    GSource base;
    GPollFD poll;
    wl_display* display;
};

bool flush_failed(wl_display* display) {
    return display != nullptr && wl_display_flush(display) < 0 && errno != EAGAIN;
}

bool hung_up(int fd) {
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

GSourceFuncs g_hangup_funcs = {
    [](GSource* base, int* timeout) -> gboolean {
        *timeout = -1;
        auto* source = reinterpret_cast<HangupSource*>(base);
        return hung_up(source->poll.fd) || flush_failed(source->display);
    },
    [](GSource* base) -> gboolean {
        return (reinterpret_cast<HangupSource*>(base)->poll.revents & (G_IO_HUP | G_IO_ERR)) != 0;
    },
    [](GSource*, GSourceFunc, void*) -> gboolean {
        linux_host::display_gone();
        return G_SOURCE_REMOVE;
    },
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

bool watch_ways_out(wl_display* display) {
    watch_hangup(wl_display_get_fd(display), display);
    int fd = linux_host::close_signal_fd();
    if (fd < 0) {
        return false;
    }
    g_unix_fd_add_full(
        G_PRIORITY_HIGH, fd, G_IO_IN,
        [](int ready, GIOCondition, void*) -> gboolean {
            linux_host::read_close_signals(ready);
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
    return true;
}

void watch_hangup(int fd, wl_display* display) {
    GSource* source = g_source_new(&g_hangup_funcs, sizeof(HangupSource));
    auto* hangup = reinterpret_cast<HangupSource*>(source);
    hangup->poll.fd = fd;
    hangup->display = display;
    hangup->poll.events = G_IO_HUP | G_IO_ERR;
    g_source_add_poll(source, &hangup->poll);
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

}  // namespace dialmeter::wayland
