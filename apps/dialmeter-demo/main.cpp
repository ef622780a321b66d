// dialmeter-demo: the Linux meter over a dial-up service of its own that lists one connection,
// "Demo", connected from the start for as long as the program runs.
#include <cstring>

#include "host/library.h"
#include "meter_main.h"
#include "probe/ras.h"

namespace {

using dialmeter::ras::DWORD;
using dialmeter::ras::HRASCONN;
using dialmeter::ras::LPDWORD;
using dialmeter::ras::RASCONN;
using dialmeter::ras::RASCONNSTATUS;

constexpr HRASCONN kDemo = 1;
constexpr DWORD kBufferTooSmall = 603;
constexpr DWORD kInvalidSize = 632;
constexpr DWORD kInvalidHandle = 6;
constexpr DWORD kInvalidParameter = 87;

DWORD RasEnumConnectionsA(RASCONN* lprasconn, LPDWORD lpcb, LPDWORD lpcConnections) {
    if (lpcb == nullptr || lpcConnections == nullptr) {
        return kInvalidParameter;
    }
    if (lprasconn != nullptr && lprasconn->dwSize != sizeof(RASCONN)) {
        return kInvalidSize;
    }
    const DWORD room = lprasconn != nullptr ? *lpcb : 0;
    *lpcb = sizeof(RASCONN);
    *lpcConnections = 1;
    if (room < sizeof(RASCONN)) {
        return kBufferTooSmall;
    }
    std::memset(lprasconn, 0, sizeof(RASCONN));
    lprasconn->dwSize = sizeof(RASCONN);
    lprasconn->hrasconn = kDemo;
    std::strcpy(lprasconn->szEntryName, "Demo");
    std::strcpy(lprasconn->szDeviceType, "modem");
    std::strcpy(lprasconn->szDeviceName, "Demo modem");
    return 0;
}

DWORD RasGetConnectStatusA(HRASCONN hrasconn, RASCONNSTATUS* lprasconnstatus) {
    if (lprasconnstatus == nullptr) {
        return kInvalidParameter;
    }
    if (lprasconnstatus->dwSize != sizeof(RASCONNSTATUS)) {
        return kInvalidSize;
    }
    if (hrasconn != kDemo) {
        return kInvalidHandle;
    }
    lprasconnstatus->rasconnstate = dialmeter::ras::RASCS_Connected;
    return 0;
}

const dialmeter::StaticLibrary::Entry kEntries[] = {
    {"RasEnumConnectionsA", dialmeter::proc(&RasEnumConnectionsA)},
    {"RasGetConnectStatusA", dialmeter::proc(&RasGetConnectStatusA)},
};

const dialmeter::MeterProgram kProgram = {
    "dialmeter-demo",
    "The Linux meter over a dial-up service of its own that lists one connection, \"Demo\",\n"
    "connected from the start: the figure counts at once, at the hourly rates of Data.ini in\n"
    "the program's folder, and the total is stored there as the real meter stores it.\n"
    "Ctrl+C ends it.\n",
    "  cp data/Data.ini build/ && build/dialmeter-demo   # what make demo does\n"};

}  // namespace

int main(int argc, char** argv) {
    dialmeter::StaticLibrary rasapi32("RasApi32.dll", kEntries);
    return dialmeter::meter_main(argc, argv, rasapi32, kProgram);
}
