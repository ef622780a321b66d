// The meter's command line on Windows, where the meter is a GUI program with no console.
//  [X] --help, --version and a refused command line printed to the handles it was started
//      with (a pipe or file) in UTF-8, else to the console of the program that started it
//  [ ] started from Explorer or a shortcut there is no console: the answer is not seen, and
//      the meter still does not start
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/meter_main.h"
#include "platform/win32/win32_text.h"

namespace dialmeter::win32 {
namespace {

bool has_handle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The console of the program that started the meter, or INVALID_HANDLE_VALUE when it has
// none. Windows attaches a GUI program to no console; Wine gives it its parent's, and then
// refuses to attach it again with ERROR_ACCESS_DENIED.
HANDLE parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// What was written to `text` (UTF-8) shown on the console as the characters they are, whatever
// its code page.
void show_on(HANDLE console, std::FILE* text) {
    std::string bytes;
    std::rewind(text);
    for (int c; (c = std::fgetc(text)) != EOF;) {
        bytes += c == '\n' ? "\r\n" : std::string(1, static_cast<char>(c));
    }
    const std::wstring wide = widen(bytes);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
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
    // The answer's UTF-8 (Russian too) goes to the handles as it is, and to a console as
    // characters, gathered first.
    std::FILE* gathered = nullptr;
    if (!out || !err) {
        gathered = std::tmpfile();
        if (gathered == nullptr) {
            gathered = std::fopen("NUL", "w");
        }
    }
    std::optional<int> status = dialmeter::answer_command_line(
        argc, argv, program, out ? stdout : gathered, err ? stderr : gathered);
    if (gathered != nullptr) {
        HANDLE console = parent_console();
        if (console != INVALID_HANDLE_VALUE) {
            show_on(console, gathered);
            CloseHandle(console);
        }
        std::fclose(gathered);
    }
    return status;
}

}  // namespace dialmeter::win32
