// The Windows meter: one form on the Win32 host, the platform libraries bound by name.
//  [X] user32, kernel32 and "RasApi32.dll" loaded on first use; a missing RAS library leaves
//      the probe answering false
//  [X] Data.ini read by kernel32, stored by our writer in one atomic replace
//  [X] no error boxes from the system for a missing library or drive (SEM_FAILCRITICALERRORS)
//  [ ] a second copy of the meter is not refused: each would keep its own total
#include "meter_main.h"

#include "core/form.h"
#include "win32_host.h"
#include "win32_library.h"

namespace dialmeter {

int meter_main(int, char**) {
    win32::suppress_error_boxes();
    win32::Win32Library user32("user32");
    win32::MeterKernel32 kernel32;
    win32::Win32Library rasapi32("RasApi32.dll");
    win32::Win32Host host;
    if (!host.ok()) {
        win32::report_error("the meter window could not be created");
        return 1;
    }
    Form f(host, user32, kernel32, rasapi32);
    return host.run(f);
}

}  // namespace dialmeter
