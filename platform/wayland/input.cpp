/*
 * Follows one wl_seat and turns its raw events into calls on InputTarget objects. attach()
 * installs the seat listener, capabilities() creates or drops the pointer and keyboard as the seat
 * announces them, and their callbacks find the receiver by surface in g_routes, a table shared by
 * all Input objects. Only enter and leave name a surface, so it is remembered for the motion,
 * button and key events in between. Keys produce nothing until keymap() has built an xkb state,
 * which the modifiers event then keeps current.
 */
#include "platform/wayland/input.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <map>

namespace dialmeter::wayland {

namespace {

// The table has no lock, so routes must change on the thread that dispatches the Wayland events.
// Targets are borrowed: a route has to go before its target dies.
std::map<wl_surface*, InputTarget*> g_routes;

// Looked up afresh for each event, so removing a route takes effect at once, even with the pointer
// still over the surface. find() is used because operator[] would add an empty entry for an
// unknown surface.
InputTarget* target_of(wl_surface* surface) {
    auto found = g_routes.find(surface);
    return found == g_routes.end() ? nullptr : found->second;
}

}  // namespace

void route_input(wl_surface* surface, InputTarget* target) {
    // A destroyed surface's events are never sent; a new one made at its address is routed anew.
    if (target == nullptr) {
        g_routes.erase(surface);
    } else {
        g_routes[surface] = target;
    }
}

// If no context can be made, keymap() gives up, state_ stays null and key presses are dropped; the
// pointer still works.
Input::Input() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

Input::~Input() {
    // The devices go before the xkb objects that the keyboard callbacks use.
    attach(nullptr);
    if (state_ != nullptr) {
        xkb_state_unref(state_);
    }
    if (keymap_ != nullptr) {
        xkb_keymap_unref(keymap_);
    }
    if (context_ != nullptr) {
        xkb_context_unref(context_);
    }
}

void Input::attach(wl_seat* seat) {
    // An empty capability set sends both devices through their removal branches. Only nullptr does
    // this, so a change to another seat needs attach(nullptr) in between.
    if (seat_ != nullptr && seat == nullptr) {
        capabilities(this, seat_, 0);
    }
    seat_ = seat;
    if (seat_ != nullptr) {
        // libwayland keeps the listener's address, not a copy, hence static storage here and
        // below. The ignored name event still needs a callback, because libwayland aborts on a
        // null one.
        static const wl_seat_listener listener = {&Input::capabilities,
                                                  [](void*, wl_seat*, const char*) {}};
        wl_seat_add_listener(seat_, &listener, this);
    }
}

void Input::capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto* self = static_cast<Input*>(data);
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // Each event carries the full set, so it is compared with the devices already held. With
    // pointer as 1 and keyboard as 2, caps 3 creates both, a repeated 3 changes nothing, and a
    // later 1 drops the keyboard alone.
    if (pointer && self->pointer_ == nullptr) {
        self->pointer_ = wl_seat_get_pointer(seat);
        static const wl_pointer_listener listener = {
            // enter
            [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
               wl_fixed_t y) {
                auto* input = static_cast<Input*>(data);
                input->pointer_surface_ = surface;
                // wl_fixed_t counts in 1/256 of a pixel: 384 becomes 1.5.
                input->x_ = wl_fixed_to_double(x);
                input->y_ = wl_fixed_to_double(y);
                // Enter brings a position of its own, so the target knows it even when a click
                // follows without motion.
                if (InputTarget* target = target_of(input->pointer_surface_)) {
                    target->pointer_at(input->x_, input->y_);
                }
            },
            // leave
            [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
                static_cast<Input*>(data)->pointer_surface_ = nullptr;
            },
            // motion
            [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
                auto* input = static_cast<Input*>(data);
                input->x_ = wl_fixed_to_double(x);
                input->y_ = wl_fixed_to_double(y);
                if (InputTarget* target = target_of(input->pointer_surface_)) {
                    target->pointer_at(input->x_, input->y_);
                }
            },
            // button
            [](void* data, wl_pointer*, std::uint32_t, std::uint32_t time, std::uint32_t button,
               std::uint32_t state) {
                auto* input = static_cast<Input*>(data);
                // A button event carries no position; the target has to rely on its last
                // pointer_at call.
                if (InputTarget* target = target_of(input->pointer_surface_)) {
                    target->pointer_button(time, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
                }
            },
            // axis, frame, axis_source, axis_stop, axis_discrete
            [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
            [](void*, wl_pointer*) {}, [](void*, wl_pointer*, std::uint32_t) {},
            [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
            [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
            nullptr,  // axis_value120: not sent at the version bound
        };
        wl_pointer_add_listener(self->pointer_, &listener, self);
    } else if (!pointer && self->pointer_ != nullptr) {
        wl_pointer_destroy(self->pointer_);
        self->pointer_ = nullptr;
        // No leave event can arrive once the proxy is destroyed, so the focus is cleared by hand.
        self->pointer_surface_ = nullptr;
    }
    if (keyboard && self->keyboard_ == nullptr) {
        self->keyboard_ = wl_seat_get_keyboard(seat);
        static const wl_keyboard_listener listener = {
            // keymap
            [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
               std::uint32_t size) {
                if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
                    static_cast<Input*>(data)->keymap(fd, size);
                }
                // The receiver owns the descriptor, so it is closed for other formats and after a
                // failed load too.
                close(fd);
            },
            // enter
            [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
                static_cast<Input*>(data)->keyboard_surface_ = surface;
            },
            // leave
            [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
                static_cast<Input*>(data)->keyboard_surface_ = nullptr;
            },
            // key
            [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
               std::uint32_t state) {
                auto* input = static_cast<Input*>(data);
                InputTarget* target = target_of(input->keyboard_surface_);
                // Presses before a usable keymap or on a surface without a route end here, as do
                // releases. Releases need no tracking, since the state follows the modifiers event
                // and not the keys.
                if (state != WL_KEYBOARD_KEY_STATE_PRESSED || input->state_ == nullptr ||
                    target == nullptr) {
                    return;
                }
                // Evdev codes are the keymap's less 8.
                target->key(xkb_state_key_get_one_sym(input->state_, key + 8));
            },
            // modifiers
            [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
               std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
                auto* input = static_cast<Input*>(data);
                if (input->state_ != nullptr) {
                    // The masks replace the previous ones whole. The group goes in as the locked
                    // layout, the last argument, with the depressed and latched layouts left at 0.
                    xkb_state_update_mask(input->state_, depressed, latched, locked, 0, 0, group);
                }
            },
            // repeat_info
            [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
        };
        wl_keyboard_add_listener(self->keyboard_, &listener, self);
    } else if (!keyboard && self->keyboard_ != nullptr) {
        wl_keyboard_destroy(self->keyboard_);
        self->keyboard_ = nullptr;
        self->keyboard_surface_ = nullptr;
    }
}

// Replaces the keymap only once the new one has compiled: if mapping or compiling fails, the
// previous keymap and state stay in use.
void Input::keymap(int fd, std::uint32_t size) {
    if (context_ == nullptr) {
        return;
    }
    // A private mapping is required from wl_seat version 7 on, where a shared one may fail.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED) {
        return;
    }
    xkb_keymap* keymap =
        xkb_keymap_new_from_string(context_, static_cast<const char*>(text),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) {
        return;
    }
    if (state_ != nullptr) {
        xkb_state_unref(state_);
    }
    if (keymap_ != nullptr) {
        xkb_keymap_unref(keymap_);
    }
    keymap_ = keymap;
    // A state is bound to its keymap, so it is made anew, with no modifiers set until the next
    // modifiers event.
    state_ = xkb_state_new(keymap_);
}

}  // namespace dialmeter::wayland
