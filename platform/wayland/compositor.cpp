/*
 * Connects to the Wayland display and keeps the globals the meter needs for as long as the
 * connection lives. The constructor registers for registry events and waits through two round
 * trips, during which global() binds what is announced. Later announcements and removals arrive
 * through the same listener whenever the display's events are dispatched, so outputs and the seat
 * can change at run time. Each output's scale is written by its own listener and read back by the
 * scale queries.
 */
#include "platform/wayland/compositor.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "platform/wayland/input.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace dialmeter::wayland {

namespace {

const wl_output_listener g_output_listener = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {},
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void*, wl_output*) {},
    [](void* data, wl_output*, std::int32_t factor) { *static_cast<int*>(data) = factor; },
    nullptr,  // name and description: not sent at the version bound
    nullptr,
};

// Binds at the lower of the two versions, since asking for more than the compositor offers is a
// protocol error: offered 6 and wanted 4 gives 4, offered 3 gives 3.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

Compositor::Compositor() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        // input_ stays null here, so input() may be called only when ok() is true.
        return;
    }
    // Must exist before events are dispatched: global() attaches the seat to it.
    input_ = std::make_unique<Input>();
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {&Compositor::global, &Compositor::global_remove};
    wl_registry_add_listener(registry_, &listener, this);
    // The globals, then what binding them told (the outputs' scales, the seat's devices).
    wl_display_roundtrip(display_);
    wl_display_roundtrip(display_);
}

Compositor::~Compositor() {
    if (display_ == nullptr) {
        return;
    }
    // Released first, while the seat it was attached to still exists; the registry and the
    // connection go last, after the objects bound through them.
    input_.reset();
    for (auto& [name, output] : outputs_) {
        wl_output_destroy(output->output);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (layer_shell_ != nullptr) {
        zwlr_layer_shell_v1_destroy(layer_shell_);
    }
    if (shm_ != nullptr) {
        wl_shm_destroy(shm_);
    }
    if (compositor_ != nullptr) {
        wl_compositor_destroy(compositor_);
    }
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void Compositor::global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version) {
    auto* self = static_cast<Compositor*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && self->compositor_ == nullptr) {
        self->compositor_ =
            bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && self->shm_ == nullptr) {
        self->shm_ = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
               self->layer_shell_ == nullptr) {
        self->layer_shell_ =
            bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
        self->seat_ = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        self->seat_name_ = name;
        // Attached at once, before the second round trip, so the seat's first events can be
        // received during it.
        self->input_->attach(self->seat_);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
        auto output = std::make_unique<Output>();
        output->output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        // The listener keeps a pointer to scale. The Output is on the heap, so that address stays
        // valid when its owner moves into the map.
        wl_output_add_listener(output->output, &g_output_listener, &output->scale);
        self->outputs_[name] = std::move(output);
    }
}

// Removal gives only the global's numeric name, hence the map's key and seat_name_.
void Compositor::global_remove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<Compositor*>(data);
    auto found = self->outputs_.find(name);
    if (found != self->outputs_.end()) {
        wl_output_destroy(found->second->output);
        self->outputs_.erase(found);
    } else if (self->seat_ != nullptr && name == self->seat_name_) {
        self->input_->attach(nullptr);
        wl_seat_destroy(self->seat_);
        // Cleared so that a seat announced later can be bound.
        self->seat_ = nullptr;
    }
}

int Compositor::scale_of(wl_output* output) const {
    for (const auto& [name, known] : outputs_) {
        if (known->output == output) {
            // Keeps the result usable as a multiplier, at least 1, whatever the output reported.
            return std::max(1, known->scale);
        }
    }
    return 1;
}

int Compositor::largest_scale() const {
    int scale = 1;
    for (const auto& [name, output] : outputs_) {
        scale = std::max(scale, output->scale);
    }
    return scale;
}

}  // namespace dialmeter::wayland
