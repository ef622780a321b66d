#include "ways_out.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace dialmeter::linux_host {

namespace {

bool g_close_requested = false;
bool g_display_lost = false;

// The three signals, less those the meter was started with ignored (nohup ignores SIGHUP, a
// shell's background job SIGINT): those stay ignored, as the starter asked. A blocked signal is
// never ignored, so blocking such a one would turn it into a way out.
sigset_t close_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        sigaddset(&set, signal_number);
    }
    return set;
}

void signals_ready(int fd, void*) {
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        g_close_requested = true;
    }
}

// Xlib calls this from inside whatever X call met the dead connection, on the event thread;
// it only records the loss, and the loop runs Unload once the handler in progress is done.
int display_gone(Display*) {
    g_display_lost = true;
    g_close_requested = true;
    return 0;
}

// Xlib would end the process here; returning instead marks the display dead, and every X
// call on it then returns at once.
void keep_running(Display*, void*) {}

sigset_t g_watched;

}  // namespace

void block_close_signals() {
    g_watched = close_signals();
    pthread_sigmask(SIG_BLOCK, &g_watched, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void watch_ways_out() {
    int fd = signalfd(-1, &g_watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "dialmeter: signals cannot be watched: %s\n", std::strerror(errno));
    } else {
        Fl::add_fd(fd, FL_READ, &signals_ready, nullptr);
    }
    XSetIOErrorHandler(&display_gone);
    XSetIOErrorExitHandler(fl_display, &keep_running, nullptr);
}

void request_close() {
    g_close_requested = true;
}

bool close_requested() {
    return g_close_requested;
}

bool display_lost() {
    return g_display_lost;
}

int exit_code() {
    return g_display_lost ? 1 : 0;
}

}  // namespace dialmeter::linux_host
