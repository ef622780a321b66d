// The meter's program on Windows: the Win32 host, the real user32, kernel32 and
// "RasApi32.dll" bound by name, and the meter form over them.
#pragma once

namespace dialmeter {

// Runs the meter until Windows closes its form; the command line is not read.
int meter_main(int argc, char** argv);

}  // namespace dialmeter
