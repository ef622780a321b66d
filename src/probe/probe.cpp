#include "probe/probe.h"
#include "text/translation.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace dialmeter {

using namespace ras;

namespace {

// What the status call answers for a connection that is no longer there: its handle is stale
// (ERROR_INVALID_HANDLE: hung up after the enumeration), or it was ended (ERROR_NO_CONNECTION).
// Not by those names, which <windows.h> makes macros in the files of the Windows host.
constexpr DWORD kHandleGone = 6;
constexpr DWORD kConnectionEnded = 668;

}  // namespace

ConnectionProbe::ConnectionProbe(Library& rasapi32)
    : RasEnumConnectionsA(rasapi32, "RasEnumConnectionsA"),
      RasGetConnectStatusA(rasapi32, "RasGetConnectStatusA") {}

Probed ConnectionProbe::first_connected() {
    try {
        // A zeroed buffer at every call: with no connection listed, the first record's handle
        // stays 0, and the status call for handle 0 fills nothing. The 103 KB come zeroed once;
        // after each call the records it filled are zeroed again, so every call finds the
        // buffer as a new one (zeroing it whole at every tick was most of a replay's time).
        if (!connections_) {
            connections_.reset(static_cast<RASCONN*>(std::calloc(kRecords, sizeof(RASCONN))));
            if (!connections_) {
                throw std::bad_alloc();
            }
        }
        RASCONN* connections = connections_.get();
        connections[0].dwSize = sizeof(RASCONN);
        DWORD cb = kRecords * sizeof(RASCONN);
        DWORD count = 0;
        // The records the call says it filled, by count or by size, whichever is more: a
        // service that miscounts must not leave a stale handle for the next call.
        struct Rezero {
            RASCONN* records;
            const DWORD& count;
            const DWORD& cb;
            ~Rezero() {
                DWORD filled = std::max<DWORD>(count, (cb + sizeof(RASCONN) - 1) / sizeof(RASCONN));
                std::fill(records, records + std::clamp<DWORD>(filled, 1, kRecords), RASCONN{});
            }
        } rezero{connections, count, cb};
        const DWORD listed = RasEnumConnectionsA(connections, &cb, &count);
        const HRASCONN first = connections[0].hrasconn;

        RASCONNSTATUS status{};
        status.dwSize = sizeof(RASCONNSTATUS);
        const DWORD asked = RasGetConnectStatusA(first, &status);

        if (listed != 0) {
            why_ = trf("RasEnumConnectionsA gave %s", listed);
            return Probed::unanswered;
        }
        // Handle 0 is no connection listed, and a stale handle one hung up since.
        if (asked != 0 && first != 0 && asked != kHandleGone && asked != kConnectionEnded) {
            why_ = trf("RasGetConnectStatusA gave %s", asked);
            return Probed::unanswered;
        }
        return status.rasconnstate == RASCS_Connected ? Probed::connected : Probed::not_connected;
    } catch (const LibraryNotFound&) {
        return Probed::not_connected;
    } catch (const EntryPointNotFound&) {
        return Probed::not_connected;
    }
}

}  // namespace dialmeter
