// The file steps of our reader and writer on Windows, with the Win32 file functions. The meter
// reads through kernel32's own reader and stores through our writer, which replaces Data.ini
// atomically where kernel32's writer rewrites it in place.
//  [X] names in the ANSI code page, as the private-profile functions take them
//  [X] the store: a temporary file in the same folder, FlushFileBuffers, then MoveFileExW with
//      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH; a crash at any moment leaves the
//      old file or the new one, whole
//  [X] the old file's attributes (hidden, system, archive, not indexed) kept; a read-only file
//      is not stored into, as with kernel32's writer
//  [X] GetLastError names the failing step when a store fails
//  [ ] the old file's security descriptor: the new one takes the folder's inherited one
//  [ ] a temporary file left by a store killed half way is not cleaned up later
#include <windows.h>

#include <string>

#include "settings/profile.h"
#include "settings/profile_file.h"
#include "win32_store_seam.h"

namespace dialmeter {

namespace {

win32::StoreSeam g_before_replace = nullptr;

std::wstring wide_name(const std::string& ansi) {
    if (ansi.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
    return out;
}

// The step failed: the temporary file goes, and the step's error stays for the caller.
bool fail_keeping_error(const std::wstring& temp) {
    const DWORD error = GetLastError();
    if (!temp.empty()) {
        DeleteFileW(temp.c_str());
    }
    SetLastError(error);
    return false;
}

}  // namespace

namespace win32 {

void set_store_seam(StoreSeam before_replace) {
    g_before_replace = before_replace;
}

}  // namespace win32

namespace profile {

namespace detail {

ReadStatus read_file(const char* path, std::string& content) {
    const std::wstring name = wide_name(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadStatus::missing
                                                                              : ReadStatus::failed;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) ||
        size.QuadPart > 0x7FFFFFFF) {
        CloseHandle(file);
        return ReadStatus::failed;
    }
    content.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    ReadStatus status = ReadStatus::ok;
    while (done < content.size()) {
        DWORD n = 0;
        if (!ReadFile(file, content.data() + done, static_cast<DWORD>(content.size() - done), &n,
                      nullptr)) {
            status = ReadStatus::failed;
            break;
        }
        if (n == 0) {
            break;  // shrunk since the size was taken
        }
        done += n;
    }
    content.resize(done);
    CloseHandle(file);
    return status;
}

}  // namespace detail

bool replace_file(const std::string& path, std::string_view content) {
    const std::wstring given = wide_name(path);
    wchar_t full[MAX_PATH * 4];
    const DWORD full_size = GetFullPathNameW(given.c_str(), MAX_PATH * 4, full, nullptr);
    if (full_size == 0 || full_size >= MAX_PATH * 4) {
        return false;
    }
    const std::wstring target(full, full_size);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;  // no such folder, or one we may not look into
    }
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }

    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
    wchar_t temp_name[MAX_PATH * 4];
    // Makes the file, with a name no other store has.
    if (GetTempFileNameW(folder.c_str(), L"dmi", 0, temp_name) == 0) {
        return false;
    }
    const std::wstring temp = temp_name;
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail_keeping_error(temp);
    }
    std::size_t done = 0;
    bool written = true;
    while (written && done < content.size()) {
        DWORD n = 0;
        written = WriteFile(file, content.data() + done, static_cast<DWORD>(content.size() - done),
                            &n, nullptr) != 0;
        done += n;
    }
    if (!written || !FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return fail_keeping_error(temp);
    }
    if (!CloseHandle(file)) {
        return fail_keeping_error(temp);
    }
    if (exists) {
        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD temp_attributes =
            (attributes & kept) != 0 ? attributes & kept : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileAttributesW(temp.c_str(), temp_attributes)) {
            return fail_keeping_error(temp);
        }
    }
    if (g_before_replace != nullptr) {
        g_before_replace();
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail_keeping_error(temp);
    }
    return true;
}

}  // namespace profile

}  // namespace dialmeter
