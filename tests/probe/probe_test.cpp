// The connection probe over the simulated dial-up service.
#include "probe/probe.h"

#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using sim::Dialup;
using testing::at;
using testing::Meter;

constexpr sim::VirtualTime kStart = at(2007, 7, 3, 14, 5, 9);

TEST(probe, first_listed_connection_decides) {
    const std::pair<std::vector<Dialup>, bool> rows[] = {
        {{}, false},
        {{Dialup::connected}, true},
        {{Dialup::dialling}, false},
        {{Dialup::connected, Dialup::dialling}, true},
        {{Dialup::dialling, Dialup::connected}, false},
        {{Dialup::connected, Dialup::connected}, true},
    };
    for (const auto& [listed, connected] : rows) {
        SCOPED_TRACE(listed.size());
        Meter m(kStart, std::nullopt);
        ConnectionProbe probe(m.host.rasapi32());
        m.host.set_connections(listed);
        EXPECT_EQ(probe.first_connected(), connected);
    }
}

TEST(probe, hung_up_connection_is_no_longer_listed) {
    Meter m(kStart, std::nullopt);
    ConnectionProbe probe(m.host.rasapi32());
    m.host.set_connections({Dialup::dialling});
    EXPECT_FALSE(probe.first_connected());
    m.host.set_connections({Dialup::connected});
    EXPECT_TRUE(probe.first_connected());
    m.host.set_connections({});
    EXPECT_FALSE(probe.first_connected());
}

// A new zeroed buffer and status record at every call; only the first record's handle asked.
TEST(probe, calls_of_each_probe) {
    Meter m(kStart, std::nullopt);
    ConnectionProbe probe(m.host.rasapi32());
    m.host.set_connections({Dialup::dialling, Dialup::connected});
    probe.first_connected();
    m.host.set_connections({});
    probe.first_connected();
    EXPECT_EQ(m.host.ras_calls(), (std::vector<std::string>{
                                      "RasEnumConnectionsA(412, 105472, 0) zeroed",
                                      "RasGetConnectStatusA(4097, 160) zeroed",
                                      "RasEnumConnectionsA(412, 105472, 0) zeroed",
                                      "RasGetConnectStatusA(0, 160) zeroed",
                                  }));
}

winapi::DWORD DIALMETER_WINAPI enumerate_one(ras::RASCONN* connections, winapi::LPDWORD,
                                             winapi::LPDWORD count) {
    connections[0].hrasconn = 1;
    *count = 1;
    return 0;
}

TEST(probe, missing_library_or_function_answers_false) {
    Meter m(kStart, std::nullopt);
    m.host.set_connections({Dialup::connected});
    const StaticLibrary::Entry entries[] = {{"RasEnumConnectionsA", proc(&enumerate_one)}};
    StaticLibrary not_loaded("RasApi32.dll", entries, false);
    StaticLibrary without_status("RasApi32.dll", entries);
    EXPECT_FALSE(ConnectionProbe(not_loaded).first_connected());
    EXPECT_FALSE(ConnectionProbe(without_status).first_connected());
}

TEST(probe, meter_without_rasapi32_stays_offline) {
    sim::Options options;
    options.rasapi32_loaded = false;
    Meter m(kStart, testing::crlf({"[General]", "LogFile=1", "IntervalInet=1000"}), options);
    m.start({Dialup::connected});
    m.host.run(testing::seconds(5));
    EXPECT_FALSE(m.f.Online);
    EXPECT_EQ(m.log_messages(),
              (std::vector<std::string>{"Запуск приложения", "Загрузка завершена"}));
}

}  // namespace
}  // namespace dialmeter
