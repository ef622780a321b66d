// The meter's command line on Windows, where the meter is a GUI program with no console.
//  [X] --help, --version and a refused command line printed to the handles it was started
//      with (a pipe or file), else to the console of the program that started it
//  [ ] started from Explorer or a shortcut there is no console: the answer is not seen, and
//      the meter still does not start
#include <windows.h>

#include <cstdio>

#include "meter_main.h"

namespace dialmeter::win32 {
namespace {

bool has_handle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The C run time took the standard handles at start; a stream without one is opened on the
// parent's console, when there is one to attach to.
void use_parent_console() {
    bool out = has_handle(STD_OUTPUT_HANDLE);
    bool err = has_handle(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!out) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!err) {
        std::freopen("CONOUT$", "w", stderr);
    }
}

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv, const MeterProgram& program) {
    if (argc <= 1) {
        return std::nullopt;
    }
    use_parent_console();
    return dialmeter::answer_command_line(argc, argv, program);
}

}  // namespace dialmeter::win32
