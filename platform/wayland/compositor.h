// The connection to the Wayland compositor and the globals the meter binds: the compositor,
// shared memory, layer-shell, the seat and the outputs (for their scales).
//   [X] layer-shell (zwlr_layer_shell_v1) up to version 4, as the compositor offers it
//   [X] outputs as they come and go (one unplugged, turned off and on again), with their scale
//   [X] the seat's pointer and keyboard as the seat offers them (input.h)
//   [ ] several seats: the first one only
#pragma once

#include <cstdint>
#include <map>
#include <memory>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct zwlr_layer_shell_v1;

namespace dialmeter::wayland {

class Input;

class Compositor {
  public:
    // Connects to the compositor WAYLAND_DISPLAY names and binds its globals in one round trip;
    // ok() is false when there is no compositor to connect to.
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool ok() const { return display_ != nullptr; }
    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layer_shell() const { return layer_shell_; }
    Input& input() { return *input_; }

    // The output's scale (1 until it says), and the largest of them all: the guess for a
    // surface before it is shown on one.
    int scale_of(wl_output* output) const;
    int largest_scale() const;

  private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void global_remove(void* data, wl_registry* registry, std::uint32_t name);

    struct Output {
        wl_output* output = nullptr;
        int scale = 1;
    };

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layer_shell_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seat_name_ = 0;
    std::map<std::uint32_t, std::unique_ptr<Output>> outputs_;  // by global name
    std::unique_ptr<Input> input_;
};

}  // namespace dialmeter::wayland
