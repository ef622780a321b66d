#include "program_files.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace dialmeter::posix {

std::string program_path() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path)) {
        return {};
    }
    return std::string(path, static_cast<std::size_t>(n));
}

std::string program_folder() {
    // A program file replaced while it runs reads as "... (deleted)": only its name changes.
    std::string file = program_path();
    std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return file.substr(0, slash == 0 ? 1 : slash);
}

bool append_bytes(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    // One write, so that the line lands whole at the end even beside another writer.
    bool written = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && written;
}

}  // namespace dialmeter::posix
