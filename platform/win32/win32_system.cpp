/*
 * Answers the host's System calls from Win32: clocks, the user's regional forms, the program
 * folder, file names, appends and error reports. Most members hand straight on to the free
 * functions of this namespace, and those with the same name are called as win32:: because the bare
 * name would find the member itself. The one cached state that changes is the number settings,
 * read at construction and again on request.
 */
#include "platform/win32/win32_system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32/win32_locale.h"
#include "settings/profile_file.h"

namespace dialmeter::win32 {

Win32System::Win32System() : number_settings_(user_number_settings()) {}

void Win32System::reread_number_settings() {
    number_settings_ = user_number_settings();
}

std::string Win32System::program_folder() {
    return win32::program_folder();
}

LocalDate Win32System::today() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay};
}

LocalTime Win32System::time_of_day() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

// Counts 100 ns units, so 25'000'000 gives 2500 ms. Setting the clock does not move it, and time
// spent asleep is left out, so it suits intervals and not dates.
std::int64_t Win32System::steady_milliseconds() {
    ULONGLONG time = 0;
    QueryUnbiasedInterruptTime(&time);
    return static_cast<std::int64_t>(time / 10'000);
}

std::string Win32System::short_date_text(const LocalDate& date) {
    return win32::short_date_text(date);
}

std::string Win32System::long_time_text(const LocalTime& time) {
    return win32::long_time_text(time);
}

std::string Win32System::ansi_file_name(const std::string& path) {
    return to_code_page(widen(path), CP_ACP);
}

bool Win32System::append_bytes(const std::string& path, std::string_view bytes) {
    return profile::detail::append_file(path, bytes);
}

void Win32System::report_error(std::string_view event, std::string_view what) {
    std::string text(event);
    text += ": ";
    text += what;
    win32::report_error(text);
}

bool Win32System::error_is_terminal() {
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe, a file or a missing handle, so only a real console gives
    // true.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void use_utf8_output() {
    SetConsoleOutputCP(CP_UTF8);
    // Binary mode keeps the C run time from turning "\n" into "\r\n" in the bytes written.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Call it straight after the failed call, since another Win32 call may replace the thread's error.
std::string Win32System::last_error() {
    return system_message(GetLastError());
}

std::string program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        // A name that does not fit is cut and n equals the buffer's size, so only a smaller n is a
        // whole name. Otherwise the buffer doubles: 260, 520, 1040 and so on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return {};
    }
    path.resize(slash);
    // The root of a drive keeps its separator ("C:\"), as the forms run time gives it.
    if (path.size() == 2 && path[1] == L':') {
        path += L'\\';
    }
    return narrow(path);
}

void report_error(std::string_view what) {
    std::string line = "dialmeter: ";
    line.append(what);
    line += '\n';
    OutputDebugStringW(widen(line).c_str());
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace dialmeter::win32
