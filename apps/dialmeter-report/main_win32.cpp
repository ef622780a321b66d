// dialmeter-report on Windows: kernel32's own private-profile pair, the system's ANSI code
// page, the user's number, date and time forms from the locale settings, the wide command line
// in UTF-8 and the output in UTF-8.
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "apps/dialmeter-report/report_tool.h"
#include "host/user_language.h"
#include "platform/win32/win32_library.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"

namespace {

std::string temporary_base() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) {
        return ".";
    }
    std::wstring path(buffer, n);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return dialmeter::win32::narrow(path);
}

std::optional<int> changed_year(const std::string& utf8_file) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME local;
    SYSTEMTIME when;
    if (!GetFileAttributesExW(dialmeter::win32::widen(utf8_file).c_str(), GetFileExInfoStandard,
                              &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &when)) {
        return std::nullopt;
    }
    return when.wYear;
}

}  // namespace

int main() {
    dialmeter::use_user_language();
    dialmeter::win32::use_utf8_output();
    dialmeter::win32::suppress_error_boxes();

    dialmeter::win32::Win32Library kernel32("kernel32");
    dialmeter::win32::Win32System system;
    dialmeter::ReportPlatform platform;
    platform.system = &system;
    platform.kernel32 = &kernel32;
    platform.code_page_name = dialmeter::win32::ansi_code_page_name();
    // A full name: kernel32 looks for a bare file name in the Windows folder, not here.
    platform.ansi_file_name = [](const std::string& utf8_file) {
        return dialmeter::win32::full_file_name(utf8_file);
    };
    platform.temporary_base = temporary_base();
    platform.changed_year = changed_year;
    int status =
        dialmeter::report_tool(dialmeter::win32::utf8_arguments(), platform, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
