// The running program's file and folder on Linux, for the Wayland host and the choice of host.
//   [X] from /proc/self/exe, also for a program file replaced while it runs
//   [ ] systems without /proc: the folder reads as "."
#pragma once

#include <string>
#include <string_view>

namespace dialmeter::posix {

// The running program file's path, empty when it cannot be read.
std::string program_path();

// The folder of the running program file, no trailing "/" except at the root.
std::string program_folder();

}  // namespace dialmeter::posix
