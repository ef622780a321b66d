// The file steps of our reader and writer on POSIX systems: the whole file in one read, and a
// store that replaces it atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <vector>

#include "posix_files.h"
#include "settings/profile.h"
#include "settings/profile_file.h"

namespace dialmeter::profile {

namespace detail {

// The whole file in one read. Only regular files are read: a FIFO or a device could block or
// never end.
ReadStatus read_file(const char* path, std::string& content) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? ReadStatus::missing : ReadStatus::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadStatus::failed;
    }
    ReadStatus status = ReadStatus::ok;
    try {
        content.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::exception&) {
        ::close(fd);
        return ReadStatus::failed;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            status = ReadStatus::failed;
            break;
        }
        if (n == 0) {
            break;  // shrunk since fstat
        }
        done += static_cast<std::size_t>(n);
    }
    content.resize(done);
    ::close(fd);
    return status;
}

}  // namespace detail

namespace {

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
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            return current;  // changed under us: let the steps below fail on it
        }
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.empty() || next.front() != '/') {
            next = folder_of(current) + "/" + next;
        }
        current = std::move(next);
    }
    return {};
}

}  // namespace

bool replace_file(const std::string& path, std::string_view content) {
    const std::string target = resolve_links(path);
    if (target.empty()) {
        return false;
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return false;
    }
    if (exists) {
        if (!S_ISREG(old.st_mode)) {
            return false;
        }
        // A file we may not write stays as it is, as on Windows, although the folder would let
        // us rename a new one over it.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0) {
            return false;
        }
        ::close(probe);
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = folder_of(target);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    auto fail = [&] {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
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
    if (exists && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away: the new one stays ours, with the old one's mode.
    }
    if (::fchmod(fd, mode) != 0) {
        return fail();
    }
    if (!posix::write_all(fd, content) || ::fsync(fd) != 0) {
        return fail();
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        return fail();
    }
    // The rename is done; flushing the folder makes it survive a power cut. Some file systems
    // cannot flush a folder, and the new content is in place either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace dialmeter::profile
