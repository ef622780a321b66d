// The least a meter can cost: two timers (1000 and 500 ms) on CLOCK_MONOTONIC in one poll loop,
// one rtnetlink dump of the links a second on a socket kept for the whole run (as the meter keeps
// its own), nothing drawn. bench/linux.sh runs it beside the meter and compares the two. It writes
// one line on standard output once its timers are armed and its first dump is read (the moment a
// meter would show its window), and ends on SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "bench/floor/floor_parts.h"

int main() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    pollfd fds[3] = {{arm(1000), POLLIN, 0},
                     {arm(500), POLLIN, 0},
                     {signalfd(-1, &signals, SFD_CLOEXEC), POLLIN, 0}};
    const int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    dump_links(netlink);
    (void)!write(1, "ready\n", 6);
    for (;;) {
        if (poll(fds, 3, -1) < 0) {
            continue;
        }
        if (fds[2].revents != 0) {
            return 0;
        }
        std::uint64_t expirations = 0;
        if (fds[0].revents != 0 && read(fds[0].fd, &expirations, sizeof expirations) > 0) {
            dump_links(netlink);
        }
        if (fds[1].revents != 0) {
            (void)!read(fds[1].fd, &expirations, sizeof expirations);
        }
    }
}
