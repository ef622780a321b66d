// The platform's file steps under our reader and writer: reading a settings file whole, and
// saying which step of a file call failed and why.
#pragma once

#include <string>
#include <string_view>

namespace dialmeter::profile::detail {

enum class ReadStatus { ok, missing, failed };

// The whole content of a regular file, read in one go. `missing` when nothing is at the path
// (the writer then creates the file); `failed` for anything else that cannot be read.
ReadStatus read_file(const char* path, std::string& content);

// Appends the bytes to the end of the file at `path` (UTF-8), made where missing, in one write
// that is taken back when cut short; false with last_failure() set when it could not be opened,
// written whole or closed. The POSIX one follows only this user's and root's links.
bool append_file(const std::string& path, std::string_view bytes);

// The step of the last failed file call of this thread and the system's reason for it, as the
// file steps leave it (the way errno or GetLastError is left): step "opening it", reason
// "Permission denied". read_file, update_file, replace_file and the host's appends set it when
// they fail; a call that succeeds leaves it as it was.
struct FileFailure {
    std::string step;
    std::string reason;
};
const FileFailure& last_failure();
void set_failure(std::string_view step, std::string reason);
// The system's reason for the last error of this thread (errno, GetLastError), kept as it was.
void set_failure(std::string_view step);

}  // namespace dialmeter::profile::detail
