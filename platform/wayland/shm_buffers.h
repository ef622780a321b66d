// Two buffers of shared memory for one surface, used in turn: a buffer the compositor holds is
// busy until it releases it, and the picture goes into the other one.
//   [X] premultiplied ARGB, as the compositor takes it
//   [X] made again at a new size (another scale); kept otherwise for the whole run
//   [X] both held (a compositor that keeps the last buffer of a surface it unmapped): a new
//       pair, the held ones left to the compositor
#pragma once

#include <array>
#include <cstddef>

#include "platform/picture/label_picture.h"

struct wl_buffer;
struct wl_shm;

namespace dialmeter::wayland {

class ShmBuffers {
  public:
    explicit ShmBuffers(wl_shm* shm) : shm_(shm) {}
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    struct Taken {
        wl_buffer* buffer = nullptr;  // nullptr: no shared memory to be had
        picture::Pixels pixels;
    };
    // A buffer of width x height device pixels that the compositor does not hold; it counts as
    // held from now on, until the compositor releases it.
    Taken take(int width, int height);

  private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        std::uint32_t* pixels = nullptr;
        bool busy = false;
    };

    bool allocate(int width, int height);
    void free_buffers();

    wl_shm* shm_;
    int width_ = 0;
    int height_ = 0;
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::array<Buffer, 2> buffers_{};
};

}  // namespace dialmeter::wayland
