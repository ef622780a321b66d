#include "probe/probe.h"

#include <memory>

namespace dialmeter {

using namespace ras;

ConnectionProbe::ConnectionProbe(Library& rasapi32)
    : RasEnumConnectionsA(rasapi32, "RasEnumConnectionsA"),
      RasGetConnectStatusA(rasapi32, "RasGetConnectStatusA") {}

bool ConnectionProbe::first_connected() {
    constexpr DWORD kRecords = 256;
    try {
        // A new zeroed buffer at every call: with no connection listed, the first record's
        // handle stays 0, and the status call for handle 0 fills nothing.
        auto connections = std::make_unique<RASCONN[]>(kRecords);
        connections[0].dwSize = sizeof(RASCONN);
        DWORD cb = kRecords * sizeof(RASCONN);
        DWORD count = 0;
        RasEnumConnectionsA(connections.get(), &cb, &count);

        RASCONNSTATUS status{};
        status.dwSize = sizeof(RASCONNSTATUS);
        RasGetConnectStatusA(connections[0].hrasconn, &status);

        return status.rasconnstate == RASCS_Connected;
    } catch (const LibraryNotFound&) {
        return false;
    } catch (const EntryPointNotFound&) {
        return false;
    }
}

}  // namespace dialmeter
