#include "platform/x11/monotonic_timer.h"

#include <FL/Fl.H>

#include <utility>

namespace dialmeter::linux_host {

MonotonicTimer::MonotonicTimer(std::function<void()> tick) : tick_(std::move(tick)) {
    if (period_.ok()) {
        Fl::add_fd(period_.fd(), FL_READ, &MonotonicTimer::ready, this);
    }
}

MonotonicTimer::~MonotonicTimer() {
    if (period_.ok()) {
        Fl::remove_fd(period_.fd());
    }
}

void MonotonicTimer::ready(int, void* self) {
    auto* timer = static_cast<MonotonicTimer*>(self);
    if (timer->period_.take_tick()) {
        timer->tick_();
    }
}

}  // namespace dialmeter::linux_host
