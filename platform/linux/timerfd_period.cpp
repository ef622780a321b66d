#include "platform/linux/timerfd_period.h"
#include "text/translation.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dialmeter::linux_host {

TimerfdPeriod::TimerfdPeriod() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0) {
        std::fputs(trf("dialmeter: a timer cannot be made: %s; the meter ends rather than run "
                       "without it\n",
                       std::strerror(errno))
                       .c_str(),
                   stderr);
    }
}

TimerfdPeriod::~TimerfdPeriod() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void TimerfdPeriod::set_interval(std::uint32_t milliseconds) {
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

bool TimerfdPeriod::take_tick() {
    std::uint64_t expirations = 0;
    return read(fd_, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations);
}

}  // namespace dialmeter::linux_host
