#include "shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace dialmeter::wayland {

namespace {

const wl_buffer_listener g_buffer_listener = {
    [](void* data, wl_buffer*) { *static_cast<bool*>(data) = false; },
};

}  // namespace

ShmCanvas::~ShmCanvas() {
    free_buffers();
    if (shm_ != nullptr) {
        wl_shm_destroy(shm_);
    }
    if (queue_ != nullptr) {
        wl_event_queue_destroy(queue_);
    }
}

// Once, at the first picture: the start shows GDK's first frame without waiting on this.
bool ShmCanvas::bind_shm() {
    if (std::exchange(bound_, true)) {
        return shm_ != nullptr;
    }
    queue_ = wl_display_create_queue(display_);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (queue_ == nullptr || wrapper == nullptr) {
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
            auto** shm = static_cast<wl_shm**>(data);
            if (*shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
                *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            }
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &shm_);
    wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
    return shm_ != nullptr;
}

bool ShmCanvas::allocate(int width, int height) {
    free_buffers();
    const int stride = width * 4;
    const std::size_t one = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("dialmeter", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ftruncate(fd, static_cast<off_t>(2 * one)) == 0;
    void* memory =
        ok ? mmap(nullptr, 2 * one, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    memory_ = memory;
    size_ = 2 * one;
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(size_));
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        Buffer& b = buffers_[i];
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * one), width,
                                             height, stride, WL_SHM_FORMAT_ARGB8888);
        wl_buffer_add_listener(b.buffer, &g_buffer_listener, &b.busy);
        b.pixels = static_cast<unsigned char*>(memory) + i * one;
        b.busy = false;
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

void ShmCanvas::free_buffers() {
    for (Buffer& b : buffers_) {
        if (b.buffer != nullptr) {
            wl_buffer_destroy(b.buffer);
        }
        b = Buffer{};
    }
    if (memory_ != nullptr) {
        munmap(memory_, size_);
        memory_ = nullptr;
    }
    width_ = height_ = 0;
}

bool ShmCanvas::present(wl_surface* surface, int width, int height, int scale, const Paint& paint) {
    if (!bind_shm()) {
        return false;
    }
    // The compositor's releases, read from the socket by GDK along with its own events.
    wl_display_dispatch_queue_pending(display_, queue_);
    if ((width * scale != width_ || height * scale != height_) &&
        !allocate(width * scale, height * scale)) {
        return false;
    }
    Buffer* free = nullptr;
    for (Buffer& b : buffers_) {
        if (!b.busy) {
            free = &b;
            break;
        }
    }
    if (free == nullptr) {
        return false;
    }
    paint(free->pixels, width_, height_, stride_);
    wl_surface_attach(surface, free->buffer, 0, 0);
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    free->busy = true;
    return true;
}

}  // namespace dialmeter::wayland
