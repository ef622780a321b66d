#include "platform/x11/ways_out.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace dialmeter::linux_host {

namespace {

// Xlib calls this from inside whatever X call met the dead connection, on the event thread;
// it only records the loss, and the loop runs Unload once the handler in progress is done.
int on_display_gone(Display*) {
    display_gone();
    return 0;
}

// Xlib would end the process here; returning instead marks the display dead, and every X
// call on it then returns at once.
void keep_running(Display*, void*) {}

}  // namespace

int watch_ways_out() {
    XSetIOErrorHandler(&on_display_gone);
    XSetIOErrorExitHandler(fl_display, &keep_running, nullptr);
    int fd = close_signal_fd();
    if (fd >= 0) {
        Fl::add_fd(
            fd, FL_READ, [](int ready, void*) { read_close_signals(ready); }, nullptr);
    }
    return fd;
}

}  // namespace dialmeter::linux_host
