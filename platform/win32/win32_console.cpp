// The meter's command line on Windows, where the meter is a GUI program with no console.
//  [X] --help, --version and a refused command line printed to the handles it was started
//      with (a pipe or file), else to the console of the program that started it
//  [ ] started from Explorer or a shortcut there is no console: the answer is not seen, and
//      the meter still does not start
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/win32/meter_main.h"

namespace dialmeter::win32 {
namespace {

bool has_handle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A stream on the console of the program that started the meter, or nullptr when it has none.
// Windows attaches a GUI program to no console; Wine gives it its parent's, and then refuses
// to attach it again with ERROR_ACCESS_DENIED.
std::FILE* parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        return nullptr;
    }
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(console), _O_TEXT);
    if (fd < 0) {
        CloseHandle(console);
        return nullptr;
    }
    return _fdopen(fd, "w");
}

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv, const MeterProgram& program) {
    if (argc <= 1) {
        return std::nullopt;
    }
    // The C run time took the handles the meter was started with, a pipe or a file when
    // redirected; an answer with none goes to the console, else nowhere, and the exit status
    // still tells.
    bool out = has_handle(STD_OUTPUT_HANDLE);
    bool err = has_handle(STD_ERROR_HANDLE);
    std::FILE* console = nullptr;
    if (!out || !err) {
        console = parent_console();
        if (console == nullptr) {
            console = std::fopen("NUL", "w");
        }
    }
    std::optional<int> status = dialmeter::answer_command_line(
        argc, argv, program, out ? stdout : console, err ? stderr : console);
    if (console != nullptr) {
        std::fclose(console);
    }
    return status;
}

}  // namespace dialmeter::win32
