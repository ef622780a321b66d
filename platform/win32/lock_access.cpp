#include "platform/win32/lock_access.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace dialmeter::win32 {

const std::uint32_t kLockRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE;

namespace {

// The rights that decide whether a trustee may write Data.ini.
constexpr std::uint32_t kWriting = FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL;
// The rights that let a trustee open a file for LockFileEx, or give itself them.
constexpr std::uint32_t kOpening = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC |
                                   WRITE_OWNER | MAXIMUM_ALLOWED | GENERIC_ALL | GENERIC_WRITE |
                                   GENERIC_READ;

const std::string kEveryone("\x01\x01\0\0\0\0\0\x01\0\0\0\0", 12);  // S-1-1-0
const std::string kSystem("\x01\x01\0\0\0\0\0\x05\x12\0\0\0", 12);  // S-1-5-18
const std::string kAdministrators("\x01\x02\0\0\0\0\0\x05\x20\0\0\0\x20\x02\0\0",
                                  16);  // S-1-5-32-544

bool applies(const Ace& ace) {
    return (ace.flags & INHERIT_ONLY_ACE) == 0;
}

bool allows(const Ace& ace) {
    return ace.type == ACCESS_ALLOWED_ACE_TYPE || ace.type == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
           ace.type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
           ace.type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
}

bool denies(const Ace& ace) {
    return ace.type == ACCESS_DENIED_ACE_TYPE || ace.type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           ace.type == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
           ace.type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

bool has(const std::vector<std::string>& sids, const std::string& sid) {
    return std::find(sids.begin(), sids.end(), sid) != sids.end();
}

// The trustees the DACL lets open the file or change its DACL or owner; an empty one for an
// ACE whose trustee is not known.
std::vector<std::string> openers(const Dacl& dacl) {
    if (!dacl) {
        return {kEveryone};
    }
    std::vector<std::string> out;
    for (const Ace& ace : *dacl) {
        if (applies(ace) && allows(ace) && (ace.mask & kOpening) != 0) {
            out.push_back(ace.sid);
        }
    }
    return out;
}

std::uint32_t dword_at(const unsigned char* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::uint16_t word_at(const unsigned char* at) {
    std::uint16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The SID at `at` within `size` bytes, or empty.
std::string sid_at(const unsigned char* at, std::size_t size) {
    if (size < 8) {
        return {};
    }
    const std::size_t length = 8 + 4 * static_cast<std::size_t>(at[1]);
    return length <= size ? std::string(reinterpret_cast<const char*>(at), length) : std::string();
}

}  // namespace

std::vector<Ace> lock_dacl(const Dacl& data_ini, std::string_view owner) {
    if (!data_ini) {
        return {{ACCESS_ALLOWED_ACE_TYPE, 0, kLockRights, kEveryone}};
    }
    std::vector<Ace> out;
    std::vector<std::string> seen;
    bool allowed = false;
    for (const Ace& ace : *data_ini) {
        if (!applies(ace) || ace.sid.empty() || (ace.mask & kWriting) == 0) {
            continue;
        }
        // A conditional or object ACE that allows is left out: the lock grants nothing on a
        // condition it cannot see.
        const bool allow = ace.type == ACCESS_ALLOWED_ACE_TYPE;
        if (!allow && !denies(ace)) {
            continue;
        }
        // Every ACE of the lock has the same rights, so the first one of a trustee decides for
        // every token that holds it: a later one of the same trustee changes nothing.
        if (has(seen, ace.sid)) {
            continue;
        }
        seen.push_back(ace.sid);
        out.push_back({allow ? static_cast<std::uint8_t>(ACCESS_ALLOWED_ACE_TYPE)
                             : static_cast<std::uint8_t>(ACCESS_DENIED_ACE_TYPE),
                       0, kLockRights, ace.sid});
        allowed = allowed || allow;
    }
    if (!allowed && !owner.empty() && !has(seen, std::string(owner))) {
        out.push_back({ACCESS_ALLOWED_ACE_TYPE, 0, kLockRights, std::string(owner)});
    }
    return out;
}

LockTrust judge_lock(const Dacl& lock, std::string_view lock_owner, const std::vector<Ace>& wanted,
                     std::string_view data_owner, std::string_view self) {
    std::vector<std::string> writers;
    bool any_denied = false;
    for (const Ace& ace : wanted) {
        if (ace.type == ACCESS_ALLOWED_ACE_TYPE) {
            writers.push_back(ace.sid);
        } else {
            any_denied = true;
        }
    }
    // Its owner may change its DACL whatever the DACL says, so it must be one who may write.
    const std::string owner(lock_owner);
    const bool owner_writes =
        has(writers, kEveryone) ||
        (!owner.empty() && (owner == data_owner || owner == self || owner == kSystem ||
                            owner == kAdministrators || has(writers, owner)));
    if (!owner_writes) {
        return LockTrust::untrusted;
    }
    if (lock && *lock == wanted) {
        return LockTrust::trusted;
    }
    // A DACL other than the one built can be judged only by who it lets in, which a deny of the
    // wanted one (a writer's group with one member left out) cannot be checked against.
    if (any_denied) {
        return LockTrust::untrusted;
    }
    const std::vector<std::string> open = openers(lock);
    for (const std::string& sid : open) {
        if (!has(writers, sid)) {
            return LockTrust::untrusted;
        }
    }
    for (const std::string& sid : writers) {
        if (!has(open, sid)) {
            return LockTrust::narrower;
        }
    }
    return LockTrust::trusted;
}

Dacl parse_acl(const void* acl) {
    if (acl == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const unsigned char*>(acl);
    const std::size_t size = word_at(bytes + 2);
    const std::size_t count = word_at(bytes + 4);
    std::vector<Ace> out;
    std::size_t at = 8;
    for (std::size_t n = 0; n < count; ++n) {
        if (at + 8 > size || word_at(bytes + at + 2) < 8 || at + word_at(bytes + at + 2) > size) {
            // Nothing past here can be read: it counts as letting in someone unknown.
            out.push_back({ACCESS_ALLOWED_ACE_TYPE, 0, 0xFFFFFFFF, {}});
            break;
        }
        const unsigned char* ace = bytes + at;
        const std::size_t ace_size = word_at(ace + 2);
        Ace entry{ace[0], ace[1], dword_at(ace + 4), {}};
        std::size_t sid = 8;
        const bool object = entry.type == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                            entry.type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
                            entry.type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
                            entry.type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
        if (object && ace_size >= 12) {
            const std::uint32_t present = dword_at(ace + 8);
            sid = 12 + ((present & ACE_OBJECT_TYPE_PRESENT) != 0 ? 16 : 0) +
                  ((present & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0 ? 16 : 0);
        }
        if (sid < ace_size) {
            entry.sid = sid_at(ace + sid, ace_size - sid);
        }
        out.push_back(std::move(entry));
        at += ace_size;
    }
    return out;
}

std::string acl_bytes(const std::vector<Ace>& aces) {
    std::string body;
    std::uint16_t count = 0;
    for (const Ace& ace : aces) {
        if (ace.sid.empty()) {
            continue;
        }
        const auto ace_size = static_cast<std::uint16_t>(8 + ace.sid.size());
        body += static_cast<char>(ace.type);
        body += static_cast<char>(ace.flags);
        body.append(reinterpret_cast<const char*>(&ace_size), 2);
        body.append(reinterpret_cast<const char*>(&ace.mask), 4);
        body += ace.sid;
        ++count;
    }
    const auto size = static_cast<std::uint16_t>(8 + body.size());
    std::string out;
    out += static_cast<char>(ACL_REVISION);
    out += '\0';
    out.append(reinterpret_cast<const char*>(&size), 2);
    out.append(reinterpret_cast<const char*>(&count), 2);
    out.append(2, '\0');
    return out + body;
}

std::string sid_text(std::string_view sid) {
    if (sid.size() < 8) {
        return "(no SID)";
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(sid.data());
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i) {
        authority = authority << 8 | bytes[i];
    }
    std::string text = "S-" + std::to_string(bytes[0]) + "-" + std::to_string(authority);
    for (std::size_t i = 0; i < bytes[1] && 8 + 4 * i + 4 <= sid.size(); ++i) {
        text += "-" + std::to_string(dword_at(bytes + 8 + 4 * i));
    }
    return text;
}

}  // namespace dialmeter::win32
