#include "one_meter.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "program_files.h"

namespace dialmeter::linux_host {

namespace {

int flock_retried(int fd) {
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

bool OneMeter::lock(int fd, const std::string& folder) {
    if (flock_retried(fd) == 0) {
        return true;
    }
    if (errno == EWOULDBLOCK) {
        ok_ = false;
        std::fprintf(stderr,
                     "dialmeter: another meter already runs for %s (its Data.ini and "
                     "LogFile.log); this one ends\n",
                     folder.c_str());
    }
    return false;
}

OneMeter::OneMeter() {
    const std::string folder = posix::program_folder();
    const std::string file = folder + "/.dialmeter.lock";
    constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int folder_error = 0;
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        folder_error = errno;
    } else if (lock(fd_, folder)) {
        // A meter that could not open the folder may hold the file instead.
        file_fd_ = open(file.c_str(), kFileFlags);
        if (file_fd_ >= 0 && !lock(file_fd_, folder) && !ok_) {
            close(file_fd_);
            file_fd_ = -1;
        }
        if (ok_) {
            return;
        }
    } else {
        folder_error = errno;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!ok_) {
        return;
    }
    // The folder cannot be opened or locked: a lock file in it, made where missing.
    int file_error = 0;
    file_fd_ = open(file.c_str(), kFileFlags | O_CREAT, 0644);
    if (file_fd_ < 0) {
        file_error = errno;
    } else {
        struct stat st {};
        if (fstat(file_fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            file_error = EINVAL;
        } else if (lock(file_fd_, folder)) {
            return;
        } else {
            file_error = errno;
        }
        close(file_fd_);
        file_fd_ = -1;
    }
    if (!ok_) {
        return;
    }
    ok_ = false;
    std::fprintf(stderr,
                 "dialmeter: cannot make sure that no other meter runs for %s: the folder "
                 "cannot be locked (%s), nor %s (%s); this one ends\n",
                 folder.c_str(), std::strerror(folder_error), file.c_str(),
                 std::strerror(file_error));
}

OneMeter::~OneMeter() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (file_fd_ >= 0) {
        close(file_fd_);
    }
}

}  // namespace dialmeter::linux_host
