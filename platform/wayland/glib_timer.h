// A periodic timer on GLib's main context, its period a timerfd (timerfd_period.h, whose
// contract it keeps): GLib's own timeouts follow the monotonic clock too, but they are made up
// from the time of their last dispatch and drift; a timerfd keeps its period and tells how many
// ticks were missed.
//   [X] ticks also while a modal question runs its own loop on the same context
#pragma once

#include <cstdint>
#include <functional>

#include "timerfd_period.h"

namespace dialmeter::wayland {

class GlibTimer {
  public:
    // `tick` runs on the event thread, from the default main context.
    explicit GlibTimer(std::function<void()> tick);
    ~GlibTimer();
    GlibTimer(const GlibTimer&) = delete;
    GlibTimer& operator=(const GlibTimer&) = delete;

    void set_interval(std::uint32_t milliseconds) { period_.set_interval(milliseconds); }
    std::uint32_t interval() const { return period_.interval(); }
    // False when the system gave no timer (too many open files): it would never tick.
    bool ok() const { return period_.ok(); }

  private:
    std::function<void()> tick_;
    linux_host::TimerfdPeriod period_;
    unsigned source_ = 0;
};

}  // namespace dialmeter::wayland
