// wayland-pointer-click X Y COUNT: moves a virtual pointer to (X, Y) of the compositor's
// 800 x 600 layout and clicks the first button COUNT times, 80 ms apart, through ONE virtual
// pointer device for all of them, so that the client sees one pointer and can pair the clicks
// into a double-click. sway's `seat cursor press` gives nothing in a headless session, and a
// new device per click starts every click afresh.
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "virtual-pointer-client.h"

namespace {

wl_seat* g_seat = nullptr;
zwlr_virtual_pointer_manager_v1* g_manager = nullptr;

void global(void*, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && g_seat == nullptr) {
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        g_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void global_remove(void*, wl_registry*, std::uint32_t) {}

std::uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: wayland-pointer-click X Y COUNT\n");
        return 2;
    }
    const unsigned x = static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned y = static_cast<unsigned>(std::atoi(argv[2]));
    const int count = std::atoi(argv[3]);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland-pointer-click: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {global, global_remove};
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (g_manager == nullptr) {
        std::fprintf(stderr, "wayland-pointer-click: the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, g_seat);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, 800, 600);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    // The surface under the pointer gets its enter before the first press.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, 1);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_flush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, 0);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
