// The meter's program on Windows: the Win32 host, the real user32, kernel32 and
// "RasApi32.dll" bound by name, and the meter form over them. Its meter_main runs until
// Windows closes the form.
#pragma once

#include <optional>

#include "host/meter_arguments.h"
#include "host/meter_main.h"

namespace dialmeter {

namespace win32 {

// answer_command_line on the standard handles, or the starting program's console.
std::optional<int> answer_command_line(int argc, char** argv, const MeterProgram& program);

}  // namespace win32

}  // namespace dialmeter
