// The dial-up connection probe: is the first connection that Remote Access Service lists
// connected? Asked afresh at every call; nothing of an answer is kept for the next call. A
// service that cannot be asked gives no answer, which is not "not connected": only a real
// answer may end a session.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "host/library.h"
#include "probe/ras.h"

namespace dialmeter {

enum class Probed {
    connected,      // the first listed connection is in the state RASCS_Connected
    not_connected,  // none is listed, the first is in another state, or it is gone
    unanswered,     // the service could not be asked: the meter takes the connection as it was
};

class ConnectionProbe {
  public:
    // RasApi32.dll's two functions, bound by name on their first call.
    explicit ConnectionProbe(Library& rasapi32);

    // The first listed connection's state. The enumeration failing (any error of
    // RasEnumConnectionsA), or the status call failing for a listed connection otherwise than
    // by its being gone (ERROR_INVALID_HANDLE, ERROR_NO_CONNECTION), is no answer. A
    // RasApi32.dll that cannot be loaded or lacks one of the two functions answers
    // not_connected: there is no dial-up service at all.
    Probed first_connected();
    // Which call gave no answer the last time, and its error: "RasEnumConnectionsA gave 635".
    const std::string& unanswered_why() const { return why_; }

  private:
    Declared<ras::RasEnumConnectionsAFn> RasEnumConnectionsA;
    Declared<ras::RasGetConnectStatusAFn> RasGetConnectStatusA;

    static constexpr ras::DWORD kRecords = 256;
    // The enumeration buffer, all zero bytes between calls. Taken zeroed from the allocator
    // (calloc), not zeroed here: memory fresh from the system is zero already, and its pages
    // that no call fills are then never touched and cost no memory.
    struct Free {
        void operator()(ras::RASCONN* records) const { std::free(records); }
    };
    std::unique_ptr<ras::RASCONN[], Free> connections_;
    std::string why_;
};

}  // namespace dialmeter
