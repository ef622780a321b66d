// The program's folder and the log's line output on POSIX systems, for the Linux hosts.
//   [X] program folder from /proc/self/exe, also for a program file replaced while it runs
//   [X] one line and CR LF appended in one write, the file opened and closed per line
//   [ ] systems without /proc: the folder reads as "."
#pragma once

#include <string>
#include <string_view>

namespace dialmeter::posix {

// The running program file's path, empty when it cannot be read.
std::string program_path();

// The folder of the running program file, no trailing "/" except at the root.
std::string program_folder();

// Appends `bytes` (already in the file's code page, CR LF included) to `path`, creating it
// when missing. False when it could not be opened or written whole.
bool append_bytes(const std::string& path, std::string_view bytes);

}  // namespace dialmeter::posix
