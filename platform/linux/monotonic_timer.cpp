#include "monotonic_timer.h"

#include <FL/Fl.H>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace dialmeter::linux_host {

MonotonicTimer::MonotonicTimer(std::function<void()> tick)
    : tick_(std::move(tick)), fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0) {
        std::fprintf(stderr,
                     "dialmeter: a timer cannot be made: %s; the meter ends rather than run "
                     "without it\n",
                     std::strerror(errno));
        return;
    }
    Fl::add_fd(fd_, FL_READ, &MonotonicTimer::ready, this);
}

MonotonicTimer::~MonotonicTimer() {
    if (fd_ >= 0) {
        Fl::remove_fd(fd_);
        close(fd_);
    }
}

void MonotonicTimer::set_interval(std::uint32_t milliseconds) {
    interval_ = milliseconds;
    if (fd_ < 0) {
        return;
    }
    itimerspec period{};
    period.it_interval.tv_sec = milliseconds / 1000;
    period.it_interval.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // The first tick one interval from now; all zero disarms.
    period.it_value = period.it_interval;
    // Re-arming also clears expirations not yet read, so no tick of the old interval follows.
    timerfd_settime(fd_, 0, &period, nullptr);
}

void MonotonicTimer::ready(int fd, void* self) {
    std::uint64_t expirations = 0;
    // However many intervals have passed since the last tick, one tick is delivered.
    if (read(fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
        return;
    }
    static_cast<MonotonicTimer*>(self)->tick_();
}

}  // namespace dialmeter::linux_host
