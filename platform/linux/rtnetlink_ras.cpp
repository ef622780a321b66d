// Remote Access Service over rtnetlink: one RTM_GETLINK request per call, answered by the kernel
// while the call waits; nothing of the interfaces is kept between calls.
//   [X] enumeration in interface-index order, Windows' size rules
//   [X] status by interface index: connected, still negotiating, gone
//   [ ] notifications of changes (the meter asks at every tick)
#include "platform/linux/rtnetlink_ras.h"

#include <linux/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

namespace dialmeter::rtnetlink {

static_assert(std::is_same_v<decltype(RasEnumConnectionsA), ras::RasEnumConnectionsAFn>);
static_assert(std::is_same_v<decltype(RasGetConnectStatusA), ras::RasGetConnectStatusAFn>);

namespace {

struct Link {
    int index = 0;
    unsigned type = 0;
    unsigned flags = 0;
    std::string name;
};

enum class Answer { Ok, NoSuchLink, Interrupted, Failed };

bool keep_one_socket = false;
int kept_fd = -1;
std::uint32_t kept_sequence = 0;

int open_route_socket() {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd >= 0) {
        // The kernel answers at once; the bound only keeps a wedged kernel from freezing
        // the meter's one thread.
        timeval limit{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    return fd;
}

// A socket per call, unless the process keeps one (keep_socket): a socket belongs to the
// network namespace it was made in, and the calls must see the interfaces of the caller's.
class RouteSocket {
  public:
    RouteSocket() {
        if (keep_one_socket) {
            if (kept_fd < 0) {
                kept_fd = open_route_socket();
            }
            fd_ = kept_fd;
            sequence_ = kept_sequence;
        } else {
            fd_ = open_route_socket();
        }
    }
    ~RouteSocket() {
        if (fd_ < 0) {
            return;
        }
        if (fd_ == kept_fd) {
            kept_sequence = sequence_;
            // A failed request may have left the rest of a dump queued on the socket, or the
            // kernel still dumping into it: the next call starts on a new socket.
            if (!failed_) {
                return;
            }
            kept_fd = -1;
        }
        close(fd_);
    }
    RouteSocket(const RouteSocket&) = delete;
    RouteSocket& operator=(const RouteSocket&) = delete;

    Answer get_links(int index, std::vector<Link>& links) {
        Answer answer = ask(index, links);
        failed_ = failed_ || answer == Answer::Failed || answer == Answer::Interrupted;
        return answer;
    }

  private:
    // All links (index 0) as a dump, or the one link of that index.
    Answer ask(int index, std::vector<Link>& links) {
        if (fd_ < 0) {
            return Answer::Failed;
        }
        struct {
            nlmsghdr header;
            ifinfomsg info;
            rtattr mask_attr;
            std::uint32_t mask;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETLINK;
        request.header.nlmsg_flags = NLM_F_REQUEST | (index == 0 ? NLM_F_DUMP : 0);
        request.header.nlmsg_seq = ++sequence_;
        request.info.ifi_family = AF_UNSPEC;
        request.info.ifi_index = index;
        // The counters are most of each answer and of no use here.
        request.mask_attr.rta_type = IFLA_EXT_MASK;
        request.mask_attr.rta_len = RTA_LENGTH(sizeof request.mask);
        request.mask = RTEXT_FILTER_SKIP_STATS;

        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(fd_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                   sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
            return Answer::Failed;
        }
        const bool dump = index == 0;
        for (;;) {
            ssize_t n = recv(fd_, buffer_, sizeof buffer_, MSG_TRUNC);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || static_cast<std::size_t>(n) > sizeof buffer_) {
                return Answer::Failed;
            }
            auto* header = reinterpret_cast<nlmsghdr*>(buffer_);
            int left = static_cast<int>(n);
            for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_seq != sequence_) {
                    continue;
                }
                if (header->nlmsg_flags & NLM_F_DUMP_INTR) {
                    return Answer::Interrupted;
                }
                if (header->nlmsg_type == NLMSG_DONE) {
                    return Answer::Ok;
                }
                if (header->nlmsg_type == NLMSG_ERROR) {
                    auto* error = static_cast<nlmsgerr*>(NLMSG_DATA(header));
                    if (error->error == 0) {
                        return Answer::Ok;
                    }
                    return error->error == -ENODEV ? Answer::NoSuchLink : Answer::Failed;
                }
                if (header->nlmsg_type == RTM_NEWLINK) {
                    links.push_back(parse(header));
                    if (!dump) {
                        return Answer::Ok;
                    }
                }
            }
        }
    }

    static Link parse(nlmsghdr* header) {
        auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(header));
        Link link;
        link.index = info->ifi_index;
        link.type = info->ifi_type;
        link.flags = info->ifi_flags;
        int left =
            static_cast<int>(header->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *info));
        for (auto* attr = IFLA_RTA(info); RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
            if (attr->rta_type == IFLA_IFNAME) {
                const char* name = static_cast<const char*>(RTA_DATA(attr));
                link.name.assign(name, strnlen(name, RTA_PAYLOAD(attr)));
            }
        }
        return link;
    }

    int fd_ = -1;
    std::uint32_t sequence_ = 0;
    bool failed_ = false;
    alignas(nlmsghdr) char buffer_[32768];
};

bool is_ppp(const Link& link) {
    return link.type == ARPHRD_PPP;
}

std::atomic<std::uint64_t> interrupted{0};

// A dump can meet a change of the interface list half way; the kernel then marks it and it
// is asked again: at once, then after pauses that let a burst of changes pass (a host whose
// interfaces churn, as a container host's do, interrupts several dumps in a row). Past them the
// enumeration fails, which the meter takes for no answer, not for a drop.
Answer ppp_links(std::vector<Link>& links) {
    constexpr long kPausesMs[] = {0, 0, 1, 2, 5, 10, 20};  // at most 38 ms of the meter's tick
    Answer answer = Answer::Failed;
    for (long pause : kPausesMs) {
        if (pause > 0) {
            timespec wait{0, pause * 1'000'000};
            while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
            }
        }
        links.clear();
        RouteSocket route;
        answer = route.get_links(0, links);
        if (answer == Answer::Ok) {
            std::erase_if(links, [](const Link& link) { return !is_ppp(link); });
            std::sort(links.begin(), links.end(),
                      [](const Link& a, const Link& b) { return a.index < b.index; });
            return answer;
        }
        if (answer != Answer::Interrupted) {
            return Answer::Failed;
        }
        ++interrupted;
    }
    return Answer::Failed;
}

}  // namespace

DWORD RasEnumConnectionsA(ras::RASCONN* lprasconn, ras::LPDWORD lpcb, ras::LPDWORD lpcConnections) {
    if (DWORD error = ras::check_enumeration(lprasconn, lpcb, lpcConnections)) {
        return error;
    }
    std::vector<Link> links;
    if (ppp_links(links) != Answer::Ok) {
        return ERROR_UNKNOWN;
    }
    return ras::enumerate_connections(
        links.size(),
        [&](std::size_t n) {
            return ras::ListedConnection{static_cast<ras::HRASCONN>(links[n].index), links[n].name,
                                         kDeviceType, links[n].name};
        },
        lprasconn, lpcb, lpcConnections);
}

DWORD RasGetConnectStatusA(ras::HRASCONN hrasconn, ras::RASCONNSTATUS* lprasconnstatus) {
    if (DWORD error = ras::check_status_record(lprasconnstatus)) {
        return error;
    }
    if (hrasconn == 0 || hrasconn > static_cast<DWORD>(INT_MAX)) {
        return ERROR_INVALID_HANDLE;
    }
    std::vector<Link> links;
    RouteSocket route;
    switch (route.get_links(static_cast<int>(hrasconn), links)) {
        case Answer::Interrupted:
        case Answer::Failed:
            return ERROR_UNKNOWN;
        case Answer::NoSuchLink:
            return ERROR_INVALID_HANDLE;
        case Answer::Ok:
            break;
    }
    if (links.empty() || !is_ppp(links.front())) {
        return ERROR_INVALID_HANDLE;
    }
    const Link& link = links.front();
    const bool connected = (link.flags & IFF_UP) && (link.flags & IFF_RUNNING);
    return ras::fill_status(
        {connected ? ras::RASCS_Connected : RASCS_Authenticate, kDeviceType, link.name},
        lprasconnstatus);
}

namespace {
const StaticLibrary::Entry kEntries[] = {
    {"RasEnumConnectionsA", proc(&RasEnumConnectionsA)},
    {"RasGetConnectStatusA", proc(&RasGetConnectStatusA)},
};
}  // namespace

std::uint64_t interrupted_dumps() {
    return interrupted.load();
}

void keep_socket() {
    keep_one_socket = true;
}

Library& rasapi32() {
    static StaticLibrary library("RasApi32.dll", kEntries);
    return library;
}

}  // namespace dialmeter::rtnetlink
