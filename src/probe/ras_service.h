// What every dial-up service of ours answers through RasApi32.dll's two functions: the
// simulated one, the Linux one over rtnetlink and the stand-in the Windows tests load. Each
// knows only its own connections; how the caller's records are checked and filled, and the
// codes it gets back, are Remote Access Service's and the same for all.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "probe/ras.h"

namespace dialmeter::ras {

inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr DWORD ERROR_INVALID_SIZE = 632;
inline constexpr DWORD ERROR_UNKNOWN = 635;

// States of the dialling sequence before RASCS_Connected.
inline constexpr DWORD RASCS_ConnectDevice = 2;
inline constexpr DWORD RASCS_Authenticate = 5;

struct ListedConnection {
    HRASCONN handle;
    std::string_view entry_name;
    std::string_view device_type;
    std::string_view device_name;
};

struct ConnectionStatus {
    DWORD state;
    std::string_view device_type;
    std::string_view device_name;
};

// The checks RasEnumConnectionsA makes of the caller's arguments before it lists anything:
// ERROR_INVALID_PARAMETER without the two counts, ERROR_INVALID_SIZE for a first record of
// another size, else 0.
DWORD check_enumeration(const RASCONN* lprasconn, const DWORD* lpcb, const DWORD* lpcConnections);

// RasEnumConnectionsA's answer for `count` connections, the n-th given by connection(n): the
// checks above, then ERROR_BUFFER_TOO_SMALL with the size and count needed when the records do not
// fit (a null buffer asks for the size), else every record filled and 0.
DWORD enumerate_connections(std::size_t count,
                            const std::function<ListedConnection(std::size_t)>& connection,
                            RASCONN* lprasconn, LPDWORD lpcb, LPDWORD lpcConnections);

// The check RasGetConnectStatusA makes of the caller's record before it looks for the
// connection: ERROR_INVALID_PARAMETER for none, ERROR_INVALID_SIZE for another size, else 0.
DWORD check_status_record(const RASCONNSTATUS* lprasconnstatus);

// Fills a checked status record; 0.
DWORD fill_status(const ConnectionStatus& status, RASCONNSTATUS* lprasconnstatus);

}  // namespace dialmeter::ras
