#include "platform/x11/start_up_memory.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace dialmeter::x11 {

namespace {

bool given_back = false;
bool configuration_released = false;

// The fonts already open keep what they need of fontconfig's caches (their patterns hold
// references), so the configuration itself can go.
void release_font_configuration() {
    FcConfig* empty = FcConfigCreate();
    if (empty == nullptr) {
        return;
    }
    // The current configuration takes a reference of its own and lets go of the old one.
    configuration_released = FcConfigSetCurrent(empty) == FcTrue;
    FcConfigDestroy(empty);
    if (configuration_released) {
        malloc_trim(0);
    }
}

// The main thread's stack below this call's frame: pages the start's deepest calls touched and
// the event loop does not reach. Given back, they read as zeros when touched again.
void release_unused_stack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return;
    }
    void* base = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &base, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    volatile char here = 0;
    // A page below this frame stays, for the call itself.
    const std::uintptr_t top = (reinterpret_cast<std::uintptr_t>(&here) - page) & ~(page - 1);
    const auto low = reinterpret_cast<std::uintptr_t>(base);
    if (top > low) {
        // The range reaches below the stack's mapping, into the room it may grow into: the
        // kernel applies the advice to what is mapped and says ENOMEM for the rest.
        madvise(reinterpret_cast<void*>(low), top - low, MADV_DONTNEED);
    }
}

}  // namespace

void give_back_start_up_memory() {
    if (given_back) {
        return;
    }
    given_back = true;
    release_font_configuration();
    release_unused_stack();
}

FontMatching::FontMatching() {
    if (configuration_released) {
        reloaded_ = FcInitReinitialize() == FcTrue;
    }
}

FontMatching::~FontMatching() {
    if (reloaded_) {
        release_font_configuration();
    }
}

}  // namespace dialmeter::x11
