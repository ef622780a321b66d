// The Wayland meter's start: the ways out, GTK on the Wayland display, the host and the form,
// in this order.
#include "meter_main.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/form.h"
#include "gtk_host.h"
#include "host/meter_arguments.h"
#include "layer_user32.h"
#include "one_meter.h"
#include "rtnetlink_ras.h"
#include "settings/profile.h"
#include "ways_out.h"

namespace dialmeter {

const MeterProgram kMeter = {
    "dialmeter-wayland",
    "The meter on a Wayland desktop with layer-shell (KDE Plasma, sway, Hyprland, river, labwc,\n"
    "Wayfire); dialmeter starts it there by itself. It shows the charge of the time-billed\n"
    "dial-up connection while one is up (a PPP network interface, up and running): a small\n"
    "figure above all windows in the top-left corner of the screen, charged at the hourly\n"
    "rates of Data.ini in the program's folder, and stores the total there when the\n"
    "connection goes down and when the meter ends. A double-click on the figure offers to\n"
    "reset the total.\n",
    "  ~/.local/share/dialmeter/dialmeter &           # chooses Wayland or X11 by itself\n"
    "  DIALMETER_DISPLAY=x11 ~/.local/share/dialmeter/dialmeter &   # X11 (XWayland) instead\n"};

int meter_main(int argc, char** argv) {
    // The meter never leaves the network namespace it started in.
    rtnetlink::keep_socket();
    return meter_main(argc, argv, rtnetlink::rasapi32(), kMeter);
}

namespace {

// A session bus is there to be reached: named by DBUS_SESSION_BUS_ADDRESS, or the socket a
// user session keeps in XDG_RUNTIME_DIR.
bool session_bus_reachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    struct stat bus {};
    return stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

}  // namespace

int meter_main(int argc, char** argv, Library& rasapi32, const MeterProgram& program) {
    if (auto status = answer_command_line(argc, argv, program)) {
        return *status;
    }
    // Before GTK starts its threads, so that none of them can take a signal meant for the loop.
    // Blocks of 64 KiB and more straight from the system: the connection probe's zeroed buffer
    // (103 KB) then costs only the pages its calls fill, instead of all of them.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    wayland::block_close_signals();
    linux_host::OneMeter one_meter;  // held until the meter has stored its total and ends
    if (!one_meter.ok()) {
        return 1;
    }
    // The global locale stays "C": the meter's own texts and numbers follow none.
    gtk_disable_setlocale();
    // The app id of the question's window, whatever the program file is called.
    g_set_prgname("dialmeter");
    // Layer-shell is a Wayland protocol: GTK must not settle for an X display.
    setenv("GDK_BACKEND", "wayland", 1);
    // Without a session bus GTK's accessibility bridge (and GDK's look for the settings portal)
    // has one autolaunched through DISPLAY, a bus and its daemons left running after the meter,
    // or waits on it for many seconds before anything is shown; with no bus there is no screen
    // reader to serve either. No bridge, and no bus to launch.
    if (!session_bus_reachable()) {
        setenv("NO_AT_BRIDGE", "1", 0);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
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
    // A meter that no signal can end in order, or whose timers never tick, must not run on
    // holding the folder: it ends at once, before start-up, with its reason said.
    if (!wayland::watch_ways_out(gdk_wayland_display_get_wl_display(gdk_display_get_default()))) {
        return 1;
    }

    wayland::GtkHost host;
    if (!host.ok()) {
        return 1;
    }
    Form f(host, wayland::user32(), profile::kernel32(), rasapi32);
    const int status = host.run(f);
    // The run's charge could not be stored: it is lost, and the exit status says so.
    return f.total_unstored() ? 1 : status;
}

}  // namespace dialmeter
