#include "platform/x11/x11_requests.h"

// Xlib's private view of the display, with its request buffer; only here, as its macros would
// reach any file that includes it.
#include <X11/Xlibint.h>

namespace dialmeter::x11 {

bool requests_waiting(Display* display) {
    return display->bufptr != display->buffer;
}

}  // namespace dialmeter::x11
