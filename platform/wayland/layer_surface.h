// A surface of the layer-shell protocol that this program draws itself: made when shown and
// destroyed when hidden, so that each show starts from the protocol's first configure; its
// picture painted at the scale of the outputs it is on into its two buffers (shm_buffers.h).
//   [X] layer, anchor, margins, size, keyboard (none, or exclusive while shown), namespace
//   [X] the configure acknowledged before the first buffer, each later one too
//   [X] the output's scale: the largest of the outputs it is on (before it is on one, the
//       largest there is), the picture painted again when it changes
//   [X] closed by the compositor (its output gone): destroyed, and closed() says so until the
//       next show makes it anew
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "platform/picture/label_picture.h"
#include "platform/wayland/shm_buffers.h"

struct wl_output;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace dialmeter::wayland {

class Compositor;
class InputTarget;

class LayerSurface {
  public:
    struct Settings {
        std::string name_space;
        std::uint32_t layer = 3;   // overlay
        std::uint32_t anchor = 0;  // none: centred
        bool keyboard = false;     // exclusive while shown
        int top = 0;               // margins from the anchored edges, logical pixels
        int left = 0;
        int width = 1;  // logical pixels
        int height = 1;
    };
    // Paints the whole picture in device pixels at `scale`.
    using Paint = std::function<void(const picture::Pixels& pixels, int scale)>;

    LayerSurface(Compositor& compositor, Settings settings, InputTarget* input, Paint paint);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    void show();
    void hide();
    bool shown() const { return layer_surface_ != nullptr; }
    bool closed() const { return closed_; }
    // Once the compositor has configured it (so its picture is on its way to the screen).
    bool configured() const { return configured_; }
    int scale() const { return scale_; }

    void set_layer(std::uint32_t layer);
    void set_margins(int top, int left);
    void set_size(int width, int height);
    // The picture painted again and committed, once the surface is configured.
    void redraw();

  private:
    static void configure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                          std::uint32_t width, std::uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1* surface);
    void destroy();
    void rescale();

    Compositor& compositor_;
    Settings settings_;
    InputTarget* input_;
    Paint paint_;
    ShmBuffers buffers_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_surface_ = nullptr;
    bool configured_ = false;
    bool closed_ = false;
    int scale_ = 1;
    std::set<wl_output*> outputs_;
};

}  // namespace dialmeter::wayland
