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
#include <string>
#include <string_view>
#include <vector>

#include "probe/ras_service.h"
#include "tests/win32/rasapi32_stub/stub_folder.h"

namespace {

using namespace dialmeter::ras;

// What the stand-in says of its modem.
constexpr std::string_view kDeviceType = "modem";
constexpr std::string_view kDeviceName = "Stand-in modem";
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
    if (DWORD error = check_enumeration(lprasconn, lpcb, lpcConnections)) {
        return error;
    }
    State state = read_state();
    if (state.fail) {
        return ERROR_UNKNOWN;
    }
    std::vector<std::string> names;
    for (std::size_t n = 0; n < state.connected.size(); ++n) {
        names.push_back("Connection " + std::to_string(n + 1));
    }
    return enumerate_connections(
        names.size(),
        [&](std::size_t n) {
            return ListedConnection{kHandleBase + static_cast<HRASCONN>(n), names[n], kDeviceType,
                                    kDeviceName};
        },
        lprasconn, lpcb, lpcConnections);
}

extern "C" DWORD DIALMETER_WINAPI RasGetConnectStatusA(HRASCONN hrasconn,
                                                       RASCONNSTATUS* lprasconnstatus) {
    if (DWORD error = check_status_record(lprasconnstatus)) {
        return error;
    }
    State state = read_state();
    if (state.fail) {
        return ERROR_UNKNOWN;
    }
    if (hrasconn < kHandleBase || hrasconn - kHandleBase >= state.connected.size()) {
        return ERROR_INVALID_HANDLE;
    }
    bool connected = state.connected[hrasconn - kHandleBase];
    return fill_status(
        {connected ? RASCS_Connected : RASCS_ConnectDevice, kDeviceType, kDeviceName},
        lprasconnstatus);
}
