// Remote Access Service on Linux: the dial-up connections are the network interfaces of the PPP
// link type (pppd's dial-up links, PPPoE, mobile broadband over PPP), asked of the kernel over
// rtnetlink at every call.
//   [X] RasEnumConnectionsA: the PPP interfaces in interface-index order; handle = interface index;
//       a dump the kernel interrupts asked again, with pauses, before the call gives ERROR_UNKNOWN
//   [X] RasGetConnectStatusA: RASCS_Connected while the interface is up and running,
//       RASCS_Authenticate while it is listed but not up yet, ERROR_INVALID_HANDLE once it is gone
//   [X] Windows' checks of the callers' sizes: ERROR_INVALID_SIZE, ERROR_BUFFER_TOO_SMALL
//   [ ] dialling, hanging up, phone-book entries, sub-entries, the newer record sizes
#pragma once

#include <cstdint>

#include "host/library.h"
#include "probe/ras_service.h"

namespace dialmeter::rtnetlink {

using ras::DWORD;

inline constexpr DWORD ERROR_SUCCESS = 0;
using ras::ERROR_BUFFER_TOO_SMALL;
using ras::ERROR_INVALID_HANDLE;
using ras::ERROR_INVALID_PARAMETER;
using ras::ERROR_INVALID_SIZE;
// The kernel could not be asked (no netlink socket, a failed dump).
using ras::ERROR_UNKNOWN;
// A listed interface that is not up yet: pppd has made it and negotiates the link (LCP,
// authentication, IPCP) before it brings it up.
using ras::RASCS_Authenticate;

inline constexpr char kDeviceType[] = "PPP";

DWORD RasEnumConnectionsA(ras::RASCONN* lprasconn, ras::LPDWORD lpcb, ras::LPDWORD lpcConnections);
DWORD RasGetConnectStatusA(ras::HRASCONN hrasconn, ras::RASCONNSTATUS* lprasconnstatus);

// From now on the calls ask over one socket, made at the first and kept for the process's
// run, instead of one of their own each: for a process that stays in the network namespace it
// started in, as the meter does. A failed call's socket is closed, and the next makes another.
void keep_socket();

// How many dumps of the links the kernel has interrupted in this process, each asked again:
// for the tests and the bench that churn interfaces.
std::uint64_t interrupted_dumps();

// The two as the library "RasApi32.dll" for the meter's platform table.
Library& rasapi32();

}  // namespace dialmeter::rtnetlink
