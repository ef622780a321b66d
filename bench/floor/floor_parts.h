// What both floors do as the meter does: periodic timers on CLOCK_MONOTONIC, and the connection
// probe, one rtnetlink dump of the links without their counters, read to the end, on a socket
// the caller keeps.
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cstdint>

// A non-blocking timerfd ticking every `milliseconds`.
inline int arm(int milliseconds) {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec period{};
    period.it_interval.tv_sec = milliseconds / 1000;
    period.it_interval.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    period.it_value = period.it_interval;
    timerfd_settime(fd, 0, &period, nullptr);
    return fd;
}

inline void dump_links(int fd) {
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
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
        return;
    }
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
            done = done || header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR;
        }
    }
}
