/*
 * Lends out pixel memory shared with the compositor. take looks for a buffer of the wanted size
 * that is not busy, and falls back on allocate, which drops the old pair and maps one block for
 * two new ones. The busy flag is set in take and cleared by the compositor's release event, so
 * that event must be dispatched for a buffer to be used again.
 */
#include "platform/wayland/shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>

namespace dialmeter::wayland {

namespace {

const wl_buffer_listener g_buffer_listener = {
    [](void* data, wl_buffer*) { *static_cast<bool*>(data) = false; },
};

}  // namespace

ShmBuffers::~ShmBuffers() {
    free_buffers();
}

bool ShmBuffers::allocate(int width, int height) {
    free_buffers();
    const int stride = width * 4;
    // At 178 x 68 pixels the stride is 712 bytes and one buffer 48416; the pool is 96832 bytes,
    // with the second buffer at offset 48416.
    const std::size_t one = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("dialmeter", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool sized = ftruncate(fd, static_cast<off_t>(2 * one)) == 0;
    void* memory =
        sized ? mmap(nullptr, 2 * one, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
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
        b.busy = false;
        // The listener keeps the address of busy inside buffers_, so this object must stay where
        // it is while its buffers live.
        wl_buffer_add_listener(b.buffer, &g_buffer_listener, &b.busy);
        b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(memory) + i * one);
    }
    // The pool's memory stays the compositor's as long as a buffer of it lives.
    wl_shm_pool_destroy(pool);
    // The mapping outlives the descriptor, and libwayland sends its own duplicate of it.
    close(fd);
    width_ = width;
    height_ = height;
    return true;
}

void ShmBuffers::free_buffers() {
    for (Buffer& b : buffers_) {
        // One the compositor still holds keeps its contents there: the pool's memory is the
        // compositor's own mapping too.
        if (b.buffer != nullptr) {
            wl_buffer_destroy(b.buffer);
        }
        b = Buffer{};
    }
    if (memory_ != nullptr) {
        munmap(memory_, size_);
        memory_ = nullptr;
    }
    // With the size cleared, a take after a failed allocate tries again instead of handing out an
    // empty Buffer.
    width_ = height_ = 0;
}

ShmBuffers::Taken ShmBuffers::take(int width, int height) {
    if (shm_ == nullptr) {
        return {};
    }
    Buffer* free = nullptr;
    if (width == width_ && height == height_) {
        for (Buffer& b : buffers_) {
            if (!b.busy) {
                free = &b;
                break;
            }
        }
    }
    if (free == nullptr) {
        if (!allocate(width, height)) {
            return {};
        }
        free = &buffers_[0];
    }
    free->busy = true;
    return {free->buffer, {free->pixels, width, height, width * 4}};
}

}  // namespace dialmeter::wayland
