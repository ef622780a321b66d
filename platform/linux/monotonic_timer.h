// A periodic timer on FLTK's event thread, driven by a timerfd on CLOCK_MONOTONIC. FLTK 1.3's
// own timeouts follow the wall clock, so a change of the clock (by hand, by NTP) would make
// them burst or stall; the monotonic clock does neither.
//   [X] whole milliseconds, 0 to 65535 as the host takes them; 0 gives no ticks
//   [X] a new interval restarts the count
//   [X] a late tick is delivered once: the ticks missed meanwhile are not made up
//   [X] no wakeup while stopped; one wakeup per tick while running
//   [ ] time while the machine sleeps (suspend) does not count, as CLOCK_MONOTONIC has it
#pragma once

#include <cstdint>
#include <functional>

namespace dialmeter::linux_host {

class MonotonicTimer {
  public:
    // `tick` runs on the event thread, from Fl::wait or from read_tick.
    explicit MonotonicTimer(std::function<void()> tick);
    ~MonotonicTimer();
    MonotonicTimer(const MonotonicTimer&) = delete;
    MonotonicTimer& operator=(const MonotonicTimer&) = delete;

    void set_interval(std::uint32_t milliseconds);
    std::uint32_t interval() const { return interval_; }
    // False when the system gave no timer (too many open files): it would never tick.
    bool ok() const { return fd_ >= 0; }

    // For a loop that waits on the descriptor itself (-1 when there is no timer): read_tick,
    // once it is readable, delivers the tick as FLTK's wait would.
    int fd() const { return fd_; }
    void read_tick() { ready(fd_, this); }

  private:
    static void ready(int fd, void* self);

    std::function<void()> tick_;
    int fd_ = -1;
    std::uint32_t interval_ = 0;
};

}  // namespace dialmeter::linux_host
