// The meter's own drawing of a surface GDK made and mapped: two buffers of shared memory kept for
// the whole run and used in turn, each attached and committed straight on the surface.
// GDK's pass over a frame, for the one change the meter makes between its shows (the label's
// text), costs several times the meter's whole tick: its frame clock's phases, a new memfd,
// mapping and buffer at each frame (the compositor still holds the last one when the next is
// drawn, and GDK reuses only a buffer given back), and a frame callback to wait for.
//   [X] the picture drawn whole, at the surface's scale, into a buffer the compositor gave back
//       (premultiplied ARGB, as the compositor and cairo take it)
//   [X] no frame callback: nothing waits for the compositor
//   [X] the buffers' events on a queue of their own, read only when a buffer is wanted
//   [ ] a surface GDK has not drawn yet (not configured, or mapped anew): GDK draws it
#pragma once

#include <array>
#include <cstddef>
#include <functional>

struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_surface;

namespace dialmeter::wayland {

class ShmCanvas {
  public:
    explicit ShmCanvas(wl_display* display) : display_(display) {}
    ~ShmCanvas();
    ShmCanvas(const ShmCanvas&) = delete;
    ShmCanvas& operator=(const ShmCanvas&) = delete;

    // The picture's pixels: width x height device pixels, `stride` bytes a row.
    using Paint = std::function<void(unsigned char* pixels, int width, int height, int stride)>;

    // Has `paint` draw the picture of a surface of width x height logical pixels at `scale`, and
    // commits it on `surface`. False when it drew nothing (no shared memory, or the compositor
    // holds both buffers): the caller has GDK draw it.
    bool present(wl_surface* surface, int width, int height, int scale, const Paint& paint);

  private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        unsigned char* pixels = nullptr;
        bool busy = false;
    };

    bool bind_shm();
    bool allocate(int width, int height);
    void free_buffers();

    wl_display* display_;
    wl_event_queue* queue_ = nullptr;
    wl_shm* shm_ = nullptr;
    bool bound_ = false;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::array<Buffer, 2> buffers_{};
};

}  // namespace dialmeter::wayland
