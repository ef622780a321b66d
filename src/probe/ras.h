// Remote Access Service as the connection probe calls it: the ANSI records in the sizes
// the probe passes (412 and 160 bytes) and the two functions of "RasApi32.dll".
#pragma once

#include <cstddef>

#include "host/winapi.h"

namespace dialmeter::ras {

using namespace dialmeter::winapi;

// The connection handle as the records carry it: 32 bits.
using HRASCONN = DWORD;

inline constexpr DWORD RASCS_Connected = 0x2000;

inline constexpr std::size_t RAS_MaxEntryName = 256;
inline constexpr std::size_t RAS_MaxDeviceType = 16;
inline constexpr std::size_t RAS_MaxDeviceName = 128;

struct RASCONN {
    DWORD dwSize;
    HRASCONN hrasconn;
    char szEntryName[RAS_MaxEntryName + 1];
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};
static_assert(sizeof(RASCONN) == 412);
static_assert(offsetof(RASCONN, hrasconn) == 4);

struct RASCONNSTATUS {
    DWORD dwSize;
    DWORD rasconnstate;
    DWORD dwError;
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};
static_assert(sizeof(RASCONNSTATUS) == 160);
static_assert(offsetof(RASCONNSTATUS, rasconnstate) == 4);

using RasEnumConnectionsAFn = DWORD DIALMETER_WINAPI(RASCONN* lprasconn, LPDWORD lpcb,
                                                     LPDWORD lpcConnections);
using RasGetConnectStatusAFn = DWORD DIALMETER_WINAPI(HRASCONN hrasconn,
                                                      RASCONNSTATUS* lprasconnstatus);

}  // namespace dialmeter::ras
