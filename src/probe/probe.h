// The dial-up connection probe: is the first connection that Remote Access Service lists
// connected? Asked afresh at every call; nothing of an answer is kept for the next call.
#pragma once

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
    // The enumeration buffer, all zero bytes between calls.
    std::unique_ptr<ras::RASCONN[]> connections_;
};

}  // namespace dialmeter
