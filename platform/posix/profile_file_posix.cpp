// The file steps of our reader and writer on POSIX systems: the whole file in one read, and a
// store that replaces it atomically.
//   [X] a temporary file beside the old one, flushed and renamed over it; the folder flushed
//   [X] the old file's mode and (for root) owner kept; symbolic links followed to their target
//   [X] errno of the step that failed, as kernel32 leaves GetLastError
//   [X] calls interrupted by a signal made again
//   [ ] a lock against another program storing into the same file at the same moment
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <vector>

#include "file_calls.h"
#include "posix_files.h"
#include "settings/profile.h"
#include "settings/profile_file.h"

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

void use_file_calls(const FileCalls& calls) {
    g_calls = &calls;
}

// The whole file in one read. Only regular files are read: a FIFO or a device could block or
// never end.
ReadStatus read_file(const char* path, std::string& content) {
    const int fd =
        retried([&] { return sys().open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0); });
    if (fd < 0) {
        return errno == ENOENT ? ReadStatus::missing : ReadStatus::failed;
    }
    struct stat st {};
    if (sys().fstat(fd, &st) != 0) {
        close_keeping_errno(fd);
        return ReadStatus::failed;
    }
    if (!S_ISREG(st.st_mode)) {
        sys().close(fd);
        errno = not_a_file_error(st.st_mode);
        return ReadStatus::failed;
    }
    try {
        content.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::exception&) {
        sys().close(fd);
        errno = ENOMEM;
        return ReadStatus::failed;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n =
            retried([&] { return sys().read(fd, content.data() + done, content.size() - done); });
        if (n < 0) {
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
using detail::sys;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path finally names, following symbolic links (whose target may not exist yet);
// empty for a loop of links.
std::string resolve_links(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (sys().lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = sys().readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            return current;  // changed under us: let the steps below fail on it
        }
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.empty() || next.front() != '/') {
            next = folder_of(current) + "/" + next;
        }
        current = std::move(next);
    }
    errno = ELOOP;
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
        return false;
    }
    if (exists) {
        if (!S_ISREG(old.st_mode)) {
            errno = detail::not_a_file_error(old.st_mode);
            return false;
        }
        // A file we may not write stays as it is, as on Windows, although the folder would let
        // us rename a new one over it.
        const int probe = retried([&] {
            return sys().open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
        });
        if (probe < 0) {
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
        return false;
    }
    // Whatever failed, its error is what the caller sees, not the clean-up's.
    auto fail = [&] {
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
    // Owner first: a change of owner may clear mode bits that fchmod then sets again.
    if (exists && sys().fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away: the new one stays ours, with the old one's mode.
    }
    if (sys().fchmod(fd, mode) != 0) {
        return fail();
    }
    if (!posix::write_all(fd, content, sys().write) ||
        retried([&] { return sys().fsync(fd); }) != 0) {
        return fail();
    }
    const int closed = sys().close(fd);
    fd = -1;
    // Linux has let the descriptor go even when close is interrupted, and fsync has already
    // put the content on the disk.
    if (closed != 0 && errno != EINTR) {
        return fail();
    }
    if (sys().rename(temp.c_str(), target.c_str()) != 0) {
        return fail();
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

}  // namespace dialmeter::profile
