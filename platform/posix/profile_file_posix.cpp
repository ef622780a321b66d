// The file steps of our reader and writer on POSIX systems: the whole file in one read, and a
// store that replaces it atomically.
//   [X] a temporary file beside the old one, flushed and renamed over it; the folder flushed
//   [X] the old file's mode, its group (where we belong to it) and (for root) its owner kept,
//       the group apart from the owner; symbolic links followed to their target when they are
//       this user's or root's (posix_files.h), and refused otherwise; the file read and replaced
//       is the one they named (O_NOFOLLOW), so that a link put in its place is not followed
//   [X] errno of the step that failed, as kernel32 leaves GetLastError, and the step's name
//   [X] calls interrupted by a signal made again
//   [X] one store at a time: flock on a lock file beside the file, taken before the read and
//       held across the rename, waited for at most 2 s in the kernel's queue; the kernel lets
//       go of it at exit; only those who may write the file can open the lock (lock_file.h)
//   [X] temporary files of stores killed half way removed by the next store: only those that
//       no process holds (each store holds a flock on its own)
//   [X] nothing that is not a regular file is read, written or locked, and no open blocks
//   [ ] a network file system that emulates flock by byte-range locks refuses one on a file
//       open for reading only: the store fails there, and says so
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "platform/posix/file_calls.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/posix_files.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "text/translation.h"

namespace dialmeter::profile {

namespace detail {

constinit const FileCalls kSystemFileCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::close,
    ::read,
    ::write,
    ::fstat,
    ::stat,
    ::lstat,
    ::readlink,
    ::mkostemp,
    ::fchown,
    ::fchmod,
    ::fsync,
    ::rename,
    ::unlink,
};

namespace {

const FileCalls* g_calls = &kSystemFileCalls;

thread_local FileFailure g_failure;

const FileCalls& sys() {
    return *g_calls;
}

// A call that a signal may interrupt before it has done anything, made again until it is not.
template <typename Call>
auto retried(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

// A descriptor closed on a path that has already failed, keeping the error that made it fail.
void close_keeping_errno(int fd) {
    const int error = errno;
    sys().close(fd);
    errno = error;
}

// The error for a path that names something other than a regular file.
int not_a_file_error(mode_t mode) {
    return S_ISDIR(mode) ? EISDIR : EINVAL;
}

}  // namespace

const FileCalls& file_calls() {
    return *g_calls;
}

void use_file_calls(const FileCalls& calls) {
    g_calls = &calls;
}

const FileFailure& last_failure() {
    return g_failure;
}

void set_failure(std::string_view step, std::string reason) {
    g_failure.step.assign(step);
    g_failure.reason = std::move(reason);
}

void set_failure(std::string_view step) {
    const int error = errno;
    set_failure(step, std::strerror(error));
    errno = error;
}

// The whole file in one read. Only regular files are read: a FIFO or a device could block or
// never end.
bool append_file(const std::string& path, std::string_view bytes) {
    return posix::append_file(path, bytes);
}

// The whole file in one read, opened with these flags besides O_RDONLY (O_NOFOLLOW).
ReadStatus read_file_with(const char* path, std::string& content, int flags);

ReadStatus read_file(const char* path, std::string& content) {
    return read_file_with(path, content, 0);
}

ReadStatus read_file_with(const char* path, std::string& content, int flags) {
    const int fd = retried(
        [&] { return sys().open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags, 0); });
    if (fd < 0) {
        if (errno == ENOENT) {
            return ReadStatus::missing;
        }
        set_failure(tr("opening it"));
        return ReadStatus::failed;
    }
    struct stat st {};
    if (sys().fstat(fd, &st) != 0) {
        set_failure(tr("looking at it"));
        close_keeping_errno(fd);
        return ReadStatus::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        sys().close(fd);
        errno = not_a_file_error(st.st_mode);
        set_failure(tr("opening it"), tr("it is not a regular file"));
        return ReadStatus::failed;
    }
    try {
        content.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::exception&) {
        sys().close(fd);
        errno = ENOMEM;
        set_failure(tr("reading it"));
        return ReadStatus::failed;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n =
            retried([&] { return sys().read(fd, content.data() + done, content.size() - done); });
        if (n < 0) {
            set_failure(tr("reading it"));
            content.resize(done);
            close_keeping_errno(fd);
            return ReadStatus::failed;
        }
        if (n == 0) {
            break;  // shrunk since fstat
        }
        done += static_cast<std::size_t>(n);
    }
    content.resize(done);
    sys().close(fd);
    return ReadStatus::ok;
}

}  // namespace detail

namespace {

using detail::retried;
using detail::set_failure;
using detail::sys;
using posix::folder_of;

// The file a path finally names, following symbolic links (whose target may not exist yet) that
// belong to this user or to root; empty, with the failure said, for a loop of links or another
// user's link.
std::string resolve_links(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (sys().lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        const std::optional<std::string> target = posix::read_link(current, st);
        if (!target) {
            return current;  // changed under us: let the steps below fail on it
        }
        if (!posix::followable(st)) {
            posix::refuse_link(current, st);
            return {};
        }
        current = posix::link_target_path(current, *target);
    }
    errno = ELOOP;
    set_failure(tr("following its symbolic links"));
    return {};
}

}  // namespace

bool replace_file(const std::string& path, std::string_view content) {
    const std::string target = resolve_links(path);
    if (target.empty()) {
        return false;
    }
    struct stat old {};
    const bool exists = sys().stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        set_failure(tr("looking at it"));
        return false;
    }
    if (exists) {
        if (!S_ISREG(old.st_mode)) {
            errno = detail::not_a_file_error(old.st_mode);
            set_failure(tr("looking at it"), tr("it is not a regular file"));
            return false;
        }
        // A file we may not write stays as it is, as on Windows, although the folder would let
        // us rename a new one over it.
        const int probe = retried([&] {
            return sys().open(target.c_str(),
                              O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0);
        });
        if (probe < 0) {
            set_failure(tr("opening it for writing"));
            return false;
        }
        sys().close(probe);
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = folder_of(target);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = folder + "/." + base + ".XXXXXX";
    std::string temp;
    int fd = retried([&] {
        temp = pattern;
        return sys().mkostemp(temp.data(), O_CLOEXEC);
    });
    if (fd < 0) {
        set_failure(tr("making a temporary file in its folder"));
        return false;
    }
    // Held while the file is ours, so that another store's clean-up leaves it alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Whatever failed, its error is what the caller sees, not the clean-up's.
    auto fail = [&](std::string_view step) {
        set_failure(step);
        const int error = errno;
        if (fd >= 0) {
            sys().close(fd);
        }
        sys().unlink(temp.c_str());
        errno = error;
        return false;
    };

    mode_t mode = 0;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Owner first: a change of owner may clear mode bits that fchmod then sets again. Owner and
    // group apart: only root may give a file away, but any member of the old file's group may
    // give the new one that group, and a group-shared file stays writable for its group.
    if (exists) {
        if (old.st_uid != ::geteuid()) {
            sys().fchown(fd, old.st_uid, static_cast<gid_t>(-1));
        }
        sys().fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (sys().fchmod(fd, mode) != 0) {
        return fail(tr("setting the temporary file's mode"));
    }
    if (!posix::write_all(fd, content, sys().write)) {
        return fail(tr("writing the temporary file"));
    }
    if (retried([&] { return sys().fsync(fd); }) != 0) {
        return fail(tr("flushing the temporary file to the disk"));
    }
    const int closed = sys().close(fd);
    fd = -1;
    // Linux has let the descriptor go even when close is interrupted, and fsync has already
    // put the content on the disk.
    if (closed != 0 && errno != EINTR) {
        return fail(tr("closing the temporary file"));
    }
    if (sys().rename(temp.c_str(), target.c_str()) != 0) {
        return fail(tr("renaming the temporary file over it"));
    }
    // The rename is done; flushing the folder makes it survive a power cut. Some file systems
    // cannot flush a folder, and the new content is in place either way.
    const int dir = sys().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        sys().fsync(dir);
        sys().close(dir);
    }
    return true;
}

namespace {

// The store lock of one file: an exclusive flock on "." + its name + ".lock" beside it, a lock
// file that only those who may write the file can open (lock_file.h).
bool take_store_lock(posix::LockFile& lock, const std::string& folder, const std::string& base) {
    const std::string path = folder + "/." + base + ".lock";
    const posix::Guarded guarded = posix::guarded_file(folder + "/" + base);
    switch (lock.take(path, guarded, posix::monotonic_ms() + kStoreLockWait.count())) {
        case posix::LockFile::Result::taken:
            return true;
        case posix::LockFile::Result::held:
            set_failure(
                trf("taking its lock %s", path),
                trf("%s has held it for %s s", posix::process_text(posix::lock_holder(lock.fd())),
                    kStoreLockWait.count() / 1000));
            lock.release();
            errno = EWOULDBLOCK;
            return false;
        case posix::LockFile::Result::failed:
            break;
    }
    return false;
}

// mkostemp's six characters.
bool is_temporary_suffix(std::string_view rest) {
    if (rest.size() != 6) {
        return false;
    }
    for (char c : rest) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter) {
            return false;
        }
    }
    return true;
}

// Temporary files of this file's stores that no process holds: left by a store that was killed
// between making its file and renaming it. Called with the store lock held, so no live store of
// ours is between those steps; the flock test keeps away from any other that is. Best effort:
// a folder that cannot be listed is left as it is.
void remove_stray_temporaries(const std::string& folder, const std::string& base) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = "." + base + ".";
    const int error = errno;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !is_temporary_suffix(name.substr(prefix.size()))) {
            continue;
        }
        const std::string path = folder + "/" + std::string(name);
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
    errno = error;
}

}  // namespace

bool update_file(const std::string& path, const Edit& edit) {
    const std::string target = resolve_links(path);
    if (target.empty()) {
        return false;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = folder_of(target);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Nothing is made beside a path that names a folder or a device.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = detail::not_a_file_error(st.st_mode);
        set_failure(tr("looking at it"), tr("it is not a regular file"));
        return false;
    }
    posix::LockFile lock;
    if (!take_store_lock(lock, folder, base)) {
        return false;
    }
    remove_stray_temporaries(folder, base);
    std::string content;
    if (detail::read_file_with(target.c_str(), content, O_NOFOLLOW) == detail::ReadStatus::failed) {
        return false;  // a file we cannot read is not replaced by a guess at it
    }
    const std::optional<std::string> next = edit(content);
    if (!next) {
        errno = EINVAL;
        set_failure(tr("making its new content"), tr("the text cannot be stored there"));
        return false;
    }
    return replace_file(target, *next);
}

}  // namespace dialmeter::profile
