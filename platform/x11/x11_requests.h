// What Xlib holds of the display's requests: the ones not yet sent to the server.
#pragma once

#include <X11/Xlib.h>

namespace dialmeter::x11 {

// True when requests wait in Xlib's buffer, so that a flush would send something. A flush
// with nothing to send still reads the socket for events: a system call that finds nothing.
bool requests_waiting(Display* display);

}  // namespace dialmeter::x11
