#include "platform/linux/one_meter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/posix/program_files.h"
#include "platform/posix/state_folder.h"
#include "settings/profile_file.h"

namespace dialmeter::linux_host {

namespace {

// The process number the holder wrote into the lock file; 0 when there is none.
pid_t written_pid(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// A meter's program is dialmeter, dialmeter-wayland (its name cut to 15 characters by the
// kernel) or dialmeter-demo.
bool is_meter(pid_t pid) {
    return pid > 0 && std::string_view(posix::process_name(pid)).starts_with("dialmeter");
}

// Who holds the lock, said: another meter, or a process that is not one.
void say_held(posix::LockFile& lock, const std::string& folder, const std::string& path) {
    pid_t holder = posix::lock_holder(lock.fd());
    const pid_t written = written_pid(lock.fd());
    if (holder == 0) {
        holder = written;
    }
    if (is_meter(holder) && (written == 0 || written == holder)) {
        std::fprintf(stderr,
                     "dialmeter: another meter already runs for %s (process %d; its Data.ini "
                     "and LogFile.log); this one ends\n",
                     folder.c_str(), static_cast<int>(holder));
    } else {
        std::fprintf(stderr,
                     "dialmeter: %s holds %s, the lock that keeps a second meter off %s, and it "
                     "is no meter; this one ends\n",
                     posix::process_text(holder).c_str(), path.c_str(), folder.c_str());
    }
}

std::string failure_text() {
    const profile::detail::FileFailure& failure = profile::detail::last_failure();
    return failure.step + ": " + failure.reason;
}

}  // namespace

OneMeter::OneMeter() {
    const std::string folder = posix::program_folder();
    const posix::Guarded guarded = posix::guarded_file(folder + "/Data.ini");
    std::string path = folder + "/.dialmeter.lock";
    profile::detail::set_failure("", "");
    posix::LockFile::Result result = lock_.take(path, guarded, 0, true);
    struct stat st {};
    if (result == posix::LockFile::Result::failed && (errno == EACCES || errno == EROFS) &&
        ::lstat(path.c_str(), &st) != 0) {
        // A folder we may not write: its meters share a lock in their user's state folder.
        const std::string in_folder = failure_text();
        const std::string state = posix::state_folder();
        if (state.empty()) {
            std::fprintf(stderr,
                         "dialmeter: cannot make sure that no other meter runs for %s: %s, and "
                         "there is no state folder for a lock of its own: %s; this one ends\n",
                         folder.c_str(), in_folder.c_str(), failure_text().c_str());
            return;
        }
        path = state + "/meter-" + posix::folder_key(folder) + ".lock";
        result = lock_.take(path, posix::Guarded{::geteuid(), ::getegid(), 0600}, 0, true);
    }
    switch (result) {
        case posix::LockFile::Result::taken: {
            // Who holds it, for a second meter's message.
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(lock_.fd(), 0) == 0) {
                [[maybe_unused]] const ssize_t n = ::pwrite(lock_.fd(), pid.data(), pid.size(), 0);
            }
            ok_ = true;
            return;
        }
        case posix::LockFile::Result::held:
            say_held(lock_, folder, path);
            lock_.release();
            return;
        case posix::LockFile::Result::failed:
            std::fprintf(
                stderr,
                "dialmeter: cannot make sure that no other meter runs for %s: %s; this one "
                "ends\n",
                folder.c_str(), failure_text().c_str());
            return;
    }
}

}  // namespace dialmeter::linux_host
