#include "platform/win32/win32_library.h"

#include <windows.h>

#include <cstring>

#include "settings/profile.h"
#include "settings/profile_api.h"
#include "settings/profile_file.h"
#include "settings/profile_text.h"
#include "text/translation.h"

namespace dialmeter::win32 {

namespace {

// kernel32's writer for a UTF-16 file, which kernel32 reads and only it can store into (ours
// leaves such a file alone); our atomic one for every other file.
winapi::BOOL DIALMETER_WINAPI store_profile_string(winapi::LPCSTR lpAppName,
                                                   winapi::LPCSTR lpKeyName,
                                                   winapi::LPCSTR lpString,
                                                   winapi::LPCSTR lpFileName) {
    std::string content;
    if (lpFileName != nullptr &&
        profile::detail::read_file(lpFileName, content) == profile::detail::ReadStatus::ok &&
        profile::detail::is_utf16(content)) {
        static auto* const kernel32_write =
            reinterpret_cast<kernel32::WritePrivateProfileStringAFn*>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleA("kernel32"), "WritePrivateProfileStringA")));
        const winapi::BOOL written = kernel32_write(lpAppName, lpKeyName, lpString, lpFileName);
        if (!written) {
            profile::detail::set_failure(tr("storing it with kernel32's writer"));
        }
        return written;
    }
    return profile::WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName);
}

}  // namespace

ProcAddress MeterKernel32::find(const char* procedure) {
    if (std::strcmp(procedure, "WritePrivateProfileStringA") == 0) {
        return proc(&store_profile_string);
    }
    return kernel32_.find(procedure);
}

void suppress_error_boxes() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace dialmeter::win32
