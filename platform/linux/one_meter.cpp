#include "one_meter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace dialmeter::linux_host {

std::string running_program_folder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path)) {
        return ".";
    }
    // A program file replaced while it runs reads as "... (deleted)": only its name changes.
    std::string_view file(path, static_cast<std::size_t>(n));
    std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return std::string(file.substr(0, slash == 0 ? 1 : slash));
}

OneMeter::OneMeter() {
    const std::string folder = running_program_folder();
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    int result;
    do {
        result = flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno != EWOULDBLOCK) {
        return;
    }
    close(fd_);
    fd_ = -1;
    ok_ = false;
    std::fprintf(stderr,
                 "dialmeter: another meter already runs for %s (its Data.ini and LogFile.log); "
                 "this one ends\n",
                 folder.c_str());
}

OneMeter::~OneMeter() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

}  // namespace dialmeter::linux_host
