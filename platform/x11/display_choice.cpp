#include "platform/x11/display_choice.h"

#include <dlfcn.h>
#include <unistd.h>
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/program_files.h"
#include "text/translation.h"

namespace dialmeter::linux_host {

namespace {

// The calls of libwayland-client the question takes, by name: the X11 meter does not link it.
struct WaylandClient {
    void* library = nullptr;
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_roundtrip) roundtrip = nullptr;
    decltype(&wl_proxy_marshal_flags) marshal_flags = nullptr;
    decltype(&wl_proxy_add_listener) add_listener = nullptr;
    decltype(&wl_proxy_get_version) get_version = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    const wl_interface* registry_interface = nullptr;

    WaylandClient() {
        library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return;
        }
        bind(connect, "wl_display_connect");
        bind(disconnect, "wl_display_disconnect");
        bind(roundtrip, "wl_display_roundtrip");
        bind(marshal_flags, "wl_proxy_marshal_flags");
        bind(add_listener, "wl_proxy_add_listener");
        bind(get_version, "wl_proxy_get_version");
        bind(destroy, "wl_proxy_destroy");
        registry_interface =
            static_cast<const wl_interface*>(dlsym(library, "wl_registry_interface"));
    }
    ~WaylandClient() {
        if (library != nullptr) {
            dlclose(library);
        }
    }
    WaylandClient(const WaylandClient&) = delete;
    WaylandClient& operator=(const WaylandClient&) = delete;

    template <typename Fn>
    void bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(dlsym(library, name));
    }

    bool complete() const {
        return connect != nullptr && disconnect != nullptr && roundtrip != nullptr &&
               marshal_flags != nullptr && add_listener != nullptr && get_version != nullptr &&
               destroy != nullptr && registry_interface != nullptr;
    }
};

enum class Choice { X11, Wayland, Either };

Choice forced_choice() {
    const char* forced = std::getenv("DIALMETER_DISPLAY");
    if (forced == nullptr || *forced == '\0') {
        return Choice::Either;
    }
    std::string_view value(forced);
    if (value == "x11") {
        return Choice::X11;
    }
    if (value == "wayland") {
        return Choice::Wayland;
    }
    std::fputs(trf("dialmeter: DIALMETER_DISPLAY is \"%s\", neither x11 nor wayland: the meter "
                   "chooses by itself\n",
                   forced)
                   .c_str(),
               stderr);
    return Choice::Either;
}

}  // namespace

bool compositor_offers_layer_shell() {
    WaylandClient client;
    if (!client.complete()) {
        return false;
    }
    wl_display* display = client.connect(nullptr);
    if (display == nullptr) {
        return false;
    }
    auto* proxy = reinterpret_cast<wl_proxy*>(display);
    auto* registry = client.marshal_flags(proxy, WL_DISPLAY_GET_REGISTRY, client.registry_interface,
                                          client.get_version(proxy), 0, nullptr);
    bool found = false;
    static const wl_registry_listener listener = {
        [](void* found, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) {
                *static_cast<bool*>(found) = true;
            }
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    if (registry != nullptr) {
        client.add_listener(
            registry,
            reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener*>(&listener)),
            &found);
        client.roundtrip(display);
        client.destroy(registry);
    }
    client.disconnect(display);
    return found;
}

std::optional<int> hand_over_to_wayland(char** argv) {
    Choice choice = forced_choice();
    if (choice == Choice::X11) {
        return std::nullopt;
    }
    if (choice == Choice::Either) {
        const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
        if (wayland_display == nullptr || *wayland_display == '\0' ||
            !compositor_offers_layer_shell()) {
            return std::nullopt;
        }
    }
    std::string program = posix::program_path();
    if (program.empty()) {
        program = "dialmeter";
    }
    program += "-wayland";
    execv(program.c_str(), argv);
    const std::string why = std::strerror(errno);
    std::fputs((choice == Choice::Wayland
                    ? trf("dialmeter: cannot start the Wayland meter %s: %s\n", program, why)
                    : trf("dialmeter: cannot start the Wayland meter %s: %s; the meter runs on "
                          "X11 (XWayland)\n",
                          program, why))
                   .c_str(),
               stderr);
    if (choice == Choice::Wayland) {
        return 1;
    }
    return std::nullopt;
}

}  // namespace dialmeter::linux_host
