// A periodic timer on GLib's main context, driven by a timerfd on CLOCK_MONOTONIC: GLib's own
// timeouts follow the monotonic clock too, but they are made up from the time of their last
// dispatch and drift; a timerfd keeps its period and tells how many ticks were missed.
//   [X] whole milliseconds, 0 to 65535 as the host takes them; 0 gives no ticks
//   [X] a new interval restarts the count
//   [X] a late tick is delivered once: the ticks missed meanwhile are not made up
//   [X] no wakeup while stopped; one wakeup per tick while running
//   [X] ticks also while a modal question runs its own loop on the same context
//   [ ] time while the machine sleeps (suspend) does not count, as CLOCK_MONOTONIC has it
#pragma once

#include <cstdint>
#include <functional>

namespace dialmeter::wayland {

class GlibTimer {
  public:
    // `tick` runs on the event thread, from the default main context.
    explicit GlibTimer(std::function<void()> tick);
    ~GlibTimer();
    GlibTimer(const GlibTimer&) = delete;
    GlibTimer& operator=(const GlibTimer&) = delete;

    void set_interval(std::uint32_t milliseconds);
    std::uint32_t interval() const { return interval_; }
    // False when the system gave no timer (too many open files): it would never tick.
    bool ok() const { return fd_ >= 0; }

  private:
    std::function<void()> tick_;
    int fd_ = -1;
    unsigned source_ = 0;
    std::uint32_t interval_ = 0;
};

}  // namespace dialmeter::wayland
