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

#include "platform/linux/close_requests.h"

namespace dialmeter::linux_host {

// Watches the close signals (close_requests.h) and the X connection of FLTK's display. Call
// once, after the display is open. Gives the signals' descriptor, for a loop that waits on it
// itself (FLTK's waits watch it too); -1, said on standard error, when the signals cannot be
// watched.
int watch_ways_out();

}  // namespace dialmeter::linux_host
