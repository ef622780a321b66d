#include "posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return false;
    }
    const bool written = write_all(fd, bytes);
    return ::close(fd) == 0 && written;
}

}  // namespace dialmeter::posix
