#include "platform/win32/win32_lock_file.h"

#include <cwchar>
#include <optional>
#include <string>

#include "platform/win32/lock_access.h"
#include "platform/win32/win32_security.h"
#include "platform/win32/win32_text.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "text/translation.h"

namespace dialmeter::win32 {

namespace {

using profile::detail::set_failure;

std::string utf8(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Who may open the lock: its DACL, built from the guarded file's, and that file's owner.
struct Rule {
    std::vector<Ace> wanted;
    std::string data_owner;
    std::string descriptor;  // the protected DACL as CreateFileW takes it
};

// A file that does not exist yet gets what a new file in its folder inherits: a file made for
// the question alone, gone when its handle closes (a killed process's too).
std::optional<FileSecurity> inherited_security(const std::wstring& folder,
                                               const std::wstring& base) {
    std::wstring name;
    HANDLE probe =
        new_temporary_file(folder, base, READ_CONTROL | DELETE,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr, name);
    if (probe == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<FileSecurity> security = security_of(probe);
    const DWORD error = GetLastError();
    CloseHandle(probe);
    SetLastError(error);
    return security;
}

bool rule_for(const std::wstring& folder, const std::wstring& base, Rule& rule) {
    std::optional<FileSecurity> security = security_of(folder + base);
    if (!security) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            set_failure(error == ERROR_PATH_NOT_FOUND ? tr("looking for its folder")
                                                      : tr("reading who may write it"));
            return false;
        }
        security = inherited_security(folder, base);
        if (!security) {
            set_failure(tr("making a temporary file in its folder"));
            return false;
        }
    }
    rule.wanted = lock_dacl(security->dacl, security->owner);
    rule.data_owner = security->owner;
    rule.descriptor = protected_descriptor(rule.wanted);
    return true;
}

// What is at the lock file's name, as far as it may be trusted.
struct Look {
    bool missing = false;
    LockTrust trust = LockTrust::untrusted;
    const char* what = tr_noop("a file");
    bool file = true;
    std::string owner;  // the SID's bytes
};

Look judged(DWORD attributes, const std::optional<FileSecurity>& security, const Rule& rule) {
    Look look;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        look.what = tr_noop("a link");
        look.file = false;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        look.what = tr_noop("a folder");
        look.file = false;
    }
    if (security) {
        look.owner = security->owner;
        if (look.file) {
            look.trust = judge_lock(security->dacl, security->owner, rule.wanted, rule.data_owner,
                                    current_user());
        }
    }
    return look;
}

Look look_at(HANDLE file, const Rule& rule) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || GetFileType(file) != FILE_TYPE_DISK) {
        return {};
    }
    return judged(info.dwFileAttributes, security_of(file), rule);
}

// A lock file we could not open: one we may not, or one held open by someone who shares it
// with no one.
Look look_at(const std::wstring& path, const Rule& rule) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Look look;
        look.missing = GetLastError() == ERROR_FILE_NOT_FOUND;
        return look;
    }
    return judged(attributes, security_of(path), rule);
}

// Ours, and it leaves out writers that Data.ini has gained since: they get it too.
void widen(const std::wstring& path, const Rule& rule) {
    HANDLE file =
        CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        set_dacl(file, rule.wanted, true);
        CloseHandle(file);
    }
}

// A new lock file, made under a name of its own and moved over the old one, which fails while
// anyone has the old one open.
bool replace_lock(const std::wstring& folder, const std::wstring& base, const std::wstring& path,
                  SECURITY_ATTRIBUTES& security) {
    std::wstring temp;
    // Kept open, with the right to delete it, until the move is known: a DACL that lets no one
    // write the file can also keep a later DeleteFileW from removing it (Wine maps it to a mode
    // without write bits, which reads as read-only).
    HANDLE made = new_temporary_file(folder, base, GENERIC_WRITE | DELETE, FILE_ATTRIBUTE_HIDDEN,
                                     &security, temp, FILE_SHARE_DELETE);
    if (made == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (MoveFileExW(temp.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        CloseHandle(made);
        return true;
    }
    const DWORD error = GetLastError();
    FILE_BASIC_INFO plain{};
    plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(made, FileBasicInfo, &plain, sizeof plain);
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(made, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(made);
    SetLastError(error);
    return false;
}

}  // namespace

HANDLE new_temporary_file(const std::wstring& folder, const std::wstring& base, DWORD access,
                          DWORD flags_and_attributes, SECURITY_ATTRIBUTES* security,
                          std::wstring& name, DWORD share) {
    const std::wstring stem = folder + L"." + base + L".";
    static volatile LONG counter = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 64 && file == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[16];
        const DWORD seed = (GetCurrentProcessId() * 2654435761u) ^
                           static_cast<DWORD>(GetTickCount64()) ^
                           (static_cast<DWORD>(InterlockedIncrement(&counter)) * 40503u);
        swprintf(suffix, 16, L"%06lX", static_cast<unsigned long>(seed & 0xFFFFFF));
        name = stem + suffix;
        file = CreateFileW(name.c_str(), access, share, security, CREATE_NEW, flags_and_attributes,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    return file;
}

StoreLock::~StoreLock() {
    close();
}

void StoreLock::close() {
    if (file_ != INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();  // the store's answer, not the release's
        CloseHandle(file_);                  // lets the lock go
        file_ = INVALID_HANDLE_VALUE;
        SetLastError(error);
    }
}

bool StoreLock::take(const std::wstring& folder, const std::wstring& base, ULONGLONG deadline) {
    const std::wstring path = folder + L"." + base + L".lock";
    const std::string shown = utf8(path);
    Rule rule;
    const bool guarded = security_available();
    if (guarded && !rule_for(folder, base, rule)) {
        return false;
    }
    SECURITY_ATTRIBUTES security{sizeof security, guarded ? rule.descriptor.data() : nullptr,
                                 FALSE};
    DWORD pause = 1;
    for (;;) {
        // No FILE_SHARE_DELETE: while anyone has it open, no one can move another file over it.
        file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        const DWORD error = GetLastError();
        Look look;
        look.trust = LockTrust::trusted;
        if (file_ != INVALID_HANDLE_VALUE) {
            if (guarded && error == ERROR_ALREADY_EXISTS) {
                look = look_at(file_, rule);
                if (look.trust == LockTrust::narrower && look.owner == current_user()) {
                    widen(path, rule);
                }
            }
            if (look.trust != LockTrust::untrusted) {
                OVERLAPPED at{};
                if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                               &at)) {
                    return true;
                }
                const DWORD lock_error = GetLastError();
                close();
                if (lock_error != ERROR_LOCK_VIOLATION && lock_error != ERROR_IO_PENDING) {
                    SetLastError(lock_error);
                    set_failure(trf("taking its lock %s", shown));
                    return false;
                }
            }
            close();
        } else if (guarded && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)) {
            look = look_at(path, rule);
            // Trusted and yet closed to us: we are not among those who may write the file.
            if (look.missing ||
                (look.trust == LockTrust::trusted && error == ERROR_ACCESS_DENIED)) {
                SetLastError(error);
                set_failure(trf("opening its lock file %s", shown));
                return false;
            }
            // Only a writer may open it, and another writer's that leaves us out may go.
            if (look.trust == LockTrust::narrower && error == ERROR_ACCESS_DENIED) {
                look.trust = LockTrust::untrusted;
            }
        } else if (guarded || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) {
            SetLastError(error);
            set_failure(error == ERROR_PATH_NOT_FOUND ? tr("looking for its folder")
                                                      : trf("opening its lock file %s", shown));
            return false;
        }
        if (look.trust == LockTrust::untrusted) {
            // The one made in its place is judged again, until the deadline: a folder that does
            // not keep the DACL a file is made with never holds a store for good.
            const bool replaced = replace_lock(folder, base, path, security);
            const DWORD replace_error = GetLastError();
            if (replaced && GetTickCount64() < deadline) {
                continue;
            }
            if (replaced) {
                SetLastError(ERROR_ACCESS_DENIED);
                set_failure(trf("opening its lock file %s", shown),
                            trf("it is %s of %s, which those who may not write the file could "
                                "hold, and so is each lock file made in its place",
                                tr(look.what),
                                look.owner.empty() ? tr("an owner it cannot read")
                                                   : account_name(look.owner)));
                return false;
            }
            if (GetTickCount64() >= deadline) {
                SetLastError(replace_error);
                set_failure(trf("opening its lock file %s", shown),
                            trf("it is %s of %s, which those who may not write the file could "
                                "hold, and it cannot be replaced: %s",
                                tr(look.what),
                                look.owner.empty() ? tr("an owner it cannot read")
                                                   : account_name(look.owner),
                                system_message(replace_error)));
                return false;
            }
        } else if (GetTickCount64() >= deadline) {
            SetLastError(ERROR_LOCK_VIOLATION);
            set_failure(
                trf("taking its lock %s", shown),
                trf("another store has held it for %s s", profile::kStoreLockWait.count() / 1000));
            return false;
        }
        Sleep(pause);
        pause = pause < 16 ? pause * 2 : 16;
    }
}

}  // namespace dialmeter::win32
