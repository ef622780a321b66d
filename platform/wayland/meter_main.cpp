// The Wayland meter's start: the ways out, the compositor, the host and the form, in this order.
#include "platform/wayland/meter_main.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "core/form.h"
#include "host/meter_arguments.h"
#include "host/user_language.h"
#include "platform/linux/close_requests.h"
#include "platform/linux/one_meter.h"
#include "platform/linux/rtnetlink_ras.h"
#include "platform/wayland/compositor.h"
#include "platform/wayland/layer_user32.h"
#include "platform/wayland/wayland_host.h"
#include "settings/profile.h"
#include "text/translation.h"

namespace dialmeter {

const MeterProgram kMeter = {
    "dialmeter-wayland",
    tr_noop(
        "The meter on a Wayland desktop with layer-shell (KDE Plasma, sway, Hyprland, river, "
        "labwc,\n"
        "Wayfire); dialmeter starts it there by itself. It shows the charge of the time-billed\n"
        "dial-up connection while one is up (a PPP network interface, up and running): a small\n"
        "figure above all windows in the top-left corner of the screen, charged at the hourly\n"
        "rates of Data.ini in the program's folder, and stores the total there when the\n"
        "connection goes down and when the meter ends. A double-click on the figure offers to\n"
        "reset the total.\n"),
    tr_noop("  ~/.local/share/dialmeter/dialmeter &           # chooses Wayland or X11 by itself\n"
            "  DIALMETER_DISPLAY=x11 ~/.local/share/dialmeter/dialmeter &   # X11 (XWayland) "
            "instead\n")};

int meter_main(int argc, char** argv) {
    // The meter never leaves the network namespace it started in.
    rtnetlink::keep_socket();
    return meter_main(argc, argv, rtnetlink::rasapi32(), kMeter);
}

int meter_main(int argc, char** argv, Library& rasapi32, const MeterProgram& program) {
    use_user_language();
    if (auto status = answer_command_line(argc, argv, program)) {
        return *status;
    }
    // Blocks of 64 KiB and more straight from the system: the connection probe's zeroed buffer
    // (103 KB) then costs only the pages its calls fill, instead of all of them.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    linux_host::block_close_signals();
    linux_host::OneMeter one_meter;  // held until the meter has stored its total and ends
    if (!one_meter.ok()) {
        return 1;
    }
    // The global locale stays "C" but for LC_MESSAGES (the system's messages in the user's
    // language): the meter reads the user's forms and language itself.
    wayland::Compositor compositor;
    if (!compositor.ok()) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        std::fputs(trf("dialmeter: cannot open the Wayland display \"%s\": the Wayland meter "
                       "needs a running compositor, named by WAYLAND_DISPLAY\n",
                       name != nullptr ? name : "")
                       .c_str(),
                   stderr);
        return 1;
    }
    if (compositor.layer_shell() == nullptr || compositor.compositor() == nullptr ||
        compositor.shm() == nullptr) {
        std::fputs(tr("dialmeter: the Wayland compositor offers no layer-shell "
                      "(zwlr_layer_shell_v1); the X11 meter runs there (DIALMETER_DISPLAY=x11)\n"),
                   stderr);
        return 1;
    }
    // A meter that no signal can end in order, or whose timers never tick, must not run on
    // holding the folder: it ends at once, before start-up, with its reason said.
    const int close_signals = linux_host::close_signal_fd();
    if (close_signals < 0) {
        return 1;
    }
    wayland::WaylandHost host(compositor, close_signals);
    if (!host.ok()) {
        return 1;
    }
    Form f(host, wayland::user32(), profile::kernel32(), rasapi32);
    const int status = host.run(f);
    // The run's charge could not be stored: it is lost, and the exit status says so.
    return f.total_unstored() ? 1 : status;
}

}  // namespace dialmeter
