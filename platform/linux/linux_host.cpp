#include "platform/linux/linux_host.h"

#include <cstdio>
#include <utility>

#include "platform/linux/close_requests.h"
#include "platform/linux/meter_files.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"

namespace dialmeter::linux_host {

LinuxHost::LinuxHost() = default;

std::string LinuxHost::program_folder() {
    return linux_host::meter_folder();
}

void LinuxHost::take_way_out() {
    if (close_requested()) {
        run_time_.request_close();
    }
}

void LinuxHost::run_loop(FormEvents& form) {
    run_time_.load(form);
    for (;;) {
        take_way_out();
        // Once the display is gone the loop must not run again: a toolkit may end the process.
        if (run_time_.closed()) {
            break;
        }
        wait_for_events();
        take_way_out();
        if (std::exchange(dblclick_pending_, false)) {
            run_time_.double_click();
        }
    }
}

}  // namespace dialmeter::linux_host
