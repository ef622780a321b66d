// dialmeter-demo: the Linux meter over a dial-up service of its own that lists one connection,
// "Demo", connected from the start for as long as the program runs.
#include "host/library.h"
#include "host/meter_main.h"
#include "probe/ras.h"
#include "probe/ras_service.h"
#include "text/translation.h"

namespace {

namespace ras = dialmeter::ras;
using ras::DWORD;
using ras::HRASCONN;
using ras::LPDWORD;
using ras::RASCONN;
using ras::RASCONNSTATUS;

constexpr HRASCONN kDemo = 1;
constexpr std::string_view kDeviceType = "modem";
constexpr std::string_view kDeviceName = "Demo modem";

DWORD RasEnumConnectionsA(RASCONN* lprasconn, LPDWORD lpcb, LPDWORD lpcConnections) {
    return ras::enumerate_connections(
        1,
        [](std::size_t) {
            return ras::ListedConnection{kDemo, "Demo", kDeviceType, kDeviceName};
        },
        lprasconn, lpcb, lpcConnections);
}

DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUS* lprasconnstatus) {
    if (const DWORD error = ras::check_status_record(lprasconnstatus)) {
        return error;
    }
    if (hrasconn != kDemo) {
        return ras::ERROR_INVALID_HANDLE;
    }
    return ras::fill_status({ras::RASCS_Connected, kDeviceType, kDeviceName}, lprasconnstatus);
}

const dialmeter::StaticLibrary::Entry kEntries[] = {
    {"RasEnumConnectionsA", dialmeter::proc(&RasEnumConnectionsA)},
    {"RasGetConnectStatusA", dialmeter::proc(&RasGetConnectStatusA)},
};

const dialmeter::MeterProgram kProgram = {
    "dialmeter-demo",
    dialmeter::tr_noop(
        "The Linux meter over a dial-up service of its own that lists one connection, \"Demo\",\n"
        "connected from the start: the figure counts at once, at the hourly rates of Data.ini in\n"
        "the program's folder, and the total is stored there as the real meter stores it.\n"
        "Ctrl+C ends it.\n"),
    dialmeter::tr_noop(
        "  make demo   # in the source tree: the demo in build/demo/, with a Data.ini of its own\n"
        "              # (beside the real meter's, its pretend sessions would go into its "
        "total)\n")};

}  // namespace

int main(int argc, char** argv) {
    dialmeter::StaticLibrary rasapi32("RasApi32.dll", kEntries);
    return dialmeter::meter_main(argc, argv, rasapi32, kProgram);
}
