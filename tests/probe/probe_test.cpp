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
    const std::pair<std::vector<Dialup>, Probed> rows[] = {
        {{}, Probed::not_connected},
        {{Dialup::connected}, Probed::connected},
        {{Dialup::dialling}, Probed::not_connected},
        {{Dialup::connected, Dialup::dialling}, Probed::connected},
        {{Dialup::dialling, Dialup::connected}, Probed::not_connected},
        {{Dialup::connected, Dialup::connected}, Probed::connected},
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
    EXPECT_EQ(probe.first_connected(), Probed::not_connected);
    m.host.set_connections({Dialup::connected});
    EXPECT_EQ(probe.first_connected(), Probed::connected);
    m.host.set_connections({});
    EXPECT_EQ(probe.first_connected(), Probed::not_connected);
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

TEST(probe, missing_library_or_function_answers_not_connected) {
    Meter m(kStart, std::nullopt);
    m.host.set_connections({Dialup::connected});
    const StaticLibrary::Entry entries[] = {{"RasEnumConnectionsA", proc(&enumerate_one)}};
    StaticLibrary not_loaded("RasApi32.dll", entries, false);
    StaticLibrary without_status("RasApi32.dll", entries);
    EXPECT_EQ(ConnectionProbe(not_loaded).first_connected(), Probed::not_connected);
    EXPECT_EQ(ConnectionProbe(without_status).first_connected(), Probed::not_connected);
}

// A service whose two calls answer with the codes given: the enumeration lists one connection
// (or none) and the status call gives its state.
struct Answers {
    static inline winapi::DWORD listed = 0;
    static inline ras::HRASCONN handle = 1;
    static inline winapi::DWORD asked = 0;
    static winapi::DWORD DIALMETER_WINAPI enumerate(ras::RASCONN* connections, winapi::LPDWORD,
                                                    winapi::LPDWORD count) {
        if (listed == 0) {
            connections[0].hrasconn = handle;
            *count = handle != 0 ? 1 : 0;
        }
        return listed;
    }
    static winapi::DWORD DIALMETER_WINAPI status(ras::HRASCONN, ras::RASCONNSTATUS* record) {
        if (asked == 0) {
            record->rasconnstate = ras::RASCS_Connected;
        }
        return asked;
    }
};

// An error of the enumeration, or of the status call for a listed connection, is no answer;
// a connection gone since the enumeration, and none listed, are "not connected".
TEST(probe, a_service_that_cannot_be_asked_gives_no_answer) {
    struct Row {
        winapi::DWORD listed;
        ras::HRASCONN handle;
        winapi::DWORD asked;
        Probed probed;
    };
    const Row rows[] = {
        {0, 1, 0, Probed::connected},
        {635, 1, 0, Probed::unanswered},     // ERROR_UNKNOWN: the kernel could not be asked
        {603, 1, 0, Probed::unanswered},     // ERROR_BUFFER_TOO_SMALL
        {0, 1, 635, Probed::unanswered},     // the status of a listed connection unknown
        {0, 1, 5, Probed::unanswered},       // ERROR_ACCESS_DENIED
        {0, 1, 6, Probed::not_connected},    // ERROR_INVALID_HANDLE: hung up since
        {0, 1, 668, Probed::not_connected},  // ERROR_NO_CONNECTION: ended
        {0, 0, 6, Probed::not_connected},    // nothing listed
    };
    const StaticLibrary::Entry entries[] = {
        {"RasEnumConnectionsA", proc(&Answers::enumerate)},
        {"RasGetConnectStatusA", proc(&Answers::status)},
    };
    StaticLibrary service("RasApi32.dll", entries);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.listed) + " " + std::to_string(row.asked));
        Answers::listed = row.listed;
        Answers::handle = row.handle;
        Answers::asked = row.asked;
        ConnectionProbe probe(service);
        EXPECT_EQ(probe.first_connected(), row.probed);
        if (row.probed == Probed::unanswered) {
            EXPECT_NE(probe.unanswered_why().find(
                          std::to_string(row.listed != 0 ? row.listed : row.asked)),
                      std::string::npos)
                << probe.unanswered_why();
        }
    }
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
