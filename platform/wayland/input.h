// The seat's pointer and keyboard, each event handed to the surface it is for: the InputTarget
// routed to that surface.
//   [X] pointer: enter, motion, the buttons' presses and releases with the compositor's times
//   [X] keyboard: the keymap the compositor sends, again whenever it sends another (a virtual
//       keyboard, a keyboard plugged in with another layout), read by xkbcommon; each pressed
//       key as the key symbol the keymap and the modifiers make of it
//   [ ] key repeat: a key held down counts once
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;

namespace dialmeter::wayland {

class InputTarget {
  public:
    virtual ~InputTarget() = default;
    // Surface coordinates, logical pixels; times in the compositor's milliseconds.
    virtual void pointer_at(double, double) {}
    virtual void pointer_button(std::uint32_t /*time*/, std::uint32_t /*button*/,
                                bool /*pressed*/) {}
    virtual void key(xkb_keysym_t) {}
};

// Where a surface's input goes; nullptr for none.
void route_input(wl_surface* surface, InputTarget* target);

class Input {
  public:
    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The seat whose devices are followed; nullptr when it went away.
    void attach(wl_seat* seat);

  private:
    static void capabilities(void* data, wl_seat* seat, std::uint32_t caps);
    void keymap(int fd, std::uint32_t size);

    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_surface* pointer_surface_ = nullptr;   // under the pointer
    wl_surface* keyboard_surface_ = nullptr;  // with the keyboard focus
    double x_ = 0;
    double y_ = 0;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

}  // namespace dialmeter::wayland
