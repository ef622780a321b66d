/*
 * Chooses the per-user folders for state and data, makes them where asked, and puts a first
 * Data.ini in place. State and data folders that are made here pass one check of kind, owner and
 * mode, while meter_folder only works out a path and makes nothing. Failures are left in the
 * profile code's last failure, with errno kept for the caller.
 */
#include "platform/posix/state_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "settings/profile_file.h"
#include "text/translation.h"

namespace dialmeter::posix {

namespace {

// Each missing folder of the path made, the last one 0700; false when the last one is not a
// folder of ours that no one else may write (a link or a neighbour's folder is never used).
bool own_folder(const std::string& path, bool make) {
    struct stat st {};
    // Without make, a missing folder ends here, before any mkdir below could create it or its
    // parents.
    if (!make && ::lstat(path.c_str(), &st) != 0) {
        profile::detail::set_failure(trf("looking at the folder %s", path));
        return false;
    }
    // For "/a/b/c" this makes "/a" and "/a/b"; the search starts at 1 to skip the root's slash.
    // Results are ignored because existing parents fail with EEXIST, and a parent that could not
    // be made fails the last mkdir.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        profile::detail::set_failure(trf("making the folder %s", path));
        return false;
    }
    // EEXIST may also mean a file or a link, so the path is looked at again; lstat shows a link as
    // itself, and S_ISDIR then refuses it.
    if (::lstat(path.c_str(), &st) != 0) {
        profile::detail::set_failure(trf("looking at the folder %s", path));
        return false;
    }
    // Mode 0755 passes, while 0775 & 0022 leaves 0020 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0022) != 0) {
        errno = EPERM;
        profile::detail::set_failure(trf("looking at the folder %s", path),
                                     tr("it is not a folder of this user's alone"));
        return false;
    }
    return true;
}

std::string home() {
    // A relative or empty HOME is passed over, since it would depend on the working directory.
    if (const char* from_env = std::getenv("HOME"); from_env != nullptr && *from_env == '/') {
        return from_env;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string state_folder(bool make) {
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        base = state;
    } else if (const std::string user_home = home(); !user_home.empty()) {
        struct stat st {};
        // A home owned by someone else, as when root runs with a user's HOME, is not used, so no
        // root-owned folders appear in it.
        if (::stat(user_home.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid()) {
            base = user_home + "/.local/state";
        }
    }
    if (!base.empty()) {
        const std::string folder = base + "/dialmeter";
        // A folder that fails the check is not final: the temporary folder is tried next. The
        // recorded failure may therefore remain although a folder is returned.
        if (own_folder(folder, make)) {
            return folder;
        }
    }
    const char* temp = std::getenv("TMPDIR");
    const std::string folder = std::string(temp != nullptr && *temp == '/' ? temp : "/tmp") +
                               "/dialmeter-" + std::to_string(::geteuid());
    return own_folder(folder, make) ? folder : std::string();
}

std::string meter_folder(const std::string& program_folder) {
    struct stat st {};
    // lstat counts even a dangling Data.ini link as present, so the program's folder is kept.
    if (::lstat((program_folder + "/Data.ini").c_str(), &st) == 0 ||
        ::access(program_folder.c_str(), W_OK) == 0) {
        return program_folder;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        return std::string(data) + "/dialmeter";
    }
    const std::string user_home = home();
    return user_home.empty() ? program_folder : user_home + "/.local/share/dialmeter";
}

bool make_data_folder(const std::string& folder, const std::string& sample) {
    if (!own_folder(folder, true)) {
        return false;
    }
    const std::string data_ini = folder + "/Data.ini";
    struct stat st {};
    if (::lstat(data_ini.c_str(), &st) == 0) {
        return true;
    }
    std::string content;
    const int in = ::open(sample.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) {
        profile::detail::set_failure("opening the sample settings " + sample);
        return false;
    }
    char buffer[4096];
    ssize_t n = 0;
    // The sample is a few kilobytes; a megabyte is no sample.
    while (content.size() < (1 << 20) && (n = ::read(in, buffer, sizeof buffer)) > 0) {
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(in);
    // n still holds the last read's result: 0 at the end of the file, negative on an error.
    if (n < 0) {
        profile::detail::set_failure("reading the sample settings " + sample);
        return false;
    }
    // Written whole under a name of its own, then linked as Data.ini only if there is still
    // none: a meter killed half way, or another start at the same moment, leaves no torn or
    // replaced Data.ini.
    std::string temp = folder + "/.Data.ini.XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        profile::detail::set_failure("making a temporary file in " + folder);
        return false;
    }
    bool written = ::fchmod(out, 0600) == 0;
    // A write may take only part of the bytes, so done moves on by what was taken; an empty sample
    // skips the loop and still counts as written.
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t put = ::write(out, content.data() + done, content.size() - done);
        written = put > 0;
        done += written ? static_cast<std::size_t>(put) : 0;
    }
    // Flushed before the link below, so that the name Data.ini is not given to content still
    // waiting to reach the disk.
    written = written && ::fsync(out) == 0;
    if (::close(out) != 0) {
        written = false;
    }
    if (!written) {
        profile::detail::set_failure("writing " + temp);
    } else if (::link(temp.c_str(), data_ini.c_str()) != 0 && errno != EEXIST) {
        profile::detail::set_failure("making " + data_ini);
        written = false;
    }
    ::unlink(temp.c_str());
    return written;
}

// The bytes are hashed as given, so "/a" and "/a/" get different keys.
std::string folder_key(const std::string& folder) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : folder) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed, and the
        // key would differ between machines.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    std::string key;
    // Shifts 60, 56, down to 0 give sixteen digits, highest first, with leading zeros kept.
    for (int shift = 60; shift >= 0; shift -= 4) {
        key += "0123456789abcdef"[(hash >> shift) & 0xF];
    }
    return key;
}

}  // namespace dialmeter::posix
