// The files of kept charges on Windows (settings/unstored_charge.h).
//   [X] beside Data.ini, ".Data.ini.unstored-ID", hidden, made whole or not at all: a temporary
//       file of the store's own pattern, flushed, then moved to its name (never over another)
//   [X] else in %LOCALAPPDATA%\dialmeter, "unstored-KEY-ID", KEY for the program folder; its
//       Folder line must name that folder
//   [ ] whose a file is: a file's owner is not looked at (the folder's security decides who may
//       make files there)
#include <windows.h>

#include <cstdint>
#include <string>

#include "settings/profile.h"
#include "settings/profile_file.h"
#include "settings/unstored_charge.h"
#include "text/translation.h"

namespace dialmeter::profile {

namespace {

using detail::set_failure;

// The settings code passes paths in the ANSI code page, while the file calls here take UTF-16, so
// paths are converted on the way in here and on the way out by ansi().
std::wstring ansi_wide(const std::string& ansi) {
    const int n =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The name as the other file steps take it: in the ANSI code page.
std::string ansi(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// A bare "Data.ini" gives ".", so a separator and a name can be added to the result in either
// case. The separator itself is dropped: "D:\meter\Data.ini" gives "D:\meter".
std::wstring folder_of(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring base_of(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring hex16(std::uint64_t value) {
    std::wstring text;
    // The highest four bits come first and leading zeros stay, so the text has 16 digits whatever
    // the value: 255 gives "00000000000000ff". is_id relies on that length.
    for (int shift = 60; shift >= 0; shift -= 4) {
        text += L"0123456789abcdef"[(value >> shift) & 0xF];
    }
    return text;
}

// Mixes the performance counter, the process id, the tick count and a count of calls, so that two
// processes, or two calls within one tick, get different names. It makes a clash unlikely but does
// not rule it out; write_whole refuses a name already taken.
std::wstring new_id() {
    static std::uint64_t counter = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t value = static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ULL ^
                          (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                          GetTickCount64() ^ (++counter * 0xBF58476D1CE4E5B9ULL);
    return hex16(value);
}

bool is_id(const std::wstring& text) {
    return text.size() == 16 && text.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

// The folder's full name, upper-cased, for its key.
std::wstring key_of(const std::wstring& folder) {
    wchar_t full[MAX_PATH * 4];
    // On success n is the length without the terminator; a name too long for the buffer gives the
    // size needed instead, and then the folder is hashed as it was given.
    const DWORD n = GetFullPathNameW(folder.c_str(), MAX_PATH * 4, full, nullptr);
    std::wstring name = n > 0 && n < MAX_PATH * 4 ? std::wstring(full, n) : folder;
    // Windows ignores case in paths, so "D:\Meter" and "d:\meter" must give the same key.
    CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t unit : name) {
        // Both bytes of each UTF-16 unit go in, the low one first. Changing this order, or the
        // constants, changes the key, and files already kept under the old key would no longer be
        // found.
        for (int shift : {0, 8}) {
            hash ^= (static_cast<std::uint16_t>(unit) >> shift) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    }
    return hex16(hash);
}

// %LOCALAPPDATA%\dialmeter, made where missing; empty when there is none.
std::wstring state_folder() {
    wchar_t base[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH * 2);
    // 0 means unset or empty, and a value of at least the buffer's size means that the text did
    // not fit; both count as having no state folder.
    if (n == 0 || n >= MAX_PATH * 2) {
        return {};
    }
    const std::wstring folder = std::wstring(base, n) + L"\\dialmeter";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
    }
    return folder;
}

// Reads at most the first 4096 bytes, in one call. The open fails while another handle has the
// file open for writing, as writing is not shared.
bool read_small(const std::wstring& path, std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    char buffer[4096];
    DWORD n = 0;
    const bool ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr) != 0;
    CloseHandle(file);
    content.assign(buffer, n);
    return ok;
}

// Adds to out the files in the folder named prefix plus an id, skipping those it cannot read. With
// check_folder set, the file's own Folder value must also equal folder_line, which tells apart two
// folders whose keys happen to be equal.
void list_kept(const std::wstring& folder, const std::wstring& prefix, bool check_folder,
               const std::string& folder_line, std::vector<UnstoredFile>& out) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        // The search pattern ignores case and may match short names too, so the prefix is compared
        // again exactly. The id check drops a leftover "unstored-KEY-ID.tmp", whose rest is 20
        // characters and not 16.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            name.compare(0, prefix.size(), prefix) != 0 || !is_id(name.substr(prefix.size()))) {
            continue;
        }
        const std::wstring path = folder + L"\\" + name;
        UnstoredFile file{ansi(path), utf8(name.substr(prefix.size())), {}};
        if (read_small(path, file.content) &&
            (!check_folder || find_value(file.content, "Unstored", "Folder") == folder_line)) {
            out.push_back(std::move(file));
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

// The content reaches its final name only after it is written in full and flushed, so a reader
// never finds half a file there. Both names must be in the same folder, which makes the move a
// plain rename.
bool write_whole(const std::wstring& temp, const std::wstring& path, std::string_view content) {
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    // Nothing is deleted here: with CREATE_NEW a failure can mean that the file belongs to someone
    // else.
    if (file == INVALID_HANDLE_VALUE) {
        set_failure(tr("making a temporary file for it"));
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size() && FlushFileBuffers(file);
    // Kept at once, because CloseHandle may change the thread's last error before the failure is
    // recorded.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) {
        SetLastError(error);
        set_failure(tr("writing it"));
        DeleteFileW(temp.c_str());
        return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken, so an earlier kept
    // charge is not overwritten.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        // Recorded before the delete, which could put its own error in place of the move's.
        set_failure(tr("moving it to its name"));
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::vector<UnstoredFile> unstored_files(const std::string& data_ini) {
    std::vector<UnstoredFile> out;
    // A caller may still want the error of the store that failed, so the search puts it back when
    // it is done.
    const DWORD error = GetLastError();
    const std::wstring wide = ansi_wide(data_ini);
    const std::wstring folder = folder_of(wide);
    // Beside Data.ini the place and name already tell whose file it is, so no Folder line is asked
    // for. The state folder serves several program folders and needs the check.
    list_kept(folder, L"." + base_of(wide) + L".unstored-", false, {}, out);
    const std::wstring state = state_folder();
    if (!state.empty()) {
        list_kept(state, L"unstored-" + key_of(folder) + L"-", true, utf8(folder), out);
    }
    SetLastError(error);
    return out;
}

// Tries beside Data.ini first and the state folder second, with the same id. Returns the ANSI path
// of the file made, as remove_unstored_file takes it, or an empty string with the failure set.
std::string keep_unstored_file(const std::string& data_ini, std::string_view content) {
    const std::wstring wide = ansi_wide(data_ini);
    const std::wstring folder = folder_of(wide);
    const std::wstring id = new_id();
    const std::wstring beside = folder + L"\\." + base_of(wide) + L".unstored-" + id;
    // The store's own pattern of temporary files: the next store clears one left half way.
    std::wstring suffix = id.substr(0, 6);
    CharUpperBuffW(suffix.data(), static_cast<DWORD>(suffix.size()));
    // An id starting "1a2b3c" gives the temporary name ".Data.ini.1A2B3C".
    const std::wstring temp = folder + L"\\." + base_of(wide) + L"." + suffix;
    if (write_whole(temp, beside, content)) {
        return ansi(beside);
    }
    // Copied now, because a second write_whole would replace the recorded failure, and the final
    // message names both.
    const detail::FileFailure first = detail::last_failure();
    const std::wstring state = state_folder();
    if (!state.empty()) {
        const std::wstring kept = state + L"\\unstored-" + key_of(folder) + L"-" + id;
        if (write_whole(kept + L".tmp", kept, content)) {
            return ansi(kept);
        }
    }
    const detail::FileFailure second = detail::last_failure();
    set_failure(
        trf("keeping it beside it: %s: %s, nor in the state folder", first.step, first.reason),
        state.empty() ? std::string(tr("there is no LOCALAPPDATA folder"))
                      : second.step + ": " + second.reason);
    return {};
}

// A file already gone counts as removed, so removing it twice does no harm.
bool remove_unstored_file(const std::string& path) {
    if (!DeleteFileW(ansi_wide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        set_failure(trf("removing %s", path));
        return false;
    }
    return true;
}

}  // namespace dialmeter::profile
