#include "settings/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "settings/profile_file.h"
#include "settings/profile_text.h"

namespace dialmeter::profile {

namespace {

using winapi::BOOL;
using winapi::DWORD;

// Copies a text as the reader returns one: up to its first NUL, cut to nSize - 1 bytes.
DWORD copy_text(std::string_view text, char* out, DWORD size) {
    text = text.substr(0, text.find('\0'));
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies names as a list, each ended by NUL and the list by a second NUL. A list that does not
// fit with room to spare is cut so that it ends in two NULs at the buffer's end, and the count
// is nSize - 2, as Windows does.
DWORD copy_list(const std::vector<std::string_view>& names, char* out, DWORD size) {
    std::size_t total = 0;
    for (const auto name : names) {
        total += name.size() + 1;
    }
    if (names.empty()) {
        out[0] = '\0';
        return 0;
    }
    if (total + 2 <= size) {
        char* p = out;
        for (const auto name : names) {
            std::memcpy(p, name.data(), name.size());
            p += name.size();
            *p++ = '\0';
        }
        *p = '\0';
        return static_cast<DWORD>(total);
    }
    if (size <= 2) {
        std::memset(out, 0, size);
        return 0;
    }
    const std::size_t room = size - 2;
    std::size_t p = 0;
    for (const auto name : names) {
        if (p >= room) {
            break;
        }
        const std::size_t n = std::min(name.size(), room - p);
        std::memcpy(out + p, name.data(), n);
        p += n;
        if (p < room) {
            out[p++] = '\0';
        }
    }
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return static_cast<DWORD>(size - 2);
}

}  // namespace

DWORD get_string(std::optional<std::string_view> file, winapi::LPCSTR lpAppName,
                 winapi::LPCSTR lpKeyName, winapi::LPCSTR lpDefault, winapi::LPSTR lpReturnedString,
                 DWORD nSize) {
    if (lpReturnedString == nullptr || nSize == 0) {
        return 0;
    }
    // Windows drops the default's trailing spaces (spaces only, not tabs).
    std::string_view fallback = lpDefault != nullptr ? lpDefault : "";
    while (!fallback.empty() && fallback.back() == ' ') {
        fallback.remove_suffix(1);
    }
    const std::string_view content = file.value_or(std::string_view());
    if (lpAppName == nullptr) {
        return copy_list(detail::section_names(content), lpReturnedString, nSize);
    }
    if (lpKeyName == nullptr) {
        const auto names = detail::key_names(content, lpAppName);
        if (!names.empty()) {
            return copy_list(names, lpReturnedString, nSize);
        }
        return copy_text(detail::unquote(fallback), lpReturnedString, nSize);
    }
    const std::string_view text =
        detail::returned_text(detail::find_raw(content, lpAppName, lpKeyName), fallback, nSize);
    std::memcpy(lpReturnedString, text.data(), text.size());
    lpReturnedString[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

std::optional<std::string> written_content(std::string_view content, winapi::LPCSTR lpAppName,
                                           winapi::LPCSTR lpKeyName, winapi::LPCSTR lpString) {
    if (lpAppName == nullptr) {
        return std::nullopt;
    }
    const detail::Change change = lpKeyName == nullptr  ? detail::Change::delete_section
                                  : lpString == nullptr ? detail::Change::delete_key
                                                        : detail::Change::set;
    return detail::edit(content, change, lpAppName, lpKeyName != nullptr ? lpKeyName : "",
                        lpString != nullptr ? lpString : "");
}

DWORD DIALMETER_WINAPI GetPrivateProfileStringA(winapi::LPCSTR lpAppName, winapi::LPCSTR lpKeyName,
                                                winapi::LPCSTR lpDefault,
                                                winapi::LPSTR lpReturnedString, DWORD nSize,
                                                winapi::LPCSTR lpFileName) {
    if (lpReturnedString == nullptr || nSize == 0) {
        return 0;
    }
    std::string content;
    const bool have = lpFileName != nullptr && *lpFileName != '\0' &&
                      detail::read_file(lpFileName, content) == detail::ReadStatus::ok;
    return get_string(have ? std::optional<std::string_view>(content) : std::nullopt, lpAppName,
                      lpKeyName, lpDefault, lpReturnedString, nSize);
}

BOOL DIALMETER_WINAPI WritePrivateProfileStringA(winapi::LPCSTR lpAppName, winapi::LPCSTR lpKeyName,
                                                 winapi::LPCSTR lpString,
                                                 winapi::LPCSTR lpFileName) {
    // All three NULL asks Windows to flush its cache, and it answers FALSE; there is no cache.
    // A failed store leaves errno telling why, as kernel32 leaves GetLastError.
    if (lpAppName == nullptr || lpFileName == nullptr) {
        errno = EINVAL;
        return 0;
    }
    if (*lpFileName == '\0') {
        errno = ENOENT;
        return 0;
    }
    // Stored even when nothing changes, so that a read-only file fails every store alike.
    return update_file(lpFileName,
                       [&](std::string_view content) {
                           return written_content(content, lpAppName, lpKeyName, lpString);
                       })
               ? 1
               : 0;
}

Library& kernel32() {
    static const StaticLibrary::Entry entries[] = {
        {"GetPrivateProfileStringA", proc(&GetPrivateProfileStringA)},
        {"WritePrivateProfileStringA", proc(&WritePrivateProfileStringA)},
    };
    static StaticLibrary library("kernel32", entries);
    return library;
}

std::optional<std::string> find_value(std::string_view content, std::string_view section,
                                      std::string_view key) {
    const auto raw = detail::find_raw(content, section, key);
    if (!raw) {
        return std::nullopt;
    }
    return std::string(detail::unquote(*raw));
}

std::string with_value(std::string_view content, std::string_view section, std::string_view key,
                       std::string_view value) {
    auto next = detail::edit(content, detail::Change::set, section, key, value);
    return next ? std::move(*next) : std::string(content);
}

}  // namespace dialmeter::profile
