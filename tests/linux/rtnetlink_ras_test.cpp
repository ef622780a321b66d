// RasApi32 over rtnetlink on its own: real interfaces in a network namespace of the test's own.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include "platform/linux/rtnetlink_ras.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/form.h"
#include "platform/sim/sim_host.h"

#include "tests/linux/linux_support.h"

namespace dialmeter::linux_test {
namespace {

using namespace dialmeter::rtnetlink;
using ras::RASCONN;
using ras::RASCONNSTATUS;

struct Listing {
    DWORD result = 0;
    DWORD bytes = 0;
    DWORD count = 0;
    std::vector<RASCONN> records;
};

// The call as the probe makes it, with room for `room` records.
Listing enumerate(std::size_t room = 8) {
    Listing listing;
    listing.records.resize(room);
    std::memset(listing.records.data(), 0, room * sizeof(RASCONN));
    listing.records[0].dwSize = sizeof(RASCONN);
    listing.bytes = static_cast<DWORD>(room * sizeof(RASCONN));
    listing.result = RasEnumConnectionsA(listing.records.data(), &listing.bytes, &listing.count);
    return listing;
}

struct StatusAnswer {
    DWORD result = 0;
    DWORD state = 0;
};

StatusAnswer status(ras::HRASCONN handle) {
    RASCONNSTATUS record{};
    record.dwSize = sizeof record;
    StatusAnswer s;
    s.result = RasGetConnectStatusA(handle, &record);
    s.state = record.rasconnstate;
    return s;
}

int open_descriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

TEST(rtnetlink_ras, callers_sizes_are_checked_as_windows_checks_them) {
    std::vector<RASCONN> records(2);
    DWORD bytes = sizeof(RASCONN) * 2;
    DWORD count = 0;
    for (DWORD size : {0u, 411u, 413u, 0x2BCu}) {
        records[0].dwSize = size;
        EXPECT_EQ(RasEnumConnectionsA(records.data(), &bytes, &count), ERROR_INVALID_SIZE) << size;
    }
    records[0].dwSize = sizeof(RASCONN);
    EXPECT_EQ(RasEnumConnectionsA(records.data(), nullptr, &count), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RasEnumConnectionsA(records.data(), &bytes, nullptr), ERROR_INVALID_PARAMETER);

    RASCONNSTATUS s{};
    s.dwSize = 159;
    EXPECT_EQ(RasGetConnectStatusA(1, &s), ERROR_INVALID_SIZE);
    EXPECT_EQ(RasGetConnectStatusA(1, nullptr), ERROR_INVALID_PARAMETER);
    s.dwSize = sizeof s;
    EXPECT_EQ(RasGetConnectStatusA(0, &s), ERROR_INVALID_HANDLE);
    EXPECT_EQ(s.rasconnstate, 0u);
}

TEST(rtnetlink_ras, without_netlink_the_enumeration_fails_and_writes_nothing) {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // No descriptor left for the netlink socket.
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    Listing listing = enumerate();
    RASCONNSTATUS s{};
    s.dwSize = sizeof s;
    DWORD status_result = RasGetConnectStatusA(1, &s);
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(listing.result, ERROR_UNKNOWN);
    EXPECT_EQ(listing.count, 0u);
    EXPECT_EQ(listing.records[0].hrasconn, 0u);
    EXPECT_EQ(status_result, ERROR_UNKNOWN);
    EXPECT_EQ(s.rasconnstate, 0u);
}

class rtnetlink_ras_in_namespace : public testing::Test {
  protected:
    void SetUp() override {
        if (auto why = ppp_unavailable()) {
            GTEST_SKIP() << *why;
        }
        net_.emplace();
    }
    // The calls, made from inside the namespace.
    Listing enumerate_inside(std::size_t room = 8) {
        Listing listing;
        net_->inside([&] { listing = enumerate(room); });
        return listing;
    }
    StatusAnswer status_inside(ras::HRASCONN handle) {
        StatusAnswer s;
        net_->inside([&] { s = status(handle); });
        return s;
    }
    std::optional<PppNamespace> net_;
};

TEST_F(rtnetlink_ras_in_namespace, no_ppp_interface_lists_nothing) {
    net_->add("tun0", false);  // a tun device of the default link type is no dial-up link
    Listing listing = enumerate_inside();
    EXPECT_EQ(listing.result, ERROR_SUCCESS);
    EXPECT_EQ(listing.count, 0u);
    EXPECT_EQ(listing.bytes, 0u);
    EXPECT_EQ(listing.records[0].hrasconn, 0u);
    EXPECT_EQ(status_inside(1).result, ERROR_INVALID_HANDLE) << "lo is no dial-up link";
}

TEST_F(rtnetlink_ras_in_namespace, a_ppp_interface_negotiates_while_down_and_connects_when_up) {
    int index = net_->add("ppp0");
    Listing listing = enumerate_inside();
    ASSERT_EQ(listing.result, ERROR_SUCCESS);
    ASSERT_EQ(listing.count, 1u);
    EXPECT_EQ(listing.bytes, sizeof(RASCONN));
    const RASCONN& record = listing.records[0];
    EXPECT_EQ(record.dwSize, sizeof(RASCONN));
    EXPECT_EQ(record.hrasconn, static_cast<DWORD>(index));
    EXPECT_STREQ(record.szEntryName, "ppp0");
    EXPECT_STREQ(record.szDeviceType, "PPP");
    EXPECT_STREQ(record.szDeviceName, "ppp0");

    EXPECT_EQ(status_inside(record.hrasconn).result, ERROR_SUCCESS);
    EXPECT_EQ(status_inside(record.hrasconn).state, RASCS_Authenticate);
    net_->set_up("ppp0", true);
    EXPECT_EQ(status_inside(record.hrasconn).state, ras::RASCS_Connected);
    net_->set_up("ppp0", false);
    EXPECT_EQ(status_inside(record.hrasconn).state, RASCS_Authenticate);

    // Hung up: the interface is gone, and so is the handle.
    net_->remove("ppp0");
    EXPECT_EQ(status_inside(record.hrasconn).result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(status_inside(record.hrasconn).state, 0u);
    EXPECT_EQ(enumerate_inside().count, 0u);
}

TEST_F(rtnetlink_ras_in_namespace, connections_are_listed_in_interface_index_order) {
    int first = net_->add("ppp7");
    net_->add("tun0", false);
    int second = net_->add("ppp1");
    Listing listing = enumerate_inside();
    ASSERT_EQ(listing.result, ERROR_SUCCESS);
    ASSERT_EQ(listing.count, 2u);
    EXPECT_EQ(listing.records[0].hrasconn, static_cast<DWORD>(first));
    EXPECT_STREQ(listing.records[0].szEntryName, "ppp7");
    EXPECT_EQ(listing.records[1].hrasconn, static_cast<DWORD>(second));
    EXPECT_STREQ(listing.records[1].szEntryName, "ppp1");
    EXPECT_EQ(listing.records[2].dwSize, 0u) << "written past the connections";
}

TEST_F(rtnetlink_ras_in_namespace, a_buffer_too_small_gets_the_size_needed_and_no_record) {
    net_->add("ppp0");
    net_->add("ppp1");
    Listing listing = enumerate_inside(1);
    EXPECT_EQ(listing.result, ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(listing.bytes, 2 * sizeof(RASCONN));
    EXPECT_EQ(listing.count, 2u);
    EXPECT_EQ(listing.records[0].hrasconn, 0u);
    // No buffer at all asks for the size.
    DWORD bytes = 0;
    DWORD count = 0;
    DWORD result = 0;
    net_->inside([&] { result = RasEnumConnectionsA(nullptr, &bytes, &count); });
    EXPECT_EQ(result, ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(bytes, 2 * sizeof(RASCONN));
}

// The meter's core with its probe on rtnetlink in the namespace, on the simulated host's clock,
// its PPP link up throughout beside 400 veth pairs while four processes add and remove more (a
// container host): the kernel interrupts dumps of the links, several in a row, and the meter
// logs no drop; its charge is the link's up time, tick for tick as on a quiet host.
TEST_F(rtnetlink_ras_in_namespace, a_link_that_stays_up_while_interfaces_churn_is_never_dropped) {
    net_->add("ppp0");
    net_->set_up("ppp0", true);
    TempFolder work;
    std::string pairs;
    for (int n = 0; n < 400; ++n) {
        pairs +=
            "link add a" + std::to_string(n) + " type veth peer name b" + std::to_string(n) + "\n";
    }
    write_file(work.path() + "/pairs", pairs);
    Child made({.argv = {"ip", "-batch", work.path() + "/pairs"}, .netns_fd = net_->fd()});
    ASSERT_EQ(made.wait_exit(), 0) << "ip -batch could not add the veth pairs";
    std::vector<std::unique_ptr<Child>> churners;
    for (int t = 0; t < 4; ++t) {
        std::string churn;
        for (int n = 0; n < 50000; ++n) {
            const std::string name = "c" + std::to_string(t) + "_" + std::to_string(n % 8);
            churn +=
                "link add " + name + " type veth peer name d" + name + "\nlink del " + name + "\n";
        }
        const std::string file = work.path() + "/churn" + std::to_string(t);
        write_file(file, churn);
        churners.push_back(std::make_unique<Child>(
            Child::Options{.argv = {"ip", "-force", "-batch", file}, .netns_fd = net_->fd()}));
    }

    std::string rates;
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            rates += day + std::to_string(hour) + "=3600\r\n";
        }
    }
    const std::string ini =
        "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\n[Stoimost]\r\n" +
        rates;
    const sim::VirtualTime start = sim::virtual_time({2007, 7, 3}, {10, 0, 0, 0});
    // The meter online for ten minutes, asking `rasapi32` (nullptr: the simulated service, which
    // always answers); its log and its total.
    auto metered = [&](Library* rasapi32, std::string& log) {
        TempFolder folder;
        write_file(folder.path() + "/Data.ini", ini);
        sim::SimHost host(folder.path(), start, sim::fixed_forms());
        host.set_connections({sim::Dialup::connected});
        Form f(host, host.user32(), host.kernel32(),
               rasapi32 != nullptr ? *rasapi32 : host.rasapi32());
        host.start(f);
        host.run(600'000);
        log = read_file(folder.path() + "/LogFile.log");
        return f.Total;
    };
    const std::uint64_t interrupted_before = interrupted_dumps();
    std::string churned_log;
    double churned = 0;
    net_->inside([&] { churned = metered(&rasapi32(), churned_log); });
    for (const auto& churner : churners) {
        EXPECT_TRUE(churner->running()) << "the churn ended before the meter did";
    }
    churners.clear();
    EXPECT_GT(interrupted_dumps(), interrupted_before) << "the churn interrupted no dump";
    std::string quiet_log;
    const double quiet = metered(nullptr, quiet_log);
    EXPECT_EQ(churned, quiet);
    EXPECT_EQ(churned_log, quiet_log);
}

// The meter's way: one socket for all its calls, made by the first that can make one.
TEST_F(rtnetlink_ras_in_namespace, a_kept_socket_serves_every_call_and_sees_each_change) {
    keep_socket();
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    Listing without_socket = enumerate_inside();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(without_socket.result, ERROR_UNKNOWN);

    const int before = open_descriptors();
    int index = net_->add("ppp0");
    EXPECT_EQ(enumerate_inside().count, 1u);
    const int kept = open_descriptors();
    EXPECT_EQ(kept, before + 2) << "the tun device and the one socket kept";
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(enumerate_inside().count, 1u);
    }
    EXPECT_EQ(status_inside(index).state, RASCS_Authenticate);
    net_->set_up("ppp0", true);
    EXPECT_EQ(status_inside(index).state, ras::RASCS_Connected);
    EXPECT_EQ(status_inside(index + 100).result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(status_inside(index).state, ras::RASCS_Connected) << "after an unknown handle";
    EXPECT_EQ(open_descriptors(), kept);
    net_->remove("ppp0");
    EXPECT_EQ(status_inside(index).result, ERROR_INVALID_HANDLE);
    EXPECT_EQ(enumerate_inside().count, 0u);
    EXPECT_EQ(open_descriptors(), kept - 1) << "the tun device closed, the socket kept";
}

}  // namespace
}  // namespace dialmeter::linux_test
