/*
 * Answers the host's System calls on POSIX by handing each to a helper of this folder or to the
 * locale read at construction. Only the error line is put together here.
 */
#include "platform/posix/posix_system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/posix/lock_file.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/program_files.h"
#include "platform/posix/state_folder.h"

namespace dialmeter::posix {

// number_settings_ is filled from locale_, so locale_ must stay declared before it in the class.
PosixSystem::PosixSystem(std::string program)
    : program_(std::move(program)), number_settings_(locale_.number_settings()) {}

std::string PosixSystem::program_folder() {
    // Qualified, because the bare name would find this member and call itself without end.
    return posix::program_folder();
}

std::string PosixSystem::meter_folder() {
    return posix::meter_folder(program_folder());
}

LocalDate PosixSystem::today() {
    return read_local_clock().date;
}

LocalTime PosixSystem::time_of_day() {
    return read_local_clock().time;
}

std::int64_t PosixSystem::steady_milliseconds() {
    return monotonic_ms();
}

std::string PosixSystem::short_date_text(const LocalDate& date) {
    return locale_.short_date_text(date);
}

std::string PosixSystem::long_time_text(const LocalTime& time) {
    return locale_.long_time_text(time);
}

bool PosixSystem::append_bytes(const std::string& path, std::string_view bytes) {
    return append_file(path, bytes);
}

void PosixSystem::report_error(std::string_view event, std::string_view what) {
    std::string line = program_;
    line.append(": ").append(event).append(": ").append(what).append("\n");
    // fputs stops at a NUL byte, so text after one is not shown.
    std::fputs(line.c_str(), stderr);
}

bool PosixSystem::error_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

// Reads errno as it stands, so call it before anything else can overwrite it.
std::string PosixSystem::last_error() {
    return std::strerror(errno);
}

}  // namespace dialmeter::posix
