#include "platform/posix/lock_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/posix/posix_files.h"
#include "settings/profile_file.h"
#include "text/translation.h"

// Older C libraries name the thread of SIGEV_THREAD_ID only by the union's member.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace dialmeter::posix {

namespace {

using profile::detail::set_failure;

std::string user_text(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return trf("user %s", found->pw_name);
    }
    return trf("user %s", uid);
}

bool in_group(uid_t user, gid_t gid) {
    if (user == ::geteuid()) {
        if (::getegid() == gid) {
            return true;
        }
        const int n = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
        const int got = ::getgroups(static_cast<int>(groups.size()), groups.data());
        return got > 0 &&
               std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
    }
    std::vector<char> buffer(16384);
    passwd user_entry{};
    passwd* found_user = nullptr;
    if (::getpwuid_r(user, &user_entry, buffer.data(), buffer.size(), &found_user) != 0 ||
        found_user == nullptr) {
        return false;
    }
    if (found_user->pw_gid == gid) {
        return true;
    }
    const std::string name = found_user->pw_name;
    std::vector<char> group_buffer(65536);
    struct group group_entry {};
    struct group* found_group = nullptr;
    if (::getgrgid_r(gid, &group_entry, group_buffer.data(), group_buffer.size(), &found_group) !=
            0 ||
        found_group == nullptr) {
        return false;
    }
    for (char** member = found_group->gr_mem; *member != nullptr; ++member) {
        if (name == *member) {
            return true;
        }
    }
    return false;
}

// A lock file that someone who may not write the guarded file made, or may open, is no lock.
bool trusted(const struct stat& lock, const Guarded& guarded) {
    if (!S_ISREG(lock.st_mode)) {
        return false;
    }
    if (lock.st_uid != 0 && lock.st_uid != guarded.uid && !may_write(guarded, lock.st_uid)) {
        return false;
    }
    mode_t allowed = 0700;
    if (lock.st_gid == guarded.gid && (guarded.mode & 0020) != 0) {
        allowed |= 0070;
    }
    if ((guarded.mode & 0002) != 0) {
        allowed |= 0007;
    }
    return (lock.st_mode & 0777 & ~allowed) == 0;
}

std::string what_it_is(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        return tr("a symbolic link");
    }
    if (S_ISDIR(st.st_mode)) {
        return tr("a folder");
    }
    if (!S_ISREG(st.st_mode)) {
        return tr("no regular file");
    }
    return tr("a file");
}

// The signal that ends a wait for a lock at its deadline: a no-op handler, installed once for
// the process, so that a late one does nothing.
int wait_signal() {
    static const int signal_number = [] {
        const int chosen = SIGRTMAX - 1;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must end with EINTR
        ::sigaction(chosen, &action, nullptr);
        return chosen;
    }();
    return signal_number;
}

// flock(LOCK_EX) in the kernel's queue until the deadline. A timer of this thread interrupts the
// wait at the deadline, and again every few milliseconds after it, in case one came before the
// wait began.
bool flock_until(int fd, std::int64_t deadline_ms) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        return false;
    }
    const std::int64_t remaining = deadline_ms - monotonic_ms();
    if (remaining <= 0) {
        errno = EWOULDBLOCK;
        return false;
    }
    const int signal_number = wait_signal();
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal_number;
    event.sigev_notify_thread_id = ::gettid();
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        // No timer to be had: a short poll, which is not first come first served.
        while (monotonic_ms() < deadline_ms) {
            timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                return true;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            }
        }
        errno = EWOULDBLOCK;
        return false;
    }
    sigset_t before;
    ::pthread_sigmask(SIG_UNBLOCK, &only, &before);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(remaining / 1000);
    when.it_value.tv_nsec = static_cast<long>(remaining % 1000) * 1000000L;
    when.it_interval.tv_nsec = 5000000L;
    ::timer_settime(timer, 0, &when, nullptr);
    bool taken = false;
    int error = 0;
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) {
            taken = true;
            break;
        }
        error = errno;
        if (error != EINTR) {
            break;
        }
        if (monotonic_ms() >= deadline_ms) {
            error = EWOULDBLOCK;
            break;
        }
    }
    ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
    ::timer_delete(timer);
    const timespec none{0, 0};
    while (::sigtimedwait(&only, nullptr, &none) == signal_number) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return taken;
}

}  // namespace

Guarded guarded_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return {st.st_uid, st.st_gid, st.st_mode & 07777};
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    Guarded made{::geteuid(), ::getegid(), static_cast<mode_t>(0666 & ~mask)};
    struct stat folder {};
    if (::stat(folder_of(path).c_str(), &folder) == 0 && (folder.st_mode & S_ISGID) != 0) {
        made.gid = folder.st_gid;
    }
    return made;
}

mode_t lock_mode(const Guarded& file) {
    const mode_t writers = file.mode & 0222;
    return writers == 0 ? 0600 : writers | (writers << 1);
}

bool may_write(const Guarded& file, uid_t user) {
    if (user == 0) {
        return true;
    }
    if (user == file.uid) {
        return (file.mode & 0200) != 0;
    }
    if (in_group(user, file.gid)) {
        return (file.mode & 0020) != 0;
    }
    return (file.mode & 0002) != 0;
}

std::int64_t monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

pid_t lock_holder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return 0;
    }
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
        // number.
        std::istringstream words(line);
        std::string number, kind, advisory, access, pid, file;
        words >> number >> kind;
        if (kind == "->") {
            continue;
        }
        words >> advisory >> access >> pid >> file;
        if (kind == "FLOCK" && file == id) {
            const long holder = std::strtol(pid.c_str(), nullptr, 10);
            if (holder > 0 && holder != ::getpid()) {
                return static_cast<pid_t>(holder);
            }
        }
    }
    return 0;
}

std::string process_name(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string process_text(pid_t pid) {
    if (pid == 0) {
        return tr("another process");
    }
    const std::string name = process_name(pid);
    return name.empty() ? trf("process %s", pid) : trf("process %s (%s)", pid, name);
}

void LockFile::release() {
    if (fd_ >= 0) {
        const int error = errno;
        ::close(fd_);  // lets the lock go
        fd_ = -1;
        errno = error;
    }
}

LockFile::Result LockFile::take(const std::string& path, const Guarded& guarded,
                                std::int64_t deadline_ms, bool for_writing) {
    const mode_t want = lock_mode(guarded);
    const int flags =
        (for_writing ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    // Each round opens what is at the path now: a lock file replaced under a waiter sends it
    // round again.
    for (int round = 0; round < 64; ++round) {
        release();
        fd_ = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
        if (fd_ >= 0) {
            // Group first: a change of group may clear mode bits.
            // As far as it goes: the file is judged below as it then is.
            if (guarded.gid != ::getegid()) {
                [[maybe_unused]] const int given =
                    ::fchown(fd_, static_cast<uid_t>(-1), guarded.gid);
            }
            ::fchmod(fd_, want);
        } else if (errno == EEXIST) {
            fd_ = ::open(path.c_str(), flags);
        }
        struct stat st {};
        int open_error = 0;
        if (fd_ >= 0) {
            if (::fstat(fd_, &st) != 0) {
                set_failure(trf("looking at its lock file %s", path));
                release();
                return Result::failed;
            }
        } else if (errno == ENOENT) {
            struct stat folder {};
            if (::stat(folder_of(path).c_str(), &folder) != 0) {
                set_failure(tr("looking for its folder"));
                return Result::failed;
            }
            continue;  // removed between the two opens
        } else if (errno != ELOOP && errno != EACCES && errno != ENXIO && errno != EISDIR &&
                   errno != EWOULDBLOCK) {
            set_failure(trf("opening its lock file %s", path));
            return Result::failed;
        } else {
            open_error = errno;
            if (::lstat(path.c_str(), &st) != 0) {
                // Not there, and we may not make it (a folder we may not write).
                errno = open_error;
                set_failure(trf("opening its lock file %s", path));
                return Result::failed;
            }
        }
        if (trusted(st, guarded) && fd_ < 0) {
            errno = open_error;
            set_failure(trf("opening its lock file %s", path));
            return Result::failed;
        }
        if (!trusted(st, guarded)) {
            // Not a lock that only the file's writers can hold: a new one in its place, made
            // under a name of its own and renamed over it, if it is still the one looked at (a
            // store beside us may have put a good one there meanwhile).
            release();
            std::string temp = path + ".XXXXXX";
            const int made = ::mkostemp(temp.data(), O_CLOEXEC);
            bool replaced = false;
            if (made >= 0) {
                if (guarded.gid != ::getegid()) {
                    [[maybe_unused]] const int given =
                        ::fchown(made, static_cast<uid_t>(-1), guarded.gid);
                }
                ::fchmod(made, want);
                ::close(made);
                struct stat still {};
                if (::lstat(path.c_str(), &still) != 0 || still.st_ino != st.st_ino ||
                    still.st_dev != st.st_dev) {
                    ::unlink(temp.c_str());
                    continue;
                }
                replaced = ::rename(temp.c_str(), path.c_str()) == 0;
                if (!replaced) {
                    const int rename_error = errno;
                    ::unlink(temp.c_str());
                    errno = rename_error;
                }
            }
            if (!replaced) {
                const int error = errno;
                set_failure(trf("opening its lock file %s", path),
                            trf("it is %s of %s, which those who may not write the file could "
                                "hold, and it cannot be replaced: %s",
                                what_it_is(st), user_text(st.st_uid), std::strerror(error)));
                errno = error;
                return Result::failed;
            }
            continue;
        }
        // Ours: its mode follows the guarded file's (a Data.ini made group-writable later).
        if (st.st_uid == ::geteuid() && (st.st_mode & 0777) != want) {
            ::fchmod(fd_, want);
        }
        if (!flock_until(fd_, deadline_ms)) {
            if (errno == EWOULDBLOCK) {
                return Result::held;
            }
            set_failure(trf("taking its lock %s", path));
            release();
            return Result::failed;
        }
        // Taken: still the file at the path, or replaced while we waited and no lock of anyone.
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino) {
            return Result::taken;
        }
    }
    errno = EAGAIN;
    set_failure(trf("taking its lock %s", path),
                tr("it was replaced again and again while we waited"));
    release();
    return Result::failed;
}

}  // namespace dialmeter::posix
