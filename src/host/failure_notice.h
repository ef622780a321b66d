// A failure that the unattended meter says where its host reports errors: once per cause, so
// that a store failing every five minutes for a day says so once, and once more when it clears.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace dialmeter {

class FailureNotice {
  public:
    // `cause` tells one failure from another (the file, the step, the reason); `text` is what
    // is said, the first time that cause is met.
    void failed(Host& host, std::string_view event, std::string_view cause, std::string_view text) {
        if (cause != cause_) {
            cause_.assign(cause);
            host.report_error(event, text);
        }
    }

    // Said only when a failure was said before.
    void cleared(Host& host, std::string_view event, std::string_view text) {
        if (!cause_.empty()) {
            cause_.clear();
            host.report_error(event, text);
        }
    }

    bool failing() const { return !cause_.empty(); }

  private:
    std::string cause_;
};

}  // namespace dialmeter
