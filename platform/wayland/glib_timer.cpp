#include "glib_timer.h"

#include <glib-unix.h>

#include <utility>

namespace dialmeter::wayland {

GlibTimer::GlibTimer(std::function<void()> tick) : tick_(std::move(tick)) {
    if (!period_.ok()) {
        return;
    }
    GSource* source = g_unix_fd_source_new(period_.fd(), G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(+[](int, GIOCondition, void* self) -> gboolean {
                              auto* timer = static_cast<GlibTimer*>(self);
                              if (timer->period_.take_tick()) {
                                  timer->tick_();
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
}

}  // namespace dialmeter::wayland
