#include "platform/win32/win32_system.h"

#include <windows.h>

#include "platform/win32/win32_host.h"
#include "platform/win32/win32_locale.h"
#include "settings/profile_file.h"

namespace dialmeter::win32 {

Win32System::Win32System() : number_settings_(user_number_settings()) {}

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
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string Win32System::last_error() {
    return system_message(GetLastError());
}

}  // namespace dialmeter::win32
