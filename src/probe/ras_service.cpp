#include "probe/ras_service.h"

#include <algorithm>
#include <cstring>

namespace dialmeter::ras {
namespace {

// A NUL-ended text cut to its field.
template <std::size_t N>
void copy_text(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

DWORD check_enumeration(const RASCONN* lprasconn, const DWORD* lpcb, const DWORD* lpcConnections) {
    if (lpcb == nullptr || lpcConnections == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (lprasconn != nullptr && lprasconn->dwSize != sizeof(RASCONN)) {
        return ERROR_INVALID_SIZE;
    }
    return 0;
}

DWORD enumerate_connections(std::size_t count,
                            const std::function<ListedConnection(std::size_t)>& connection,
                            RASCONN* lprasconn, LPDWORD lpcb, LPDWORD lpcConnections) {
    if (DWORD error = check_enumeration(lprasconn, lpcb, lpcConnections)) {
        return error;
    }
    const DWORD needed = static_cast<DWORD>(count * sizeof(RASCONN));
    const DWORD room = lprasconn != nullptr ? *lpcb : 0;
    *lpcb = needed;
    *lpcConnections = static_cast<DWORD>(count);
    if (needed > room) {
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t n = 0; n < count; ++n) {
        const ListedConnection listed = connection(n);
        RASCONN& record = lprasconn[n];
        std::memset(&record, 0, sizeof record);
        record.dwSize = sizeof record;
        record.hrasconn = listed.handle;
        copy_text(record.szEntryName, listed.entry_name);
        copy_text(record.szDeviceType, listed.device_type);
        copy_text(record.szDeviceName, listed.device_name);
    }
    return 0;
}

DWORD check_status_record(const RASCONNSTATUS* lprasconnstatus) {
    if (lprasconnstatus == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (lprasconnstatus->dwSize != sizeof(RASCONNSTATUS)) {
        return ERROR_INVALID_SIZE;
    }
    return 0;
}

DWORD fill_status(const ConnectionStatus& status, RASCONNSTATUS* lprasconnstatus) {
    lprasconnstatus->rasconnstate = status.state;
    lprasconnstatus->dwError = 0;
    copy_text(lprasconnstatus->szDeviceType, status.device_type);
    copy_text(lprasconnstatus->szDeviceName, status.device_name);
    return 0;
}

}  // namespace dialmeter::ras
