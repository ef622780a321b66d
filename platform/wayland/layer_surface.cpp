/*
 * Takes a layer-shell surface through its life: show() creates it and commits it empty,
 * configure() acknowledges the compositor's answer, and redraw() then paints, attaches and commits
 * a buffer. The setters store into settings_ first, so a change made while hidden takes effect at
 * the next show(). destroy() is the common end for hide(), a close by the compositor and the
 * destructor; it leaves settings_ and buffers_ in place for another show().
 */
#include "platform/wayland/layer_surface.h"

#include <wayland-client.h>

#include <algorithm>
#include <utility>

#include "platform/wayland/compositor.h"
#include "platform/wayland/input.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace dialmeter::wayland {

// The compositor is held by reference and the input target by plain pointer, so the compositor
// must outlive this object and the target must live as long as the surface is shown.
LayerSurface::LayerSurface(Compositor& compositor, Settings settings, InputTarget* input,
                           Paint paint)
    : compositor_(compositor),
      settings_(std::move(settings)),
      input_(input),
      paint_(std::move(paint)),
      buffers_(compositor.shm()) {}

LayerSurface::~LayerSurface() {
    destroy();
}

void LayerSurface::show() {
    // A second show() changes nothing, and without layer-shell the surface just stays hidden,
    // which shown() reports.
    if (layer_surface_ != nullptr || compositor_.layer_shell() == nullptr) {
        return;
    }
    closed_ = false;
    configured_ = false;
    // Outputs entered by the previous surface do not count for the new one, which starts on none.
    outputs_.clear();
    surface_ = wl_compositor_create_surface(compositor_.compositor());
    route_input(surface_, input_);
    static const wl_surface_listener surface_listener = {
        [](void* data, wl_surface*, wl_output* output) {
            auto* self = static_cast<LayerSurface*>(data);
            self->outputs_.insert(output);
            self->rescale();
        },
        [](void* data, wl_surface*, wl_output* output) {
            auto* self = static_cast<LayerSurface*>(data);
            self->outputs_.erase(output);
            self->rescale();
        },
    };
    wl_surface_add_listener(surface_, &surface_listener, this);
    // The null output leaves the choice of output to the compositor.
    layer_surface_ =
        zwlr_layer_shell_v1_get_layer_surface(compositor_.layer_shell(), surface_, nullptr,
                                              settings_.layer, settings_.name_space.c_str());
    static const zwlr_layer_surface_v1_listener listener = {&LayerSurface::configure,
                                                            &LayerSurface::closed};
    zwlr_layer_surface_v1_add_listener(layer_surface_, &listener, this);
    zwlr_layer_surface_v1_set_size(layer_surface_, static_cast<std::uint32_t>(settings_.width),
                                   static_cast<std::uint32_t>(settings_.height));
    zwlr_layer_surface_v1_set_anchor(layer_surface_, settings_.anchor);
    // The protocol's order is top, right, bottom, left.
    zwlr_layer_surface_v1_set_margin(layer_surface_, settings_.top, 0, 0, settings_.left);
    // Zero reserves no space on the output, but lets the compositor move the surface clear of
    // others that do.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_surface_, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_surface_, settings_.keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                           : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // No output is known yet, so the first picture is painted for the largest scale; rescale()
    // corrects it once an enter event arrives.
    scale_ = compositor_.largest_scale();
    // Committed without a buffer: the compositor answers with the first configure.
    wl_surface_commit(surface_);
}

void LayerSurface::hide() {
    // Hiding also forgets a close by the compositor, so closed() is true only for a surface that
    // was lost and not hidden since.
    closed_ = false;
    destroy();
}

void LayerSurface::destroy() {
    // The role object goes before its wl_surface, as the protocol demands. The null checks allow
    // repeated calls, such as the destructor after hide().
    if (layer_surface_ != nullptr) {
        zwlr_layer_surface_v1_destroy(layer_surface_);
        layer_surface_ = nullptr;
    }
    if (surface_ != nullptr) {
        route_input(surface_, nullptr);
        wl_surface_destroy(surface_);
        surface_ = nullptr;
    }
    configured_ = false;
}

void LayerSurface::configure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                             std::uint32_t, std::uint32_t) {
    auto* self = static_cast<LayerSurface*>(data);
    // The acknowledgement has to precede the commit that redraw() makes. The size the compositor
    // suggests is ignored in favour of settings_.
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    self->configured_ = true;
    self->redraw();
}

void LayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
    auto* self = static_cast<LayerSurface*>(data);
    self->destroy();
    self->closed_ = true;
}

// On outputs of scale 1 and 2 the result is 2, and it falls to 1 when the second is left. An
// unchanged scale costs no repaint.
void LayerSurface::rescale() {
    int scale = 1;
    for (wl_output* output : outputs_) {
        scale = std::max(scale, compositor_.scale_of(output));
    }
    if (outputs_.empty()) {
        scale = compositor_.largest_scale();
    }
    if (scale != scale_) {
        scale_ = scale;
        redraw();
    }
}

void LayerSurface::set_layer(std::uint32_t layer) {
    settings_.layer = layer;
    if (layer_surface_ == nullptr) {
        return;
    }
    // The set_layer request exists from version 2 on. Below that the layer is fixed at creation,
    // so the surface is made again with the stored settings and has to be configured anew.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layer_surface_)) >= 2) {
        zwlr_layer_surface_v1_set_layer(layer_surface_, layer);
        wl_surface_commit(surface_);
    } else {
        destroy();
        show();
    }
}

void LayerSurface::set_margins(int top, int left) {
    settings_.top = top;
    settings_.left = left;
    if (layer_surface_ != nullptr) {
        zwlr_layer_surface_v1_set_margin(layer_surface_, top, 0, 0, left);
        // Margins are pending state until a commit; the picture is untouched, so no buffer is
        // needed.
        wl_surface_commit(surface_);
    }
}

void LayerSurface::set_size(int width, int height) {
    settings_.width = width;
    settings_.height = height;
    if (layer_surface_ != nullptr) {
        zwlr_layer_surface_v1_set_size(layer_surface_, static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height));
        // Before the first configure this returns at once, and the new size goes out with the
        // commit made after it.
        redraw();
    }
}

void LayerSurface::redraw() {
    if (!configured_ || surface_ == nullptr) {
        return;
    }
    // Settings are logical pixels, the buffer device pixels: 89 x 34 at scale 2 takes 178 x 68.
    ShmBuffers::Taken taken = buffers_.take(settings_.width * scale_, settings_.height * scale_);
    if (taken.buffer == nullptr) {
        return;
    }
    paint_(taken.pixels, scale_);
    wl_surface_attach(surface_, taken.buffer, 0, 0);
    wl_surface_set_buffer_scale(surface_, scale_);
    // damage_buffer, from version 4 on, counts in buffer pixels, while the older request counts in
    // logical ones.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4) {
        wl_surface_damage_buffer(surface_, 0, 0, taken.pixels.width, taken.pixels.height);
    } else {
        wl_surface_damage(surface_, 0, 0, settings_.width, settings_.height);
    }
    wl_surface_commit(surface_);
}

}  // namespace dialmeter::wayland
