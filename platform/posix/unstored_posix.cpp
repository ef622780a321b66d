// The files of kept charges on POSIX systems (settings/unstored_charge.h).
//   [X] beside Data.ini, ".Data.ini.unstored-ID", made 0600 whole or not at all: a temporary
//       file of the store's own pattern (which the next store clears once no process holds it),
//       flushed and renamed; the folder flushed
//   [X] else in the user's state folder (state_folder.h), "unstored-KEY-ID", KEY for the
//       program folder; its Folder line must name that folder
//   [X] only regular files are read, never through a link, and beside Data.ini only those of a
//       user who may write Data.ini (a neighbour's planted charge is no charge)
//   [X] the ids: 16 hexadecimal digits from getrandom
//   [X] temporary files a killed meter left: beside Data.ini the next store removes them, in the
//       state folder the next look at it
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/file_calls.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/state_folder.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "settings/unstored_charge.h"
#include "text/translation.h"

namespace dialmeter::profile {

namespace {

using detail::set_failure;
using posix::folder_of;

const detail::FileCalls& sys() {
    return detail::file_calls();
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string new_id() {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        random = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                 static_cast<std::uint64_t>(posix::monotonic_ms());
    }
    std::string id;
    for (int shift = 60; shift >= 0; shift -= 4) {
        id += "0123456789abcdef"[(random >> shift) & 0xF];
    }
    return id;
}

bool is_id(std::string_view text) {
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A regular file read whole without following a link; its stat in `st`.
bool read_kept(const std::string& path, std::string& content, struct stat& st) {
    const int fd =
        sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0);
    if (fd < 0) {
        return false;
    }
    bool ok = sys().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 4096;
    if (ok) {
        content.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < content.size()) {
            const ssize_t n = sys().read(fd, content.data() + done, content.size() - done);
            ok = n > 0 || (n < 0 && errno == EINTR);
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    sys().close(fd);
    return ok;
}

// The files in `folder` named `prefix` + an id, read; `trust` says whose may count.
template <typename Trust>
void list_kept(const std::string& folder, const std::string& prefix, const Trust& trust,
               std::vector<UnstoredFile>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !is_id(name.substr(prefix.size()))) {
            continue;
        }
        UnstoredFile file{
            folder + "/" + std::string(name), std::string(name.substr(prefix.size())), {}};
        struct stat st {};
        if (read_kept(file.path, file.content, st) && trust(st, file.content)) {
            out.push_back(std::move(file));
        }
    }
    ::closedir(dir);
}

// `content` made whole at `path` or not at all: a temporary file of the pattern `temp`,
// flushed and renamed (never over a file that is there).
bool write_whole(const std::string& folder, std::string temp, const std::string& path,
                 std::string_view content) {
    const int fd = sys().mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        set_failure(trf("making a temporary file in %s", folder));
        return false;
    }
    // Held while it is ours, so that a store's clean-up of temporary files leaves it alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto fail = [&](const std::string& step) {
        set_failure(step);
        const int error = errno;
        sys().close(fd);
        sys().unlink(temp.c_str());
        errno = error;
        return false;
    };
    if (sys().fchmod(fd, 0600) != 0) {
        return fail(trf("setting the mode of %s", temp));
    }
    if (!posix::write_all(fd, content, sys().write)) {
        return fail(trf("writing %s", temp));
    }
    if (sys().fsync(fd) != 0) {
        return fail(trf("flushing %s to the disk", temp));
    }
    sys().close(fd);
    // link() never replaces a file: an id already there is not taken for this one.
    if (::link(temp.c_str(), path.c_str()) != 0) {
        set_failure(trf("naming it %s", path));
        const int error = errno;
        sys().unlink(temp.c_str());
        errno = error;
        return false;
    }
    sys().unlink(temp.c_str());
    const int dir = sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        sys().fsync(dir);
        sys().close(dir);
    }
    return true;
}

// Temporary files of kept charges in the state folder that a killed meter left: those no
// process holds (each is locked while it is written).
void remove_stray_temporaries(const std::string& state) {
    DIR* dir = ::opendir(state.c_str());
    if (dir == nullptr) {
        return;
    }
    const int error = errno;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(".unstored.") || name.size() != 16) {
            continue;
        }
        const std::string path = state + "/" + std::string(name);
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
    errno = error;
}

std::string state_prefix(const std::string& data_ini) {
    return "unstored-" + posix::folder_key(folder_of(data_ini)) + "-";
}

}  // namespace

std::vector<UnstoredFile> unstored_files(const std::string& data_ini) {
    std::vector<UnstoredFile> out;
    const std::string folder = folder_of(data_ini);
    const posix::Guarded guarded = posix::guarded_file(data_ini);
    list_kept(
        folder, "." + base_of(data_ini) + ".unstored-",
        [&](const struct stat& st, const std::string&) {
            return st.st_uid == 0 || st.st_uid == guarded.uid ||
                   posix::may_write(guarded, st.st_uid);
        },
        out);
    const int error = errno;
    const std::string state = posix::state_folder(false);
    errno = error;
    if (!state.empty()) {
        remove_stray_temporaries(state);
        list_kept(
            state, state_prefix(data_ini),
            [&](const struct stat& st, const std::string& content) {
                return st.st_uid == ::geteuid() &&
                       find_value(content, "Unstored", "Folder") == folder;
            },
            out);
    }
    return out;
}

std::string keep_unstored_file(const std::string& data_ini, std::string_view content) {
    const std::string folder = folder_of(data_ini);
    const std::string base = base_of(data_ini);
    const std::string id = new_id();
    const std::string beside = folder + "/." + base + ".unstored-" + id;
    if (write_whole(folder, folder + "/." + base + ".XXXXXX", beside, content)) {
        return beside;
    }
    const detail::FileFailure first = detail::last_failure();
    const std::string state = posix::state_folder();
    if (!state.empty()) {
        const std::string kept = state + "/" + state_prefix(data_ini) + id;
        if (write_whole(state, state + "/.unstored.XXXXXX", kept, content)) {
            return kept;
        }
    }
    const detail::FileFailure second = detail::last_failure();
    set_failure(
        trf("keeping it beside it: %s: %s, nor in the state folder", first.step, first.reason),
        second.step + ": " + second.reason);
    return {};
}

bool remove_unstored_file(const std::string& path) {
    if (sys().unlink(path.c_str()) != 0 && errno != ENOENT) {
        set_failure(trf("removing %s", path));
        return false;
    }
    return true;
}

}  // namespace dialmeter::profile
