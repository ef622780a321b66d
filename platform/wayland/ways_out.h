// The ways a Wayland desktop ends the meter, each turned into one request to close that the
// event loop answers by running Unload once, on the event thread, after the handler in progress:
//   [X] SIGTERM, SIGINT, SIGHUP (the end of a session): blocked and read from a signalfd on
//       GLib's main context; no meter code runs in a signal handler; one the meter was started
//       with ignored (nohup, a background job) stays ignored
//   [X] the compositor going away: GDK ends the process on the spot (_exit) when it meets the
//       dead connection, so a source of higher priority than GDK's watches the same socket,
//       sees the hang-up first (and flushes before GDK does) and keeps GDK from reading it
//       again
//   [X] SIGPIPE ignored: a write to a dead connection fails instead of killing the meter
//   [ ] a close by the compositor: a layer surface has none (it can only be destroyed, which
//       the meter answers by showing it again at its next show)
//   [ ] SIGKILL and power cuts: nothing runs (the core's periodic store bounds the loss)
#pragma once

#include "close_requests.h"

struct wl_display;

namespace dialmeter::wayland {

// The signals and the one request to close are the Linux meter's (close_requests.h); "the
// display" is the compositor connection here: once it is lost nothing may touch GTK.
using linux_host::block_close_signals;
using linux_host::close_requested;
using linux_host::display_lost;
using linux_host::exit_code;
using linux_host::request_close;

// Watches the signals and the compositor connection. Call once, after GTK is up. False (said on
// standard error) when the signals cannot be watched.
bool watch_ways_out(wl_display* display);

// The compositor connection's part of it: `fd` hung up, or `display` (when given) failing to
// flush, is a way out, seen before any source of lower priority than G_PRIORITY_HIGH on the
// default main context is asked again.
void watch_hangup(int fd, wl_display* display = nullptr);

}  // namespace dialmeter::wayland
