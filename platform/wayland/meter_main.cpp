// The Wayland meter's start: the ways out, GTK on the Wayland display, the host and the form,
// in this order.
#include "meter_main.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "core/form.h"
#include "gtk_host.h"
#include "layer_user32.h"
#include "rtnetlink_ras.h"
#include "settings/profile.h"
#include "ways_out.h"

namespace dialmeter {

int meter_main(int argc, char** argv) {
    return meter_main(argc, argv, rtnetlink::rasapi32());
}

int meter_main(int, char**, Library& rasapi32) {
    // Before GTK starts its threads, so that none of them can take a signal meant for the loop.
    wayland::block_close_signals();
    // The global locale stays "C": the meter's own texts and numbers follow none.
    gtk_disable_setlocale();
    // The app id of the question's window, whatever the program file is called.
    g_set_prgname("dialmeter");
    // Layer-shell is a Wayland protocol: GTK must not settle for an X display.
    setenv("GDK_BACKEND", "wayland", 1);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr,
                     "dialmeter: cannot open the Wayland display \"%s\": the Wayland meter needs a "
                     "running compositor, named by WAYLAND_DISPLAY\n",
                     name != nullptr ? name : "");
        return 1;
    }
    if (!gtk_layer_is_supported()) {
        std::fprintf(stderr,
                     "dialmeter: the Wayland compositor offers no layer-shell "
                     "(zwlr_layer_shell_v1); the X11 meter runs there (DIALMETER_DISPLAY=x11)\n");
        return 1;
    }
    wayland::watch_ways_out(gdk_wayland_display_get_wl_display(gdk_display_get_default()));

    wayland::GtkHost host;
    Form f(host, wayland::user32(), profile::kernel32(), rasapi32);
    return host.run(f);
}

}  // namespace dialmeter
