// The store lock of a file on Windows: an exclusive LockFileEx on a hidden file beside it
// (".Data.ini.lock"), which only those who may write the file can open.
//   [X] made with a protected DACL built from the file's (win32/lock_access.h): reading and
//       writing for those its DACL lets write, nothing for anyone else; a missing file's DACL is
//       the one a new file in its folder inherits, read from a file made and removed at once
//   [X] one that others could open or whose owner may not write the file (a neighbour's in a
//       shared folder, a link, a folder) is replaced by a new one where the folder lets us, and
//       refused, saying whose it is, where it does not; one that lets in only some of the
//       writers (the file's DACL grew since) gets the file's DACL where it is ours
//   [X] opened without FILE_SHARE_DELETE: a lock file cannot be replaced or removed while
//       anyone has it open, so a replaced one is never the lock of a store that waits
//   [X] waited for at most until the deadline, tried again every few milliseconds (LockFileEx
//       queues no waiter that gives up: the first to try after the holder lets go takes it)
//   [ ] a lock file that a neighbour keeps open: it cannot be replaced while it is open, and the
//       store is refused with its reason until it is let go
//   [ ] where advapi32's security functions are missing, the lock file is taken as it is
#pragma once

#include <windows.h>

#include <string>

namespace dialmeter::win32 {

class StoreLock {
  public:
    StoreLock() = default;
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Takes the lock of the file `base` in `folder` (ending in a backslash) by `deadline`
    // (GetTickCount64); false with profile::detail::last_failure() and GetLastError() saying
    // why.
    bool take(const std::wstring& folder, const std::wstring& base, ULONGLONG deadline);

  private:
    void close();

    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// A new file beside `base` in `folder`, named as the store's temporary files are ("." + base +
// "." + six hexadecimal digits, which the next store removes when a killed one leaves it),
// opened with `access` and shared as `share` says (with no one unless told); its full name in
// `name`. INVALID_HANDLE_VALUE with GetLastError() set when none can be made.
HANDLE new_temporary_file(const std::wstring& folder, const std::wstring& base, DWORD access,
                          DWORD flags_and_attributes, SECURITY_ATTRIBUTES* security,
                          std::wstring& name, DWORD share = 0);

}  // namespace dialmeter::win32
