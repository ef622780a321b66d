#include "glib_timer.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace dialmeter::wayland {

GlibTimer::GlibTimer(std::function<void()> tick)
    : tick_(std::move(tick)), fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0) {
        std::fprintf(stderr,
                     "dialmeter: a timer cannot be made: %s; the meter ends rather than run "
                     "without it\n",
                     std::strerror(errno));
        return;
    }
    GSource* source = g_unix_fd_source_new(fd_, G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(+[](int fd, GIOCondition, void* self) -> gboolean {
                              std::uint64_t expirations = 0;
                              // However many intervals have passed since the last tick, one tick is
                              // delivered.
                              if (read(fd, &expirations, sizeof expirations) ==
                                  static_cast<ssize_t>(sizeof expirations)) {
                                  static_cast<GlibTimer*>(self)->tick_();
                              }
                              return G_SOURCE_CONTINUE;
                          }),
                          this, nullptr);
    // GLib takes a source that may not recurse out of the poll while it is dispatched and puts
    // it back after, and each change wakes the context once more: two writes to its wakeup
    // descriptor and one more poll at every tick. The tick reads the timer before it runs, so
    // a tick within a tick (a question asked from it, whose loop runs on this context) is
    // what the question's loop is there for.
    g_source_set_can_recurse(source, TRUE);
    source_ = g_source_attach(source, nullptr);
    g_source_unref(source);
}

GlibTimer::~GlibTimer() {
    if (source_ != 0) {
        g_source_remove(source_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

void GlibTimer::set_interval(std::uint32_t milliseconds) {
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

}  // namespace dialmeter::wayland
