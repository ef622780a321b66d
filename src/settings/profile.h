// Our own private-profile reader and writer, for platforms without kernel32's: the same
// signatures and the behaviour Data.ini relies on. Texts are bytes of the ANSI code page;
// the file name is passed to the file system as the bytes it is.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/library.h"
#include "settings/profile_api.h"

namespace dialmeter::profile {

winapi::DWORD DIALMETER_WINAPI GetPrivateProfileStringA(
    winapi::LPCSTR lpAppName, winapi::LPCSTR lpKeyName, winapi::LPCSTR lpDefault,
    winapi::LPSTR lpReturnedString, winapi::DWORD nSize, winapi::LPCSTR lpFileName);

winapi::BOOL DIALMETER_WINAPI WritePrivateProfileStringA(winapi::LPCSTR lpAppName,
                                                         winapi::LPCSTR lpKeyName,
                                                         winapi::LPCSTR lpString,
                                                         winapi::LPCSTR lpFileName);

// The two as a library named "kernel32", for the meter's platform table.
Library& kernel32();

// The same two over a file's content held elsewhere (in memory): what the reader gives from
// `file` (nullopt: no file), and the content the writer would store (nullopt: nothing stored).
winapi::DWORD get_string(std::optional<std::string_view> file, winapi::LPCSTR lpAppName,
                         winapi::LPCSTR lpKeyName, winapi::LPCSTR lpDefault,
                         winapi::LPSTR lpReturnedString, winapi::DWORD nSize);
std::optional<std::string> written_content(std::string_view content, winapi::LPCSTR lpAppName,
                                           winapi::LPCSTR lpKeyName, winapi::LPCSTR lpString);

// The same rules over file content in memory, for tests and fuzzing.
// The value the reader finds for section/key (after its trimming, and without a pair of
// matching quotes around it), or nullopt when the section or the key is missing.
std::optional<std::string> find_value(std::string_view content, std::string_view section,
                                      std::string_view key);
// The content after the writer has stored value under section/key. A section, key or value
// holding a line end is refused, and so is UTF-16 content: the content comes back unchanged.
std::string with_value(std::string_view content, std::string_view section, std::string_view key,
                       std::string_view value);

// Replaces the file's content so that a crash or power cut at any moment leaves either the old
// or the new content: a temporary file in the same folder, flushed, renamed over the old one,
// keeping its permissions; a symbolic link keeps pointing to its target, which is replaced.
// A file that we may not write is not replaced either (as on Windows, where a read-only file
// cannot be stored into). False, with the old file untouched, when any step fails; on POSIX
// errno then holds the failed step's error (ENOENT for a missing folder, EACCES for a file we
// may not write, ENOSPC or EFBIG for a full disk or the file-size limit), and so it does after
// a failed WritePrivateProfileStringA.
bool replace_file(const std::string& path, std::string_view content);

// How long a store waits for another one to let go of the file's lock before it fails.
inline constexpr std::chrono::milliseconds kStoreLockWait{2000};

// The new content for the old one (empty for a missing file), or nullopt to store nothing.
using Edit = std::function<std::optional<std::string>(std::string_view content)>;

// One read-modify-write of the file, with nothing of another store between the read and the
// replace: the file's store lock is taken (waiting up to kStoreLockWait), the file read, edited
// and replaced (replace_file), and the lock let go. The lock is a file beside the one it guards
// ("." + its name + ".lock"), which the replace leaves in place and the system lets go of when
// the process ends in any way. Temporary files of stores that died half way are removed first.
// A file that is there but cannot be read is not replaced by a guess at it. False when any
// step fails, or when `edit` gives nullopt (errno EINVAL); last_failure() names the step.
bool update_file(const std::string& path, const Edit& edit);

}  // namespace dialmeter::profile
