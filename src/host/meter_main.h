// The meter's program, which each platform's host library defines (platform/x11,
// platform/wayland, platform/win32); the executables are this and nothing else.
#pragma once

#include "host/library.h"
#include "host/meter_arguments.h"

namespace dialmeter {

// Runs the meter until the desktop ends it, with arguments answering --help and --version or
// refusing them and starting nothing. What each host gives back is said beside its own.
int meter_main(int argc, char** argv);

// The same with another dial-up service in place of the platform's, as another program
// (dialmeter-demo, on Linux).
int meter_main(int argc, char** argv, Library& rasapi32, const MeterProgram& program);

}  // namespace dialmeter
