#include "platform/linux/one_meter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/meter_files.h"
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
// kernel) or dialmeter-demo; dialmeter-ini holds the lock only for a moment, and is no meter.
bool is_meter(pid_t pid) {
    const std::string name = pid > 0 ? posix::process_name(pid) : std::string();
    return name.starts_with("dialmeter") && name != "dialmeter-ini";
}

std::string failure_text() {
    const profile::detail::FileFailure& failure = profile::detail::last_failure();
    return failure.step + ": " + failure.reason;
}

}  // namespace

OneMeter::OneMeter() {
    take(meter_folder());
    switch (held_) {
        case Held::by_us:
            return;
        case Held::by_meter:
            std::fprintf(stderr,
                         "dialmeter: another meter already runs for %s (process %d; its Data.ini "
                         "and LogFile.log); this one ends\n",
                         folder_.c_str(), static_cast<int>(holder_));
            return;
        case Held::by_other:
            std::fprintf(
                stderr,
                "dialmeter: %s holds %s, the lock that keeps a second meter off %s, and it "
                "is no meter; this one ends\n",
                posix::process_text(holder_).c_str(), path_.c_str(), folder_.c_str());
            return;
        case Held::failed:
            std::fprintf(stderr,
                         "dialmeter: cannot make sure that no other meter runs for %s: %s; this "
                         "one ends\n",
                         folder_.c_str(), failure_.c_str());
            return;
    }
}

OneMeter::OneMeter(const std::string& folder) {
    take(folder);
}

std::string OneMeter::refusal() const {
    switch (held_) {
        case Held::by_us:
            break;
        case Held::by_meter:
            return "a meter runs for " + folder_ + " (process " + std::to_string(holder_) + ")";
        case Held::by_other:
            return posix::process_text(holder_) + " holds " + path_ +
                   ", the lock that keeps a second meter off " + folder_;
        case Held::failed:
            return "cannot make sure that no meter runs for " + folder_ + ": " + failure_;
    }
    return {};
}

void OneMeter::take(const std::string& folder) {
    folder_ = folder;
    const posix::Guarded guarded = posix::guarded_file(folder + "/Data.ini");
    path_ = folder + "/.dialmeter.lock";
    profile::detail::set_failure("", "");
    posix::LockFile::Result result = lock_.take(path_, guarded, 0, true);
    struct stat st {};
    if (result == posix::LockFile::Result::failed && (errno == EACCES || errno == EROFS) &&
        ::lstat(path_.c_str(), &st) != 0) {
        // A folder we may not write: its meters share a lock in their user's state folder.
        const std::string in_folder = failure_text();
        const std::string state = posix::state_folder();
        if (state.empty()) {
            failure_ = in_folder +
                       ", and there is no state folder for a lock of its own: " + failure_text();
            return;
        }
        path_ = state + "/meter-" + posix::folder_key(folder) + ".lock";
        result = lock_.take(path_, posix::Guarded{::geteuid(), ::getegid(), 0600}, 0, true);
    }
    switch (result) {
        case posix::LockFile::Result::taken: {
            // Who holds it, for a second meter's message.
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(lock_.fd(), 0) == 0) {
                [[maybe_unused]] const ssize_t n = ::pwrite(lock_.fd(), pid.data(), pid.size(), 0);
            }
            held_ = Held::by_us;
            return;
        }
        case posix::LockFile::Result::held: {
            pid_t holder = posix::lock_holder(lock_.fd());
            const pid_t written = written_pid(lock_.fd());
            if (holder == 0) {
                holder = written;
            }
            holder_ = holder;
            held_ = is_meter(holder) && (written == 0 || written == holder) ? Held::by_meter
                                                                            : Held::by_other;
            lock_.release();
            return;
        }
        case posix::LockFile::Result::failed:
            failure_ = failure_text();
            return;
    }
}

}  // namespace dialmeter::linux_host
