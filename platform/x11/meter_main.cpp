// The Linux meter's start: the display, the ways out, the host and the form, in this order.
#include "platform/x11/meter_main.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <malloc.h>

#include <cstdio>
#include <iterator>
#include <optional>

#include "core/form.h"
#include "host/meter_arguments.h"
#include "host/user_language.h"
#include "platform/linux/one_meter.h"
#include "platform/linux/rtnetlink_ras.h"
#include "platform/x11/display_choice.h"
#include "platform/x11/fltk_host.h"
#include "platform/x11/ways_out.h"
#include "platform/x11/x11_user32.h"
#include "platform/x11/x11_window.h"
#include "settings/profile.h"
#include "text/translation.h"

namespace dialmeter {

namespace {

// FLTK, when it opens the display, and the window code ask for these atoms one at a time, a
// round trip to the server each, some forty before the window shows. Asked for together
// first, in one round trip, they are then answered from Xlib's cache.
void intern_atoms(Display* display) {
    static const char* const names[] = {
        // FLTK's
        "WM_DELETE_WINDOW", "WM_PROTOCOLS", "_MOTIF_WM_HINTS", "TARGETS", "CLIPBOARD", "TIMESTAMP",
        "PRIMARY_TIMESTAMP", "CLIPBOARD_TIMESTAMP", "XdndAware", "XdndSelection", "XdndEnter",
        "XdndTypeList", "XdndPosition", "XdndLeave", "XdndDrop", "XdndStatus", "XdndActionCopy",
        "XdndFinished", "text/uri-list", "text/plain;charset=UTF-8", "text/plain;charset=utf-8",
        "text/plain", "TEXT", "COMPOUND_TEXT", "UTF8_STRING", "image/bmp", "image/png", "INCR",
        "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_SUPPORTING_WM_CHECK",
        "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_FULLSCREEN_MONITORS", "_NET_WORKAREA",
        "_NET_WM_ICON", "_NET_ACTIVE_WINDOW",
        // the meter window's
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_USER_TIME", "_NET_SUPPORTED",
        "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
        "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_OPACITY"};
    Atom atoms[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False,
                 atoms);
}

}  // namespace

const MeterProgram kMeter = {
    "dialmeter",
    tr_noop(
        "Shows the charge of the time-billed dial-up connection while one is up: a small figure\n"
        "above all windows in the top-left corner of the screen, charged at the hourly rates of\n"
        "Data.ini in the program's folder. With no dial-up connection up (a PPP network "
        "interface,\n"
        "up and running) it shows nothing; try dialmeter-demo. The total is stored in Data.ini\n"
        "when the connection goes down and when the meter ends (Ctrl+C, kill, logging out);\n"
        "LogFile=1 there logs each event to LogFile.log beside it. A double-click on the figure\n"
        "offers to reset the total.\n"),
    tr_noop("  ~/.local/share/dialmeter/dialmeter &   # the installed meter, for this session\n")};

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
    if (std::optional<int> failed = linux_host::hand_over_to_wayland(argv)) {
        return *failed;
    }
    // Before any thread starts, so that none can take a signal meant for the event loop.
    // Blocks of 64 KiB and more straight from the system: the connection probe's zeroed buffer
    // (103 KB) then costs only the pages its calls fill, instead of all of them.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    linux_host::block_close_signals();
    linux_host::OneMeter one_meter;  // held until the meter has stored its total and ends
    if (!one_meter.ok()) {
        return 1;
    }
    // The global locale stays "C" but for LC_MESSAGES (the system's messages in the user's
    // language): the meter reads the user's forms and language itself; and in "C"
    // Xlib's input method reads a small compose table instead of the large one of a UTF-8
    // locale (some milliseconds and half a megabyte at start for keys the meter never takes).
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs(trf("dialmeter: cannot open the X display \"%s\": the meter needs a running "
                       "X server, named by DISPLAY\n",
                       XDisplayName(nullptr))
                       .c_str(),
                   stderr);
        return 1;
    }
    intern_atoms(display);
    fl_open_display(display);
    // FLTK follows the root window's properties for the work area; on a desktop they change
    // with every change of focus, and each would wake the meter. The work area is read when the
    // question is shown, which is enough to centre it.
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    x11::report_errors_and_go_on();
    // A meter that no signal can end in order, or whose timers never tick, must not run on
    // holding the folder: it ends at once, before start-up, with its reason said.
    const int close_signals = linux_host::watch_ways_out();
    if (close_signals < 0) {
        return 1;
    }
    x11::attach(display);

    linux_host::FltkHost host(close_signals);
    if (!host.ok()) {
        return 1;
    }
    Form f(host, x11::user32(), profile::kernel32(), rasapi32);
    const int status = host.run(f);
    // The run's charge could not be stored: it is lost, and the exit status says so.
    return f.total_unstored() ? 1 : status;
}

}  // namespace dialmeter
