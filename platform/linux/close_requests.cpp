#include "platform/linux/close_requests.h"
#include "text/translation.h"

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
sigset_t g_watched;

// A blocked signal is never ignored, so blocking one the starter ignored would turn it into a
// way out.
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

}  // namespace

void block_close_signals() {
    g_watched = close_signals();
    pthread_sigmask(SIG_BLOCK, &g_watched, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int close_signal_fd() {
    int fd = signalfd(-1, &g_watched, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        std::fputs(trf("dialmeter: the close signals (SIGTERM, SIGINT, SIGHUP) cannot be "
                       "watched: %s; the meter ends rather than run deaf to them\n",
                       std::strerror(errno))
                       .c_str(),
                   stderr);
    }
    return fd;
}

void read_close_signals(int fd) {
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        g_close_requested = true;
    }
}

void request_close() {
    g_close_requested = true;
}

bool close_requested() {
    return g_close_requested;
}

void display_gone() {
    g_display_lost = true;
    g_close_requested = true;
}

bool display_lost() {
    return g_display_lost;
}

int exit_code() {
    return g_display_lost ? 1 : 0;
}

}  // namespace dialmeter::linux_host
