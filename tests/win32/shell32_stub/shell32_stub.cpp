// A stand-in for shell32's Shell_NotifyIconW: each call becomes one line of "notices.txt" in
// the DLL's folder, in UTF-8:
//   MESSAGE<TAB>FLAGS<TAB>ICON-ID<TAB>INFO-FLAGS<TAB>TIP<TAB>INFO-TITLE<TAB>INFO
// MESSAGE is add, modify or delete; FLAGS the NIF_ letters present (I icon, T tip, N info).
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>

namespace {

// The function's own address lies inside this DLL, so the lookup yields the DLL's handle rather
// than the program's; the reference count stays as it was, so no FreeLibrary is owed.
HMODULE stub_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&stub_module), &module);
    return module;
}

// With length -1 the count includes the closing null: "Tip" gives n = 4, and the resize drops the
// null to leave 3 bytes. A failed count of 0 still allocates one byte, so the resize yields an
// empty string.
std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

void record(const std::string& line) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(stub_module(), path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short.
    if (n == 0 || n >= MAX_PATH) {
        return;
    }
    std::wstring file(path, n);
    file.resize(file.find_last_of(L"\\/") + 1);
    file += L"notices.txt";
    // Append access alone puts each write at the file's end, so earlier lines stay; OPEN_ALWAYS
    // creates the file for the first one.
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(handle);
}

}  // namespace

extern "C" BOOL WINAPI Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (data == nullptr || data->cbSize < sizeof(NOTIFYICONDATAW) || data->hWnd == nullptr) {
        return FALSE;
    }
    std::string line = message == NIM_ADD      ? "add"
                       : message == NIM_MODIFY ? "modify"
                       : message == NIM_DELETE ? "delete"
                                               : "other";
    line += '\t';
    // NIF_ICON with a null icon handle gives no "I". A modify with NIF_TIP and NIF_INFO, ID 1 and
    // info flags 0 starts "modify", "TN", "1", "0".
    line += (data->uFlags & NIF_ICON) != 0 && data->hIcon != nullptr ? "I" : "";
    line += (data->uFlags & NIF_TIP) != 0 ? "T" : "";
    line += (data->uFlags & NIF_INFO) != 0 ? "N" : "";
    line += '\t' + std::to_string(data->uID) + '\t' + std::to_string(data->dwInfoFlags) + '\t';
    // A delete line ends with the tab after INFO-FLAGS; other messages write all three texts
    // whatever FLAGS holds.
    if (message != NIM_DELETE) {
        line += utf8(data->szTip) + '\t' + utf8(data->szInfoTitle) + '\t' + utf8(data->szInfo);
    }
    record(line + "\n");
    return TRUE;
}
