#include "glib_timer.h"

#include <glib-unix.h>

#include <utility>

namespace dialmeter::wayland {

GlibTimer::GlibTimer(std::function<void()> tick) : tick_(std::move(tick)) {
    if (!period_.ok()) {
        return;
    }
    source_ = g_unix_fd_add(
        period_.fd(), G_IO_IN,
        [](int, GIOCondition, void* self) -> gboolean {
            auto* timer = static_cast<GlibTimer*>(self);
            if (timer->period_.take_tick()) {
                timer->tick_();
            }
            return G_SOURCE_CONTINUE;
        },
        this);
}

GlibTimer::~GlibTimer() {
    if (source_ != 0) {
        g_source_remove(source_);
    }
}

}  // namespace dialmeter::wayland
