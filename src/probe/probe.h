// The dial-up connection probe: is the first connection that Remote Access Service lists
// connected? Asked afresh at every call; nothing of an answer is kept for the next call.
#pragma once

#include <cstdlib>
#include <memory>

#include "host/library.h"
#include "probe/ras.h"

namespace dialmeter {

class ConnectionProbe {
  public:
    // RasApi32.dll's two functions, bound by name on their first call.
    explicit ConnectionProbe(Library& rasapi32);

    // True exactly when the first listed connection is in the state RASCS_Connected. No result
    // code is looked at: every failure shows as false, and so does a RasApi32.dll that cannot
    // be loaded or lacks one of the two functions.
    bool first_connected();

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
};

}  // namespace dialmeter
