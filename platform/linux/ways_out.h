// The ways the desktop ends the meter, each turned into one request to close that the event
// loop answers by running Unload once, on the event thread, after the handler in progress:
//   [X] the window manager's close (WM_DELETE_WINDOW, through request_close)
//   [X] SIGTERM, SIGINT, SIGHUP (the end of a session): blocked and read from a signalfd
//       watched by the event loop; no meter code runs in a signal handler; one the meter was
//       started with ignored (nohup, a background job) stays ignored
//   [X] the loss of the X server connection: Xlib's I/O error handlers let the loop go on to
//       Unload instead of ending the process on the spot
//   [X] SIGPIPE ignored: a write to a dead X connection fails instead of killing the meter
//   [ ] SIGKILL and power cuts: nothing runs (the core's periodic store bounds the loss)
#pragma once

namespace dialmeter::linux_host {

// Blocks the three signals; call first in main, before any thread can start, so that every
// thread inherits the mask.
void block_close_signals();

// Watches the signals (signalfd) and the X connection of FLTK's display. Call once, after the
// display is open.
void watch_ways_out();

void request_close();
bool close_requested();
// True once the X server connection is lost.
bool display_lost();

// 0 for an orderly close, 1 when the X server went away.
int exit_code();

}  // namespace dialmeter::linux_host
