// The store's lock file on Windows opens only to those who may write Data.ini: the rule over
// DACLs written in SDDL (which trustees get the lock, which lock files are trusted), then the
// store itself under Wine, whose files keep what a DACL says in their Unix mode bits (the
// owner's and everyone's), so what is read back is what Wine could keep of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win32/lock_access.h"
#include "platform/win32/win32_security.h"
#include "platform/win32/win32_text.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "tests/win32/wine_util.h"

namespace dialmeter::win32 {
namespace {

struct Parsed {
    std::string owner;
    Dacl dacl;
};

// A security descriptor in SDDL ("O:…D:…"), as the rule reads it; one without "D:" has a
// NULL DACL.
Parsed parsed(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &sd, nullptr))
        << narrow(sddl);
    Parsed out;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    out.dacl = parse_acl(present ? dacl : nullptr);
    PSID owner = nullptr;
    GetSecurityDescriptorOwner(sd, &owner, &defaulted);
    if (owner != nullptr) {
        out.owner.assign(static_cast<const char*>(owner), GetLengthSid(owner));
    }
    LocalFree(sd);
    return out;
}

// The DACL of these ACEs in SDDL, as Windows writes it.
std::string sddl_of(const std::vector<Ace>& aces) {
    std::string descriptor = protected_descriptor(aces);
    LPWSTR text = nullptr;
    EXPECT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string out = text != nullptr ? narrow(text) : "";
    LocalFree(text);
    return out;
}

std::string sid(const wchar_t* text) {
    return parsed(std::wstring(L"O:") + text).owner;
}

// Which trustees get the lock, by Data.ini's DACL: 0x13019f is reading, writing and removal.
TEST(store_lock, the_lock_file_opens_to_those_whom_data_inis_dacl_lets_write) {
    struct Row {
        const wchar_t* data_ini;
        const char* lock;
    };
    const Row rows[] = {
        // Its owner and the system write, the users read: the readers get nothing.
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FR;;;BU)",
         "D:P(A;;0x13019f;;;SY)(A;;0x13019f;;;S-1-5-21-1-2-3-1001)"},
        // Inherited from a folder where the authenticated users may modify (C:\ on Windows).
        {L"O:S-1-5-21-1-2-3-1001D:(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1301bf;;;AU)"
         L"(A;ID;0x1200a9;;;BU)",
         "D:P(A;;0x13019f;;;SY)(A;;0x13019f;;;BA)(A;;0x13019f;;;AU)"},
        // Generic rights as a program may set them; appending alone is no writing.
        {L"O:BAD:(A;;GW;;;S-1-5-21-1-2-3-1002)(A;;GA;;;BA)(A;;GR;;;WD)"
         L"(A;;0x120084;;;S-1-5-21-1-2-3-1003)",
         "D:P(A;;0x13019f;;;S-1-5-21-1-2-3-1002)(A;;0x13019f;;;BA)"},
        // An ACE only for what the folder's new files inherit does not count for the file.
        {L"O:S-1-5-21-1-2-3-1001D:(A;OICIIO;FA;;;CO)(A;IO;FA;;;WD)(A;;FA;;;S-1-5-21-1-2-3-1001)",
         "D:P(A;;0x13019f;;;S-1-5-21-1-2-3-1001)"},
        // A user denied writing, in the group that may: denied the lock too, in its place.
        {L"O:S-1-5-21-1-2-3-1001D:(D;;FW;;;S-1-5-21-1-2-3-1002)(A;;FA;;;S-1-5-21-1-2-3-1001)"
         L"(A;;0x1301bf;;;BU)",
         "D:P(D;;0x13019f;;;S-1-5-21-1-2-3-1002)(A;;0x13019f;;;S-1-5-21-1-2-3-1001)"
         "(A;;0x13019f;;;BU)"},
        // A deny of something else is no deny of writing; a later ACE of a trustee decides
        // nothing.
        {L"O:S-1-5-21-1-2-3-1001D:(D;;SD;;;S-1-5-21-1-2-3-1002)(A;;FA;;;S-1-5-21-1-2-3-1001)"
         L"(D;;FW;;;S-1-5-21-1-2-3-1001)",
         "D:P(A;;0x13019f;;;S-1-5-21-1-2-3-1001)"},
        // An allow before a deny (not in Windows' own order) stays before it.
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BU)(D;;FW;;;S-1-5-21-1-2-3-1002)",
         "D:P(A;;0x13019f;;;BU)(D;;0x13019f;;;S-1-5-21-1-2-3-1002)"},
        // No DACL (a NULL one): everyone may write, so everyone may lock.
        {L"O:S-1-5-21-1-2-3-1001", "D:P(A;;0x13019f;;;WD)"},
        // Nobody may write: the owner alone, as POSIX gives 0600 to a file of mode 0444.
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FR;;;WD)", "D:P(A;;0x13019f;;;S-1-5-21-1-2-3-1001)"},
        {L"O:S-1-5-21-1-2-3-1001D:", "D:P(A;;0x13019f;;;S-1-5-21-1-2-3-1001)"},
    };
    for (const Row& row : rows) {
        const Parsed data_ini = parsed(row.data_ini);
        EXPECT_EQ(sddl_of(lock_dacl(data_ini.dacl, data_ini.owner)), row.lock)
            << narrow(row.data_ini);
    }
}

// Which lock files are trusted as the lock of a Data.ini: only those who may write it may
// open one, and its owner is one of them.
TEST(store_lock, a_lock_file_is_trusted_when_only_writers_may_open_it) {
    const Parsed data_ini =
        parsed(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FR;;;BU)");
    const std::vector<Ace> wanted = lock_dacl(data_ini.dacl, data_ini.owner);
    const std::string self = sid(L"S-1-5-21-1-2-3-1005");
    struct Row {
        const wchar_t* lock;
        LockTrust trust;
    };
    const Row rows[] = {
        // The one built, made by the owner, by the system, by this user.
        {L"O:S-1-5-21-1-2-3-1001D:P(A;;0x13019f;;;SY)(A;;0x13019f;;;S-1-5-21-1-2-3-1001)",
         LockTrust::trusted},
        {L"O:SYD:P(A;;0x13019f;;;SY)(A;;0x13019f;;;S-1-5-21-1-2-3-1001)", LockTrust::trusted},
        {L"O:S-1-5-21-1-2-3-1005D:P(A;;0x13019f;;;SY)(A;;0x13019f;;;S-1-5-21-1-2-3-1001)",
         LockTrust::trusted},
        // The same DACL made by a neighbour, who may change it whenever they like.
        {L"O:S-1-5-21-1-2-3-1099D:P(A;;0x13019f;;;SY)(A;;0x13019f;;;S-1-5-21-1-2-3-1001)",
         LockTrust::untrusted},
        // An older meter's, with the folder's DACL: the users may read it, so hold it.
        {L"O:S-1-5-21-1-2-3-1001D:(A;ID;FA;;;SY)(A;ID;FA;;;S-1-5-21-1-2-3-1001)"
         L"(A;ID;0x1200a9;;;BU)",
         LockTrust::untrusted},
        // Everyone may change its DACL, or anyone may do anything (no DACL).
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;WD;;;WD)", LockTrust::untrusted},
        {L"O:S-1-5-21-1-2-3-1001", LockTrust::untrusted},
        // Other rights than the built ones, opening it to the writers alone (as Wine reads a
        // file back); removing it opens nothing.
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;SD;;;BU)",
         LockTrust::trusted},
        // An ACE for new files alone lets no one open this one.
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-1-2-3-1001)(A;OIIO;FA;;;BU)",
         LockTrust::trusted},
        // Only some of the writers: the system may not open it.
        {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)", LockTrust::narrower},
    };
    for (const Row& row : rows) {
        const Parsed lock = parsed(row.lock);
        EXPECT_EQ(judge_lock(lock.dacl, lock.owner, wanted, data_ini.owner, self), row.trust)
            << narrow(row.lock);
    }

    // Everyone may write Data.ini: any lock file will do.
    const Parsed open = parsed(L"O:S-1-5-21-1-2-3-1001");
    const Parsed neighbours = parsed(L"O:S-1-5-21-1-2-3-1099D:(A;;FA;;;WD)");
    EXPECT_EQ(judge_lock(neighbours.dacl, neighbours.owner, lock_dacl(open.dacl, open.owner),
                         open.owner, self),
              LockTrust::trusted);
    // A deny of the built DACL must be there as built: a writer's group with one left out.
    const Parsed denying = parsed(
        L"O:S-1-5-21-1-2-3-1001D:(D;;FW;;;S-1-5-21-1-2-3-1002)(A;;FA;;;S-1-5-21-1-2-3-1001)"
        L"(A;;0x1301bf;;;BU)");
    const std::vector<Ace> wanted_denying = lock_dacl(denying.dacl, denying.owner);
    const Parsed without_deny =
        parsed(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FA;;;BU)");
    EXPECT_EQ(
        judge_lock(without_deny.dacl, without_deny.owner, wanted_denying, denying.owner, self),
        LockTrust::untrusted);
    EXPECT_EQ(judge_lock(wanted_denying, denying.owner, wanted_denying, denying.owner, self),
              LockTrust::trusted);
}

TEST(store_lock, acl_bytes_read_back_and_sids_as_text) {
    const Parsed data_ini = parsed(
        L"O:S-1-5-21-1-2-3-1001D:(D;;FW;;;S-1-5-21-1-2-3-1002)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)");
    const std::string bytes = acl_bytes(*data_ini.dacl);
    EXPECT_TRUE(IsValidAcl(reinterpret_cast<PACL>(const_cast<char*>(bytes.data()))));
    EXPECT_EQ(parse_acl(bytes.data()), data_ini.dacl);
    EXPECT_EQ(sid_text(data_ini.owner), "S-1-5-21-1-2-3-1001");
    EXPECT_EQ(sid_text(sid(L"SY")), "S-1-5-18");
    EXPECT_EQ(sid_text(""), "(no SID)");
}

// The store itself, under Wine.

std::string ansi(const std::wstring& path) {
    return to_code_page(path, CP_ACP);
}

bool store(const wine_test::TempFolder& folder, const char* summa) {
    return profile::WritePrivateProfileStringA("General", "Summa", summa,
                                               ansi(folder.file(L"Data.ini")).c_str()) != 0;
}

// Gives the file the DACL of this SDDL ("D:…"), protected, as a user would in its properties;
// "$user" stands for this user's SID.
void set_dacl_of(const std::wstring& path, std::wstring sddl) {
    const std::wstring user = widen(sid_text(current_user()));
    for (std::size_t at; (at = sddl.find(L"$user")) != std::wstring::npos;) {
        sddl.replace(at, 5, user);
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &sd, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    EXPECT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(sd);
}

// Each trustee the file's DACL, read back by advapi32, lets open it, with the rights it grants
// ("SY" for the system, "user" for this user, "WD" for everyone, else the SID).
std::map<std::string, DWORD> openers_of(const std::wstring& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::map<std::string, DWORD> out;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no DACL read of " << narrow(path);
        return out;
    }
    const std::string user = sid_text(current_user());
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        GetAce(dacl, i, &ace);
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        constexpr DWORD kData = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA;
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (allowed->Header.AceFlags & INHERIT_ONLY_ACE) != 0 || (allowed->Mask & kData) == 0) {
            continue;
        }
        const std::string text =
            sid_text(std::string(reinterpret_cast<const char*>(&allowed->SidStart),
                                 GetLengthSid(const_cast<DWORD*>(&allowed->SidStart))));
        const std::string name = text == "S-1-5-18"  ? "SY"
                                 : text == "S-1-1-0" ? "WD"
                                 : text == user      ? "user"
                                                     : text;
        out[name] |= allowed->Mask & kData;
    }
    LocalFree(sd);
    return out;
}

std::vector<std::string> names(const std::map<std::string, DWORD>& openers) {
    std::vector<std::string> out;
    for (const auto& [name, rights] : openers) {
        out.push_back(name);
    }
    return out;
}

// The file's identity, which a replace changes.
std::uint64_t file_id(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

// Whom the lock file opens to, by what Data.ini's DACL lets write: the system and this user, not
// everyone who may read it; everyone where everyone may write it. The store keeps Data.ini's
// DACL, and a Data.ini not there yet is taken as a new file of its folder would be.
TEST(store_lock, the_lock_file_reads_back_open_only_to_data_inis_writers) {
    const std::vector<std::string> writers = {"SY", "user"};
    const std::vector<std::string> everyone = {"SY", "WD", "user"};
    {
        wine_test::TempFolder folder;
        ASSERT_TRUE(wine_test::write_bytes(folder.file(L"Data.ini"), "[General]\r\nSumma=5\r\n"));
        set_dacl_of(folder.file(L"Data.ini"), L"D:P(A;;FA;;;SY)(A;;FA;;;$user)(A;;FR;;;WD)");
        ASSERT_TRUE(store(folder, "6"));
        const auto lock = openers_of(folder.file(L".Data.ini.lock"));
        EXPECT_EQ(names(lock), writers);
        for (const auto& [name, rights] : lock) {
            EXPECT_EQ(rights & (FILE_READ_DATA | FILE_WRITE_DATA),
                      static_cast<DWORD>(FILE_READ_DATA | FILE_WRITE_DATA))
                << name;
        }
    }
    {
        wine_test::TempFolder folder;
        ASSERT_TRUE(wine_test::write_bytes(folder.file(L"Data.ini"), "[General]\r\nSumma=5\r\n"));
        set_dacl_of(folder.file(L"Data.ini"), L"D:P(A;;FA;;;SY)(A;;FA;;;$user)(A;;FA;;;WD)");
        ASSERT_TRUE(store(folder, "6"));
        EXPECT_EQ(names(openers_of(folder.file(L".Data.ini.lock"))), everyone);
        // Replaced, Data.ini still lets everyone write.
        EXPECT_EQ(wine_test::read_bytes(folder.file(L"Data.ini")), "[General]\r\nSumma=6\r\n");
        EXPECT_NE(openers_of(folder.file(L"Data.ini"))["WD"] & FILE_WRITE_DATA, 0u);
    }
    {
        wine_test::TempFolder folder;
        ASSERT_TRUE(store(folder, "6"));
        const auto made = openers_of(folder.file(L"Data.ini"));
        const auto lock = openers_of(folder.file(L".Data.ini.lock"));
        for (const auto& [name, rights] : made) {
            EXPECT_EQ(lock.count(name) != 0, (rights & FILE_WRITE_DATA) != 0) << name;
        }
        EXPECT_EQ(names(lock), writers);
    }
}

// A lock file that others could open is no lock: replaced, where it can be, by one that only
// the writers may open; refused, saying whose it is, while it cannot be (a folder, or a file
// that a neighbour keeps open).
TEST(store_lock, a_lock_file_others_could_open_is_replaced_or_refused) {
    wine_test::TempFolder folder;
    const std::wstring lock = folder.file(L".Data.ini.lock");
    ASSERT_TRUE(wine_test::write_bytes(folder.file(L"Data.ini"), "[General]\r\nSumma=5\r\n"));
    set_dacl_of(folder.file(L"Data.ini"), L"D:P(A;;FA;;;SY)(A;;FA;;;$user)(A;;FR;;;WD)");
    HANDLE planted =
        CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(planted, INVALID_HANDLE_VALUE);
    set_dacl_of(lock, L"D:P(A;;FA;;;SY)(A;;FA;;;$user)(A;;FA;;;WD)");
    ASSERT_TRUE(openers_of(lock).count("WD"));

    // Kept open, as a neighbour holding it would: it cannot be replaced.
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(store(folder, "6"));
    EXPECT_GE(GetTickCount64() - start, 1900u);
    const profile::detail::FileFailure failure = profile::detail::last_failure();
    EXPECT_EQ(failure.step, "opening its lock file " + narrow(lock));
    EXPECT_EQ(failure.reason.rfind("it is a file of ", 0), 0u) << failure.reason;
    EXPECT_NE(failure.reason.find(", which those who may not write the file could hold, and it "
                                  "cannot be replaced: "),
              std::string::npos)
        << failure.reason;
    EXPECT_EQ(wine_test::read_bytes(folder.file(L"Data.ini")), "[General]\r\nSumma=5\r\n");

    // Let go: the next store replaces it.
    const std::uint64_t before = file_id(lock);
    CloseHandle(planted);
    ASSERT_TRUE(store(folder, "6"));
    EXPECT_NE(file_id(lock), before);
    EXPECT_EQ(names(openers_of(lock)), (std::vector<std::string>{"SY", "user"}));
    EXPECT_EQ(wine_test::read_bytes(folder.file(L"Data.ini")), "[General]\r\nSumma=6\r\n");

    // A folder in its place cannot be replaced by a file.
    wine_test::TempFolder other;
    ASSERT_TRUE(CreateDirectoryW(other.file(L".Data.ini.lock").c_str(), nullptr));
    EXPECT_FALSE(store(other, "6"));
    EXPECT_EQ(profile::detail::last_failure().reason.rfind("it is a folder of ", 0), 0u)
        << profile::detail::last_failure().reason;
    RemoveDirectoryW(other.file(L".Data.ini.lock").c_str());
}

// Data.ini's writers grow: the lock file, ours, opens to the new ones too, the same file. They
// shrink: the lock file lets in someone who may no longer write, and is replaced.
TEST(store_lock, the_lock_file_follows_data_inis_writers) {
    wine_test::TempFolder folder;
    const std::wstring lock = folder.file(L".Data.ini.lock");
    ASSERT_TRUE(wine_test::write_bytes(folder.file(L"Data.ini"), "[General]\r\nSumma=5\r\n"));
    set_dacl_of(folder.file(L"Data.ini"), L"D:P(A;;FA;;;SY)(A;;FA;;;$user)(A;;FR;;;WD)");
    ASSERT_TRUE(store(folder, "6"));
    const std::uint64_t first = file_id(lock);
    EXPECT_EQ(names(openers_of(lock)), (std::vector<std::string>{"SY", "user"}));

    set_dacl_of(folder.file(L"Data.ini"), L"D:P(A;;FA;;;SY)(A;;FA;;;$user)(A;;FA;;;WD)");
    ASSERT_TRUE(store(folder, "7"));
    EXPECT_EQ(names(openers_of(lock)), (std::vector<std::string>{"SY", "WD", "user"}));
    EXPECT_EQ(file_id(lock), first);

    set_dacl_of(folder.file(L"Data.ini"), L"D:P(A;;FA;;;SY)(A;;FA;;;$user)(A;;FR;;;WD)");
    ASSERT_TRUE(store(folder, "8"));
    EXPECT_EQ(names(openers_of(lock)), (std::vector<std::string>{"SY", "user"}));
    EXPECT_NE(file_id(lock), first);
    EXPECT_EQ(wine_test::read_bytes(folder.file(L"Data.ini")), "[General]\r\nSumma=8\r\n");
}

}  // namespace
}  // namespace dialmeter::win32
