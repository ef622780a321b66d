// Who may open the store's lock file on Windows, from Data.ini's DACL: the rule alone, over
// DACLs as lists of entries, with no system call. LockFileEx needs nothing but a handle open
// for reading or writing, so whoever may open the lock file can hold it; it is therefore open
// only to those who may write Data.ini, as POSIX gives it their mode bits.
//   [X] each ACE of Data.ini that decides FILE_WRITE_DATA (the right itself, GENERIC_WRITE or
//       GENERIC_ALL; allowing or denying) becomes one that decides the lock's reading and
//       writing, in its place, so that a token gets all of the lock or nothing of it exactly as
//       it may or may not write Data.ini; every other ACE is left out
//   [X] a NULL DACL (everyone may do everything) gives everyone; one that lets no one write
//       gives Data.ini's owner alone, as POSIX gives 0600 to a file nobody may write
//   [X] a lock file is trusted when its owner may write Data.ini (or is the system, the
//       Administrators or this user) and its DACL lets no one else open it or change its DACL
//   [ ] conditional and object ACEs grant nothing to the lock (a writer by such an ACE alone
//       cannot take it, and its stores fail rather than be shared); they deny as plain ones
//   [ ] membership of groups is not looked up: a lock file whose owner may write Data.ini only
//       through a group is not trusted and is replaced, which is safe since no lock file can be
//       replaced while anyone holds it open
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialmeter::win32 {

// One ACE as the rule reads it: its type, flags, access mask and trustee (the SID's bytes;
// empty where the ACE's layout is not known).
struct Ace {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint32_t mask = 0;
    std::string sid;
    bool operator==(const Ace&) const = default;
};

// A DACL's ACEs in their order; nullopt for a NULL DACL.
using Dacl = std::optional<std::vector<Ace>>;

// What the lock file grants: reading and writing it, and its removal (so that another writer
// can replace a lock file that has gone wrong).
extern const std::uint32_t kLockRights;

// The lock file's DACL for a Data.ini of this DACL and owner.
std::vector<Ace> lock_dacl(const Dacl& data_ini, std::string_view owner);

enum class LockTrust {
    trusted,   // only those who may write Data.ini may open it, and all of them
    narrower,  // only they may open it, but not all of them (Data.ini's DACL grew since)
    untrusted  // someone else may open it or change its DACL, or its owner may not write
};

// How far a lock file of this owner and DACL can be trusted as the lock of a Data.ini whose
// lock DACL is `wanted` and whose owner is `data_owner`; `self` is this process's user.
LockTrust judge_lock(const Dacl& lock, std::string_view lock_owner, const std::vector<Ace>& wanted,
                     std::string_view data_owner, std::string_view self);

// An ACL's bytes (a Windows ACL of revision 2 or 4) as ACEs; nullopt for a null pointer. ACEs
// past a malformed one are read as one ACE that grants anything to no known trustee.
Dacl parse_acl(const void* acl);
// The bytes of an ACL of revision 2 holding these ACEs (those with a SID).
std::string acl_bytes(const std::vector<Ace>& aces);
// "S-1-5-18": the SID's text form; "(no SID)" for none.
std::string sid_text(std::string_view sid);

}  // namespace dialmeter::win32
