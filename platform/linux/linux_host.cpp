#include "platform/linux/linux_host.h"

#include <cstdio>
#include <utility>

#include "platform/linux/close_requests.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/program_files.h"

namespace dialmeter::linux_host {

LinuxHost::LinuxHost() : number_settings_(locale_.number_settings()) {}

std::string LinuxHost::program_folder() {
    return posix::program_folder();
}

LocalDate LinuxHost::today() {
    return read_local_clock().date;
}

LocalTime LinuxHost::time_of_day() {
    return read_local_clock().time;
}

// CLOCK_MONOTONIC, which the timers run on: it stands still while the system is suspended.
std::int64_t LinuxHost::steady_milliseconds() {
    return posix::monotonic_ms();
}

std::string LinuxHost::short_date_text(const LocalDate& date) {
    return locale_.short_date_text(date);
}

std::string LinuxHost::long_time_text(const LocalTime& time) {
    return locale_.long_time_text(time);
}

bool LinuxHost::append_bytes(const std::string& path, std::string_view bytes) {
    return posix::append_file(path, bytes);
}

void LinuxHost::report_error(std::string_view event, std::string_view what) {
    std::string line = "dialmeter: ";
    line.append(event).append(": ").append(what).append("\n");
    std::fputs(line.c_str(), stderr);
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
