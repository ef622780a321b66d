// dialmeter-ini on Windows: kernel32's own reader with our atomic writer (as the meter has
// them), the system's ANSI code page, the wide command line in UTF-8 and the output in UTF-8.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

#include "apps/dialmeter-ini/ini_tool.h"
#include "host/user_language.h"
#include "platform/win32/win32_library.h"
#include "platform/win32/win32_locale.h"
#include "platform/win32/win32_one_meter.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "text/translation.h"

namespace {

dialmeter::FileRead read_file(const std::string& ansi_file) {
    dialmeter::FileRead read;
    const DWORD attributes = GetFileAttributesA(ansi_file.c_str());
    // Must come before the folder test: INVALID_FILE_ATTRIBUTES has every bit set, the directory
    // bit too, so a missing file would pass for a folder.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // The first code means that the name is not in its folder, the second that a folder on the
        // way does not exist. Others, such as access denied, are failures.
        read.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? dialmeter::FileRead::Status::missing
                          : dialmeter::FileRead::Status::failed;
        read.reason = dialmeter::win32::system_message(error);
        return read;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        read.status = dialmeter::FileRead::Status::folder;
        return read;
    }
    // Cleared so that a read which fails without setting an error is not reported with the code of
    // some earlier call.
    SetLastError(0);
    if (dialmeter::profile::detail::read_file(ansi_file.c_str(), read.content) !=
        dialmeter::profile::detail::ReadStatus::ok) {
        read.status = dialmeter::FileRead::Status::failed;
        read.reason = dialmeter::win32::system_message(GetLastError());
        return read;
    }
    read.status = dialmeter::FileRead::Status::ok;
    return read;
}

// The user's weekday names, short or full.
std::array<std::string, 7> weekday_names(bool full) {
    std::array<std::string, 7> names;
    // The seven day constants of either form are consecutive, so adding i steps from Monday to
    // Sunday at i = 6.
    for (std::size_t i = 0; i < names.size(); ++i) {
        wchar_t name[80] = {};
        // LOCALE_SABBREVDAYNAME1 and LOCALE_SDAYNAME1 are Monday.
        GetLocaleInfoW(LOCALE_USER_DEFAULT,
                       (full ? LOCALE_SDAYNAME1 : LOCALE_SABBREVDAYNAME1) + static_cast<LCTYPE>(i),
                       name, 80);
        names[i] = dialmeter::win32::narrow(name);
    }
    return names;
}

// The name a meter of the file's folder holds, from the folder's full path as the meter names
// its own.
dialmeter::MeterLock lock_meter(const std::string& file) {
    dialmeter::MeterLock lock;
    std::wstring path(MAX_PATH, L'\0');
    const std::wstring wide = dialmeter::win32::widen(file);
    wchar_t* name = nullptr;
    // Returns the length without the terminator when the path fits, else the size needed with it.
    // For a path of 300 characters the first call returns 301, the buffer grows to that, and the
    // second call returns 300.
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(path.size()), path.data(), &name);
    if (n >= path.size()) {
        path.resize(n);
        // `name` points into the buffer, which the resize may have moved, so this call has to set
        // it again.
        n = GetFullPathNameW(wide.c_str(), n, path.data(), &name);
    }
    // `name` is null when the path ends in a separator and so has no file part: there is then no
    // folder to split off.
    if (n == 0 || name == nullptr) {
        lock.refusal =
            dialmeter::trf("cannot make sure that no meter runs for the folder of %s: %s", file,
                           dialmeter::win32::system_message(GetLastError()));
        return lock;
    }
    // Everything before the file part, with the separator kept: "C:\Meter\Data.ini" gives
    // "C:\Meter\". GetFullPathNameW works on the text and the current folder alone, so links are
    // not resolved and the folder need not exist.
    const std::wstring folder(path.data(), static_cast<std::size_t>(name - path.data()));
    auto one_meter = std::make_shared<dialmeter::win32::OneMeter>(folder);
    if (!one_meter->ok()) {
        lock.refusal = dialmeter::trf("a meter runs for %s", dialmeter::win32::narrow(folder));
        return lock;
    }
    lock.held = std::move(one_meter);
    // When full_file_name gives no name, meter_file is empty although the lock is held.
    lock.meter_file = dialmeter::win32::full_file_name(file).value_or(std::string());
    return lock;
}

}  // namespace

// Takes no argv: its narrow strings are in the ANSI code page and lose characters outside it.
int main() {
    dialmeter::use_user_language();
    dialmeter::win32::use_utf8_output();
    dialmeter::win32::suppress_error_boxes();

    // The platform keeps a reference to this library, so it is declared first and outlives the
    // platform.
    dialmeter::win32::MeterKernel32 kernel32;
    dialmeter::win32::Win32System system;
    dialmeter::ToolPlatform platform = dialmeter::system_platform(kernel32, system);
    platform.code_page_name = dialmeter::win32::ansi_code_page_name();
    // A full name: kernel32 looks for a bare file name in the Windows folder, not here.
    platform.ansi_file_name = [](const std::string& utf8_file) {
        // An empty optional passes through, telling the tool that the file has no ANSI name.
        return dialmeter::win32::full_file_name(utf8_file);
    };
    platform.read_file = read_file;
    platform.reader_reads_utf16 = true;
    platform.weekday_names = weekday_names(false);
    platform.full_weekday_names = weekday_names(true);
    platform.lock_meter = lock_meter;
    platform.meter_data_ini = dialmeter::meter_file(system, "Data.ini");
    int status =
        dialmeter::ini_tool(dialmeter::win32::utf8_arguments(), platform, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
