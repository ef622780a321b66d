#include "tests/win32/rasapi32_stub/stub_folder.h"

#include <windows.h>

namespace {

HMODULE stub_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&stub_module), &module);
    return module;
}

}  // namespace

std::string stub_read_state_file() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(stub_module(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return {};
    }
    std::wstring file(path, n);
    file.resize(file.find_last_of(L"\\/") + 1);
    file += L"ras-state.txt";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    char buffer[1024];
    DWORD read = 0;
    std::string text;
    if (ReadFile(handle, buffer, sizeof buffer, &read, nullptr)) {
        text.assign(buffer, read);
    }
    CloseHandle(handle);
    return text;
}
