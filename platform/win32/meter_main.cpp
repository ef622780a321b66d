// The Windows meter: one form on the Win32 host, the platform libraries bound by name.
//  [X] user32, kernel32 and "RasApi32.dll" loaded on first use; a missing RAS library leaves
//      the probe answering false
//  [X] Data.ini read by kernel32, stored by our writer in one atomic replace
//  [X] no error boxes from the system for a missing library or drive (SEM_FAILCRITICALERRORS)
//  [X] one meter per program folder: a second one ends before start-up (win32_one_meter.h)
//  [X] a program folder the ANSI code page cannot name is refused before start-up, said on
//      standard error or, without one, in a message box
#include "platform/win32/meter_main.h"

#include <optional>

#include "core/form.h"
#include "host/user_language.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_library.h"
#include "platform/win32/win32_one_meter.h"
#include "platform/win32/win32_text.h"
#include "settings/ini_access.h"
#include "text/translation.h"

namespace dialmeter {

namespace {

const MeterProgram kMeter = {
    "dialmeter",
    tr_noop(
        "Shows the charge of the time-billed dial-up connection while one is up: a small figure\n"
        "above all windows in the top-left corner of the screen, charged at the hourly rates of\n"
        "Data.ini in the program's folder. It stays hidden until a dial-up connection is up.\n"
        "The total is stored in Data.ini when the connection goes down and when Windows closes\n"
        "the meter (logging off, shutting down, taskkill /im dialmeter.exe); LogFile=1 there logs\n"
        "each event to LogFile.log beside it. A double-click on the figure offers to reset the\n"
        "total.\n"),
    tr_noop("  C:\\meter\\dialmeter.exe           (with C:\\meter\\Data.ini beside it)\n"
            "  taskkill /im dialmeter.exe        stores the total and ends it\n")};

}  // namespace

int meter_main(int argc, char** argv) {
    use_user_language();
    if (auto status = win32::answer_command_line(argc, argv, kMeter)) {
        return *status;
    }
    // The private-profile pair takes Data.ini's name in the ANSI code page: in a folder whose
    // name that cannot write, the meter would read no settings (no ticks, no connection, no
    // log) and store nowhere, so it does not start there.
    const std::string folder = win32::program_folder();
    if (!win32::fits_ansi_code_page(folder)) {
        win32::report_refusal(trf("the program's folder %s: %s; the meter does not start", folder,
                                  name_outside_code_page(win32::ansi_code_page_name())));
        return 1;
    }
    win32::OneMeter one_meter;  // held until the meter has stored its total and ends
    if (!one_meter.ok()) {
        return 1;
    }
    win32::suppress_error_boxes();
    win32::Win32Library user32("user32");
    win32::MeterKernel32 kernel32;
    win32::Win32Library rasapi32("RasApi32.dll");
    win32::Win32Host host;
    if (!host.ok()) {
        win32::report_error(tr("the meter window could not be created"));
        return 1;
    }
    Form f(host, user32, kernel32, rasapi32);
    const int status = host.run(f);
    // The run's charge could not be stored: it is lost, and the exit status says so.
    return f.total_unstored() ? 1 : status;
}

}  // namespace dialmeter
