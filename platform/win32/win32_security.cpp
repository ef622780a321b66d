#include "platform/win32/win32_security.h"

#include <accctrl.h>
#include <windows.h>

#include <cstring>
#include <exception>

#include "host/library.h"
#include "platform/win32/win32_library.h"

namespace dialmeter::win32 {

namespace {

using GetNamedSecurityInfoWFn = DWORD WINAPI(LPCWSTR pObjectName, SE_OBJECT_TYPE ObjectType,
                                             SECURITY_INFORMATION SecurityInfo, PSID* ppsidOwner,
                                             PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl,
                                             PSECURITY_DESCRIPTOR* ppSecurityDescriptor);
using GetSecurityInfoFn = DWORD WINAPI(HANDLE handle, SE_OBJECT_TYPE ObjectType,
                                       SECURITY_INFORMATION SecurityInfo, PSID* ppsidOwner,
                                       PSID* ppsidGroup, PACL* ppDacl, PACL* ppSacl,
                                       PSECURITY_DESCRIPTOR* ppSecurityDescriptor);
using SetSecurityInfoFn = DWORD WINAPI(HANDLE handle, SE_OBJECT_TYPE ObjectType,
                                       SECURITY_INFORMATION SecurityInfo, PSID psidOwner,
                                       PSID psidGroup, PACL pDacl, PACL pSacl);
using OpenProcessTokenFn = BOOL WINAPI(HANDLE ProcessHandle, DWORD DesiredAccess,
                                       PHANDLE TokenHandle);
using GetTokenInformationFn = BOOL WINAPI(HANDLE TokenHandle,
                                          TOKEN_INFORMATION_CLASS TokenInformationClass,
                                          LPVOID TokenInformation, DWORD TokenInformationLength,
                                          PDWORD ReturnLength);
using LookupAccountSidWFn = BOOL WINAPI(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name,
                                        LPDWORD cchName, LPWSTR ReferencedDomainName,
                                        LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse);

// Bound once, all together, so that the stores of several threads only call them.
struct Advapi32 {
    Win32Library library{"advapi32"};
    Declared<GetNamedSecurityInfoWFn> GetNamedSecurityInfoW{library, "GetNamedSecurityInfoW"};
    Declared<GetSecurityInfoFn> GetSecurityInfo{library, "GetSecurityInfo"};
    Declared<SetSecurityInfoFn> SetSecurityInfo{library, "SetSecurityInfo"};
    Declared<OpenProcessTokenFn> OpenProcessToken{library, "OpenProcessToken"};
    Declared<GetTokenInformationFn> GetTokenInformation{library, "GetTokenInformation"};
    Declared<LookupAccountSidWFn> LookupAccountSidW{library, "LookupAccountSidW"};
    bool ok = true;

    Advapi32() {
        try {
            GetNamedSecurityInfoW.bind();
            GetSecurityInfo.bind();
            SetSecurityInfo.bind();
            OpenProcessToken.bind();
            GetTokenInformation.bind();
            LookupAccountSidW.bind();
        } catch (const std::exception&) {
            ok = false;
        }
    }
};

Advapi32& advapi32() {
    static Advapi32 bound;
    return bound;
}

std::string sid_bytes(PSID sid) {
    if (sid == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::string(reinterpret_cast<const char*>(bytes), 8 + 4 * std::size_t{bytes[1]});
}

// The answer of a Get…SecurityInfo call, its descriptor freed.
std::optional<FileSecurity> answer(DWORD error, PSID owner, PACL dacl, PSECURITY_DESCRIPTOR sd) {
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return std::nullopt;
    }
    // The control word follows the revision and a byte of padding, in either form of a
    // descriptor.
    WORD control = 0;
    std::memcpy(&control, static_cast<const char*>(sd) + 2, sizeof control);
    FileSecurity security{sid_bytes(owner), parse_acl(dacl), (control & SE_DACL_PROTECTED) != 0};
    LocalFree(sd);
    return security;
}

constexpr SECURITY_INFORMATION kOwnerAndDacl =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

bool security_available() {
    return advapi32().ok;
}

std::optional<FileSecurity> security_of(void* handle) {
    Advapi32& api = advapi32();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD error = api.GetSecurityInfo(handle, SE_FILE_OBJECT, kOwnerAndDacl, &owner, nullptr,
                                            &dacl, nullptr, &sd);
    return answer(error, owner, dacl, sd);
}

std::optional<FileSecurity> security_of(const std::wstring& path) {
    Advapi32& api = advapi32();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD error = api.GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kOwnerAndDacl,
                                                  &owner, nullptr, &dacl, nullptr, &sd);
    return answer(error, owner, dacl, sd);
}

bool set_dacl(void* handle, const std::vector<Ace>& dacl, bool protect) {
    std::string acl = acl_bytes(dacl);
    const DWORD error = advapi32().SetSecurityInfo(
        handle, SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION |
            (protect ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION),
        nullptr, nullptr, reinterpret_cast<PACL>(acl.data()), nullptr);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

std::string protected_descriptor(const std::vector<Ace>& dacl) {
    // SECURITY_DESCRIPTOR_RELATIVE: revision, padding, control, then the offsets of the owner,
    // the group, the SACL and the DACL, which follows the 20 bytes of the header.
    const WORD control = SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_PROTECTED;
    const DWORD offsets[4] = {0, 0, 0, 20};
    std::string out;
    out += static_cast<char>(SECURITY_DESCRIPTOR_REVISION);
    out += '\0';
    out.append(reinterpret_cast<const char*>(&control), sizeof control);
    out.append(reinterpret_cast<const char*>(offsets), sizeof offsets);
    return out + acl_bytes(dacl);
}

std::string current_user() {
    static const std::string user = [] {
        Advapi32& api = advapi32();
        HANDLE token = nullptr;
        if (!api.ok || !api.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            return std::string();
        }
        alignas(TOKEN_USER) unsigned char buffer[256];
        DWORD size = 0;
        const BOOL got = api.GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
        CloseHandle(token);
        return got ? sid_bytes(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : std::string();
    }();
    return user;
}

std::string account_name(std::string_view sid) {
    const DWORD error = GetLastError();
    std::string copy(sid);
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use{};
    std::string out;
    if (!copy.empty() && advapi32().LookupAccountSidW(nullptr, copy.data(), name, &name_size,
                                                      domain, &domain_size, &use)) {
        out = (domain[0] != L'\0' ? utf8(domain) + "\\" : std::string()) + utf8(name);
    } else {
        out = sid_text(sid);
    }
    SetLastError(error);
    return out;
}

}  // namespace dialmeter::win32
