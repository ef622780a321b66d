#include "posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "settings/profile_file.h"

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

bool append_file(const std::string& path, std::string_view bytes) {
    using profile::detail::set_failure;
    // Without O_NONBLOCK a FIFO with no reader would hold the meter in open for good.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        set_failure("opening it");
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        set_failure("looking at it");
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        set_failure("opening it", "it is not a regular file");
        return false;
    }
    // A line is there whole or not at all: a write cut short (a full disk) is taken back, so
    // that the next line does not stick to a torn one.
    if (!write_all(fd, bytes)) {
        set_failure("writing the line");
        const int error = errno;
        while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
        }
        ::close(fd);
        errno = error;
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        set_failure("closing it");
        return false;
    }
    return true;
}

}  // namespace dialmeter::posix
