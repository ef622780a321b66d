// The period of a host's timer: a timerfd on CLOCK_MONOTONIC, which each host's event loop
// waits on (FLTK's and GLib's own timeouts follow the wall clock or drift from their last
// dispatch). The timer contract both hosts keep:
//   [X] whole milliseconds, 0 to 65535 as the host takes them; 0 gives no ticks
//   [X] a new interval restarts the count
//   [X] a late tick is delivered once: the ticks missed meanwhile are not made up
//   [X] no wakeup while stopped; one wakeup per tick while running
//   [ ] time while the machine sleeps (suspend) does not count, as CLOCK_MONOTONIC has it
#pragma once

#include <cstdint>

namespace dialmeter::linux_host {

class TimerfdPeriod {
  public:
    // Says so on standard error when the system gives no timer (too many open files).
    TimerfdPeriod();
    ~TimerfdPeriod();
    TimerfdPeriod(const TimerfdPeriod&) = delete;
    TimerfdPeriod& operator=(const TimerfdPeriod&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Readable when a tick is due; -1 when there is no timer.
    int fd() const { return fd_; }

    void set_interval(std::uint32_t milliseconds);
    std::uint32_t interval() const { return interval_; }

    // Once the descriptor is readable: true when a tick is to be delivered, one however many
    // intervals have passed since the last.
    bool take_tick();

  private:
    int fd_ = -1;
    std::uint32_t interval_ = 0;
};

}  // namespace dialmeter::linux_host
