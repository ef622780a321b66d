// A periodic timer on FLTK's event thread, its period a timerfd (timerfd_period.h, whose
// contract it keeps): FLTK 1.3's own timeouts follow the wall clock, so a change of the clock
// (by hand, by NTP) would make them burst or stall; the monotonic clock does neither.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/linux/timerfd_period.h"

namespace dialmeter::linux_host {

class MonotonicTimer {
  public:
    // `tick` runs on the event thread, from Fl::wait or from read_tick.
    explicit MonotonicTimer(std::function<void()> tick);
    ~MonotonicTimer();
    MonotonicTimer(const MonotonicTimer&) = delete;
    MonotonicTimer& operator=(const MonotonicTimer&) = delete;

    void set_interval(std::uint32_t milliseconds) { period_.set_interval(milliseconds); }
    std::uint32_t interval() const { return period_.interval(); }
    // False when the system gave no timer (too many open files): it would never tick.
    bool ok() const { return period_.ok(); }

    // For a loop that waits on the descriptor itself (-1 when there is no timer): read_tick,
    // once it is readable, delivers the tick as FLTK's wait would.
    int fd() const { return period_.fd(); }
    void read_tick() { ready(period_.fd(), this); }

  private:
    static void ready(int fd, void* self);

    std::function<void()> tick_;
    TimerfdPeriod period_;
};

}  // namespace dialmeter::linux_host
