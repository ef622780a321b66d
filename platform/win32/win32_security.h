// Files' owners and DACLs through advapi32, bound by name as the meter binds its libraries.
//   [X] GetNamedSecurityInfoW, GetSecurityInfo, SetSecurityInfo, OpenProcessToken,
//       GetTokenInformation and LookupAccountSidW, looked up on first use, all or none
//   [X] a self-relative security descriptor of a protected DACL made here, for CreateFileW
//   [X] a file's DACL set again on another file (the stored Data.ini keeps the old one's)
//   [ ] the SACL, the group and integrity labels: not read or set
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/lock_access.h"

namespace dialmeter::win32 {

// A file's owner (the SID's bytes; empty when it has none) and DACL, and whether the DACL is
// protected from what the folder's DACL hands on.
struct FileSecurity {
    std::string owner;
    Dacl dacl;
    bool dacl_protected = false;
};

// advapi32 and every function above are there (on every Windows NT, and under Wine).
bool security_available();

// The owner and DACL of the open file (a HANDLE with READ_CONTROL), or of the file at `path`;
// nullopt with GetLastError() set when they cannot be read.
std::optional<FileSecurity> security_of(void* handle);
std::optional<FileSecurity> security_of(const std::wstring& path);

// Sets the file's DACL to these ACEs (a HANDLE with WRITE_DAC): protected from inheritance, or
// with what the folder hands on added to them; false with GetLastError() set.
bool set_dacl(void* handle, const std::vector<Ace>& dacl, bool protect);

// The bytes of a self-relative security descriptor holding only this DACL, protected: what
// SECURITY_ATTRIBUTES points at when a file is made with it. Keep it while it is used.
std::string protected_descriptor(const std::vector<Ace>& dacl);

// This process's user (its token's), empty when it cannot be read.
std::string current_user();

// "DOMAIN\name" of a SID, or its text form ("S-1-5-21-…") when it has no name.
std::string account_name(std::string_view sid);

}  // namespace dialmeter::win32
