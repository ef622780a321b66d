// The least a meter can cost: two timers (1000 and 500 ms) on CLOCK_MONOTONIC in one poll loop,
// one rtnetlink dump of the links a second on a socket kept for the whole run (as the meter keeps
// its own), nothing drawn. bench/linux.sh runs it beside the meter and compares the two. It writes
// one line on standard output once its timers are armed and its first dump is read (the moment a
// meter would show its window), and ends on SIGTERM.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

int arm(int milliseconds) {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec period{};
    period.it_interval.tv_sec = milliseconds / 1000;
    period.it_interval.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    period.it_value = period.it_interval;
    timerfd_settime(fd, 0, &period, nullptr);
    return fd;
}

// The links without their counters, as the meter asks for them, read to the end.
void dump_links(int fd) {
    if (fd < 0) {
        return;
    }
    struct {
        nlmsghdr header;
        ifinfomsg info;
        rtattr mask_attr;
        std::uint32_t mask;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.info.ifi_family = AF_UNSPEC;
    request.mask_attr.rta_type = IFLA_EXT_MASK;
    request.mask_attr.rta_len = RTA_LENGTH(sizeof request.mask);
    request.mask = RTEXT_FILTER_SKIP_STATS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof request)) {
        alignas(nlmsghdr) static char buffer[32768];
        for (bool done = false; !done;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            int left = static_cast<int>(n);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                }
            }
        }
    }
}

}  // namespace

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
