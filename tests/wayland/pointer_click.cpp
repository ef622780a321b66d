// wayland-pointer-click X Y COUNT: moves a virtual pointer to (X, Y) of the compositor's
// 800 x 600 layout and clicks the first button COUNT times through ONE virtual pointer device
// for all of them, so that the client sees one pointer and can pair the clicks into a
// double-click. sway's `seat cursor press` gives nothing in a headless session, and a new device
// per click starts every click afresh. The events carry times of the tool's own, 80 ms from one
// click to the next, which the compositor hands on: the client pairs them by those times, so a
// busy machine that delays the tool or the compositor does not split the pair. The clicks are
// sent once sway lists the new device on its seat (swaymsg and jq, on SWAYSOCK).
//
// wayland-pointer-click --hold: a virtual pointer that stays until the compositor ends, as a
// desktop's mouse does. A seat with no pointer gains one with the first device; each client then
// asks for its pointer in its own time, and clicks sent before it has one never reach it. The
// tests' desktop holds one from its start, so every client has its pointer when it starts.
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The pointers on sway's seat (swaymsg, on SWAYSOCK); -1 when it cannot tell.
int pointers() {
    FILE* out = popen(
        "swaymsg -t get_seats | jq '[.[0].devices[] | select(.type == \"pointer\")] | length'",
        "r");
    int count = -1;
    if (out != nullptr) {
        if (std::fscanf(out, "%d", &count) != 1) {
            count = -1;
        }
        pclose(out);
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const bool hold = argc == 2 && std::strcmp(argv[1], "--hold") == 0;
    if (argc != 4 && !hold) {
        std::fprintf(stderr, "usage: wayland-pointer-click X Y COUNT | --hold\n");
        return 2;
    }
    const unsigned x = hold ? 0 : static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned y = hold ? 0 : static_cast<unsigned>(std::atoi(argv[2]));
    const int count = hold ? 0 : std::atoi(argv[3]);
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
    const int before = pointers();
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, g_seat);
    wl_display_roundtrip(display);
    // sway takes the new device onto its seat in its own time; events sent before then are lost.
    const std::uint32_t asked = now_ms();
    while (pointers() <= before) {
        if (now_ms() - asked > 60000) {
            std::fprintf(stderr, "wayland-pointer-click: sway did not list the pointer in 60 s\n");
            return 1;
        }
    }
    if (hold) {
        // Until the compositor ends, or the tool is ended.
        while (wl_display_dispatch(display) != -1) {
        }
        return 0;
    }
    const std::uint32_t start = now_ms();
    zwlr_virtual_pointer_v1_motion_absolute(pointer, start, x, y, 800, 600);
    zwlr_virtual_pointer_v1_frame(pointer);
    // Once the compositor has answered, it has moved its cursor and sent the surface under it
    // its enter, ahead of the presses below on the same connection.
    wl_display_roundtrip(display);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t press = start + 100 + 80 * static_cast<std::uint32_t>(i);
        zwlr_virtual_pointer_v1_button(pointer, press, BTN_LEFT, 1);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, press + 20, BTN_LEFT, 0);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
