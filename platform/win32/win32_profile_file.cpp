// The file steps of our reader and writer on Windows, with the Win32 file functions. The meter
// reads through kernel32's own reader and stores through our writer, which replaces Data.ini
// atomically where kernel32's writer rewrites it in place.
//  [X] names in the ANSI code page, as the private-profile functions take them
//  [X] the store: a temporary file in the same folder, FlushFileBuffers, then MoveFileExW with
//      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH; a crash at any moment leaves the
//      old file or the new one, whole
//  [X] the old file's attributes (hidden, system, archive, not indexed) kept; a read-only file
//      is not stored into, as with kernel32's writer
//  [X] GetLastError names the failing step when a store fails, and last_failure() the step
//  [X] one store at a time: LockFileEx on a hidden lock file beside the file (".Data.ini.lock"),
//      taken before the read and held across MoveFileExW, waited for at most 2 s; Windows lets
//      go of it when the process ends; only those who may write the file may open it
//      (win32_lock_file.h)
//  [X] a replace refused because another program has the file open (a reader without
//      FILE_SHARE_DELETE) is tried again within the same 2 s
//  [X] temporary files of stores killed half way (".Data.ini.XXXXXX", six hexadecimal digits)
//      removed by the next store, unless a process still has one open
//  [X] the old file's DACL: the new file gets the old one's own ACEs (all of them where it was
//      protected from inheritance); its owner is the user who stores
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_lock_file.h"
#include "platform/win32/win32_security.h"
#include "platform/win32/win32_store_seam.h"
#include "platform/win32/win32_text.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "text/translation.h"

namespace dialmeter {

namespace {

win32::StoreSeam g_before_replace = nullptr;

thread_local profile::detail::FileFailure g_failure;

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

using profile::detail::set_failure;

// The step failed: the temporary file goes, and the step's error stays for the caller.
bool fail_keeping_error(const std::wstring& temp, std::string_view step) {
    set_failure(step);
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

// The thread's own record: the mingw run time reaches it through TlsGetValue, which clears
// the last error, so each access keeps the error as it was.
const FileFailure& last_failure() {
    const DWORD error = GetLastError();
    const FileFailure& failure = g_failure;
    SetLastError(error);
    return failure;
}

void set_failure(std::string_view step, std::string reason) {
    const DWORD error = GetLastError();
    g_failure.step.assign(step);
    g_failure.reason = std::move(reason);
    SetLastError(error);
}

void set_failure(std::string_view step) {
    const DWORD error = GetLastError();
    set_failure(step, win32::system_message(error));
    SetLastError(error);
}

namespace {

std::wstring utf8_wide(const std::string& utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

bool append_file(const std::string& path, std::string_view bytes) {
    HANDLE file = CreateFileW(utf8_wide(path).c_str(), FILE_WRITE_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        set_failure(tr("opening it"));
        return false;
    }
    LARGE_INTEGER end{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_INVALID_PARAMETER);
        set_failure(tr("opening it"), tr("it is not a file on a disk"));
        return false;
    }
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END)) {
        set_failure(tr("finding its end"));
        CloseHandle(file);
        return false;
    }
    // One write for the whole line, so that a reader never sees half of it; one cut short (a
    // full disk) is taken back, so that the next line does not stick to a torn one.
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (!ok || written != bytes.size()) {
        if (ok) {
            SetLastError(ERROR_HANDLE_DISK_FULL);
        }
        set_failure(tr("writing the line"));
        const DWORD error = GetLastError();
        SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        CloseHandle(file);
        SetLastError(error);
        return false;
    }
    if (!CloseHandle(file)) {
        set_failure(tr("closing it"));
        return false;
    }
    return true;
}

ReadStatus read_file(const char* path, std::string& content) {
    const std::wstring name = wide_name(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return ReadStatus::missing;
        }
        set_failure(tr("opening it"));
        return ReadStatus::failed;
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_INVALID_PARAMETER);
        set_failure(tr("opening it"), tr("it is not a file on a disk"));
        return ReadStatus::failed;
    }
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF) {
        set_failure(tr("looking at it"));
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
            set_failure(tr("reading it"));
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

namespace {

std::wstring full_name(const std::string& path) {
    const std::wstring given = wide_name(path);
    wchar_t full[MAX_PATH * 4];
    const DWORD full_size = GetFullPathNameW(given.c_str(), MAX_PATH * 4, full, nullptr);
    if (full_size == 0 || full_size >= MAX_PATH * 4) {
        return {};
    }
    return std::wstring(full, full_size);
}

std::wstring folder_of(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
}

std::wstring base_of(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    return slash == std::wstring::npos ? target : target.substr(slash + 1);
}

// Another program has the file open without sharing its deletion (kernel32's reader, an
// editor, a virus scanner): it lets go in a moment.
bool shared_away(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION;
}

bool replace_until(const std::wstring& target, std::string_view content, ULONGLONG deadline) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) {
        set_failure(tr("looking at it"));
        return false;  // no such folder, or one we may not look into
    }
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        set_failure(tr("looking at it"), tr("it is a folder"));
        return false;
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        set_failure(tr("looking at it"), tr("it is read-only"));
        return false;
    }

    // "." + its name + "." + six hexadecimal digits, made new (CREATE_NEW) under a name no
    // other file has: the temporary files of one file's stores are told from every other's.
    // Who may write it stays as it was (and so who may take its lock): the new file gets the old
    // one's DACL, its own ACEs with what the folder hands on, or all of them where protected.
    std::optional<win32::FileSecurity> security;
    if (exists && win32::security_available()) {
        security = win32::security_of(target);
    }
    const bool keep_dacl = security && security->dacl;
    std::wstring temp;
    HANDLE file = win32::new_temporary_file(folder_of(target), base_of(target),
                                            GENERIC_WRITE | (keep_dacl ? WRITE_DAC : 0),
                                            FILE_ATTRIBUTE_NORMAL, nullptr, temp);
    if (file == INVALID_HANDLE_VALUE) {
        set_failure(tr("making a temporary file in its folder"));
        return false;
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
        return fail_keeping_error(temp, written ? tr("flushing the temporary file to the disk")
                                                : tr("writing the temporary file"));
    }
    if (keep_dacl) {
        std::vector<win32::Ace> own;
        for (const win32::Ace& ace : *security->dacl) {
            if (security->dacl_protected || (ace.flags & INHERITED_ACE) == 0) {
                own.push_back(ace);
            }
        }
        if (!win32::set_dacl(file, own, security->dacl_protected)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            SetLastError(error);
            return fail_keeping_error(temp, tr("giving the temporary file its security"));
        }
    }
    if (!CloseHandle(file)) {
        return fail_keeping_error(temp, tr("closing the temporary file"));
    }
    if (exists) {
        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD temp_attributes =
            (attributes & kept) != 0 ? attributes & kept : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileAttributesW(temp.c_str(), temp_attributes)) {
            return fail_keeping_error(temp, tr("setting the temporary file's attributes"));
        }
    }
    if (g_before_replace != nullptr) {
        g_before_replace();
    }
    DWORD pause = 1;
    while (!MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (!shared_away(GetLastError()) || GetTickCount64() >= deadline) {
            return fail_keeping_error(temp, tr("moving the temporary file over it"));
        }
        Sleep(pause);
        pause = pause < 16 ? pause * 2 : 16;
    }
    return true;
}

// The six hexadecimal digits of a temporary file's name.
bool is_temporary_suffix(const std::wstring& rest) {
    if (rest.size() != 6) {
        return false;
    }
    for (const wchar_t c : rest) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) {
            return false;
        }
    }
    return true;
}

// Temporary files of this file's stores killed between making the file and moving it: called
// with the store lock held, so no live store of ours is between those steps; one that a
// process still has open refuses the deletion and stays.
void remove_stray_temporaries(const std::wstring& folder, const std::wstring& base) {
    const DWORD error = GetLastError();
    const std::wstring prefix = L"." + base + L".";
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + prefix + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        SetLastError(error);
        return;
    }
    std::vector<std::wstring> names;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            name.compare(0, prefix.size(), prefix) == 0 &&
            is_temporary_suffix(name.substr(prefix.size()))) {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const std::wstring& name : names) {
        DeleteFileW((folder + name).c_str());
    }
    SetLastError(error);
}

}  // namespace

bool replace_file(const std::string& path, std::string_view content) {
    const std::wstring target = full_name(path);
    if (target.empty()) {
        set_failure(tr("making its full name"));
        return false;
    }
    return replace_until(target, content, GetTickCount64() + kStoreLockWait.count());
}

bool update_file(const std::string& path, const Edit& edit) {
    const std::wstring target = full_name(path);
    if (target.empty()) {
        set_failure(tr("making its full name"));
        return false;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        set_failure(tr("looking at it"), tr("it is a folder"));
        return false;
    }
    const ULONGLONG deadline = GetTickCount64() + kStoreLockWait.count();
    const std::wstring folder = folder_of(target);
    win32::StoreLock lock;
    if (!lock.take(folder, base_of(target), deadline)) {
        return false;
    }
    remove_stray_temporaries(folder, base_of(target));
    std::string content;
    if (detail::read_file(path.c_str(), content) == detail::ReadStatus::failed) {
        return false;  // a file we cannot read is not replaced by a guess at it
    }
    const std::optional<std::string> next = edit(content);
    if (!next) {
        SetLastError(ERROR_INVALID_PARAMETER);
        set_failure(tr("making its new content"), tr("the text cannot be stored there"));
        return false;
    }
    return replace_until(target, *next, deadline);
}

}  // namespace profile

}  // namespace dialmeter
