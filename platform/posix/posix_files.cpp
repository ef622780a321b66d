#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>
#include <vector>

#include "settings/profile_file.h"
#include "text/translation.h"

namespace dialmeter::posix {

bool write_all(int fd, std::string_view bytes, ssize_t (*write)(int, const void*, std::size_t)) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        // A write that takes nothing of a non-empty buffer would take nothing again.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool followable(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

void refuse_link(const std::string& link, const struct stat& st) {
    std::string owner = trf("user %s", st.st_uid);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        owner = trf("user %s", found->pw_name);
    }
    errno = EACCES;
    profile::detail::set_failure(trf("following its symbolic link %s", link),
                                 trf("the link belongs to %s, neither to this user nor to root, "
                                     "and another user's link is never followed",
                                     owner));
}

std::optional<std::string> read_link(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> target;
    if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        // An empty name reads the link the descriptor holds (Linux).
        const ssize_t n = ::readlinkat(fd, "", text.data(), text.size());
        if (n >= 0 && static_cast<std::size_t>(n) < text.size()) {
            target.emplace(text.data(), static_cast<std::size_t>(n));
        }
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return target;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string link_target_path(const std::string& link, const std::string& target) {
    if (!target.empty() && target.front() == '/') {
        return target;
    }
    return folder_of(link) + "/" + target;
}

namespace {

// The file at `path` opened for appending, made where missing; a link is followed by hand, and
// only when followable(). -1 with the failure said.
int open_for_append(const std::string& path) {
    using profile::detail::set_failure;
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        // Without O_NONBLOCK a FIFO with no reader would hold the meter in open for good. A
        // missing file is made apart (O_EXCL): O_CREAT on a link in a sticky folder fails with
        // EACCES before O_NOFOLLOW is looked at.
        constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
        int fd = ::open(current.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(current.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
            if (fd < 0 && errno == EEXIST) {
                continue;  // made meanwhile: open it as it is now
            }
        }
        if (fd >= 0 || errno != ELOOP) {
            if (fd < 0) {
                set_failure(current == path ? tr("opening it") : trf("opening %s", current));
            }
            return fd;
        }
        struct stat st {};
        const std::optional<std::string> target = read_link(current, st);
        if (!target) {
            continue;  // no link any more: open it again
        }
        if (!followable(st)) {
            refuse_link(current, st);
            return -1;
        }
        current = link_target_path(current, *target);
    }
    errno = ELOOP;
    set_failure(tr("following its symbolic links"));
    return -1;
}

}  // namespace

bool append_file(const std::string& path, std::string_view bytes) {
    using profile::detail::set_failure;
    const int fd = open_for_append(path);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        set_failure(tr("looking at it"));
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        set_failure(tr("opening it"), tr("it is not a regular file"));
        return false;
    }
    // Another name of a file elsewhere (a hard link a neighbour made to one of this user's
    // files) is not the log.
    if (st.st_nlink > 1) {
        ::close(fd);
        errno = EMLINK;
        set_failure(tr("opening it"),
                    trnf("it has %s name (hard link), so it is another file as well",
                         "it has %s names (hard links), so it is another file as well", st.st_nlink,
                         st.st_nlink));
        return false;
    }
    // A line is there whole or not at all: a write cut short (a full disk) is taken back, so
    // that the next line does not stick to a torn one.
    if (!write_all(fd, bytes)) {
        set_failure(tr("writing the line"));
        const int error = errno;
        while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
        }
        ::close(fd);
        errno = error;
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        set_failure(tr("closing it"));
        return false;
    }
    return true;
}

namespace {

// A descriptor read through a buffer of its own, closed with the stream.
class FdBuffer final : public std::streambuf {
  public:
    explicit FdBuffer(int fd) : fd_(fd) {}
    ~FdBuffer() override { ::close(fd_); }
    FdBuffer(const FdBuffer&) = delete;
    FdBuffer& operator=(const FdBuffer&) = delete;

  protected:
    int_type underflow() override {
        ssize_t n = 0;
        do {
            n = ::read(fd_, buffer_, sizeof buffer_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            throw std::ios_base::failure(trf("a read failed: %s", std::strerror(errno)));
        }
        if (n == 0) {
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(buffer_[0]);
    }

    // Back to a byte of the file (the reader looks at the first lines, then starts again).
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) {
            return pos_type(off_type(-1));
        }
        setg(buffer_, buffer_, buffer_);
        return pos;
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override {
        if (dir == std::ios_base::beg) {
            return seekpos(pos_type(off), which);
        }
        if (dir == std::ios_base::cur) {
            const off_t at = ::lseek(fd_, 0, SEEK_CUR);
            if (at < 0) {
                return pos_type(off_type(-1));
            }
            return seekpos(pos_type(at - (egptr() - gptr()) + off), which);
        }
        return pos_type(off_type(-1));
    }

  private:
    int fd_;
    char buffer_[1 << 16];
};

class FdStream final : public std::istream {
  public:
    explicit FdStream(int fd) : std::istream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

  private:
    FdBuffer buffer_;
};

}  // namespace

std::unique_ptr<std::istream> open_regular(const std::string& path, std::uint64_t& size,
                                           std::string& why) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        why = errno == ENOENT ? tr("no such file") : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? tr("is a folder") : tr("not a regular file");
        ::close(fd);
        return nullptr;
    }
    // A regular file's reads never wait: O_NONBLOCK may stay, but is taken off for plain reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return std::make_unique<FdStream>(fd);
}

}  // namespace dialmeter::posix
