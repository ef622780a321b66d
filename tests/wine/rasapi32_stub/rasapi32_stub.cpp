// A stand-in "RasApi32.dll" for the meter's tests under Wine: the two functions the probe calls,
// over connections that a state file beside the DLL lists.
//  [X] RasEnumConnectionsA: the 412-byte records, size checks, ERROR_BUFFER_TOO_SMALL
//  [X] RasGetConnectStatusA: the 160-byte record; RASCS_Connected for a connected entry
//  [X] the state file read afresh at every call, so a test changes the dial-up state while the
//      meter runs
//  [ ] dialling, hanging up and every other RAS function
//
// The state file "ras-state.txt" holds words, one per listed connection in order: "connected"
// or "dialling". "none", an empty file or no file lists none; "fail" makes both calls fail.
#include <cstring>
#include <string>
#include <vector>

#include "probe/ras.h"
#include "stub_folder.h"

namespace {

using namespace dialmeter::ras;

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorBufferTooSmall = 603;
constexpr DWORD kErrorInvalidSize = 632;
constexpr DWORD kErrorUnknown = 31;
// A state before RASCS_Connected: the modem is still dialling.
constexpr DWORD kRascsConnectDevice = 2;
// Handles of the listed connections: the base plus their place in the list.
constexpr HRASCONN kHandleBase = 0x5100;

struct State {
    bool fail = false;
    std::vector<bool> connected;  // one per listed connection
};

State read_state() {
    State state;
    std::string text = stub_read_state_file();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
               text[i] != '\n') {
            ++i;
        }
        std::string word = text.substr(start, i - start);
        if (word == "connected") {
            state.connected.push_back(true);
        } else if (word == "dialling") {
            state.connected.push_back(false);
        } else if (word == "fail") {
            state.fail = true;
        }
    }
    return state;
}

}  // namespace

extern "C" DWORD DIALMETER_WINAPI RasEnumConnectionsA(RASCONN* lprasconn, LPDWORD lpcb,
                                                      LPDWORD lpcConnections) {
    if (lprasconn == nullptr || lpcb == nullptr || lpcConnections == nullptr) {
        return kErrorUnknown;
    }
    if (lprasconn->dwSize != sizeof(RASCONN)) {
        return kErrorInvalidSize;
    }
    State state = read_state();
    if (state.fail) {
        return kErrorUnknown;
    }
    DWORD needed = static_cast<DWORD>(state.connected.size() * sizeof(RASCONN));
    if (*lpcb < needed) {
        *lpcb = needed;
        *lpcConnections = 0;
        return kErrorBufferTooSmall;
    }
    for (std::size_t i = 0; i < state.connected.size(); ++i) {
        RASCONN& record = lprasconn[i];
        std::memset(&record, 0, sizeof record);
        record.dwSize = sizeof(RASCONN);
        record.hrasconn = kHandleBase + static_cast<HRASCONN>(i);
        std::string name = "Connection " + std::to_string(i + 1);
        std::memcpy(record.szEntryName, name.c_str(), name.size() + 1);
        std::memcpy(record.szDeviceType, "modem", 6);
        std::memcpy(record.szDeviceName, "Stand-in modem", 15);
    }
    *lpcb = needed;
    *lpcConnections = static_cast<DWORD>(state.connected.size());
    return 0;
}

extern "C" DWORD DIALMETER_WINAPI RasGetConnectStatusA(HRASCONN hrasconn,
                                                       RASCONNSTATUS* lprasconnstatus) {
    if (lprasconnstatus == nullptr) {
        return kErrorUnknown;
    }
    if (lprasconnstatus->dwSize != sizeof(RASCONNSTATUS)) {
        return kErrorInvalidSize;
    }
    State state = read_state();
    if (state.fail) {
        return kErrorUnknown;
    }
    if (hrasconn < kHandleBase || hrasconn - kHandleBase >= state.connected.size()) {
        return kErrorInvalidHandle;
    }
    bool connected = state.connected[hrasconn - kHandleBase];
    lprasconnstatus->rasconnstate = connected ? RASCS_Connected : kRascsConnectDevice;
    lprasconnstatus->dwError = 0;
    std::memcpy(lprasconnstatus->szDeviceType, "modem", 6);
    std::memcpy(lprasconnstatus->szDeviceName, "Stand-in modem", 15);
    return 0;
}
