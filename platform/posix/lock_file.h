// Lock files that only those who may write a file can take: the store lock beside Data.ini and
// the one-meter lock of a program folder. flock needs nothing but a descriptor, so whoever can
// open a lock file can hold it; a lock file is therefore opened only by those who may write the
// file it guards.
//   [X] made readable and writable for each class of users that may write the guarded file
//       (0644 gives 0600, 0664 gives 0660, 0666 gives 0666), with the guarded file's group;
//       its mode follows the guarded file's when that changes, where the lock file is ours
//   [X] one that is not such a file (made by someone who may not write the guarded file, open
//       to those who may not, as an older meter's 0444; a link, a FIFO) is replaced by a new
//       one where the folder lets us, and refused, saying whose it is, where it does not
//   [X] a lock file replaced while we waited for it is not the lock: the new one is taken
//   [X] waited for in the kernel's queue, first come first served: a blocking flock that a
//       timer of this thread ends at the deadline
//   [X] who holds it, from /proc/locks: "process 1234 (dialmeter-ini)"
//   [ ] a sticky folder of someone else's (/tmp itself) where a neighbour made the lock file
//       first: it cannot be replaced there, and the lock is refused with its reason
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace dialmeter::posix {

// The owner, group and mode of a file, which say who may write it.
struct Guarded {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

// The file at `path` (links followed) as it is, or, missing, as a new file made there would be:
// mode 0666 less the umask, our user, the folder's group where it hands its group on
// (set-group-ID) and ours otherwise.
Guarded guarded_file(const std::string& path);

// Read and write for each class of users that may write the file; the owner's alone for a file
// that nobody may write.
mode_t lock_mode(const Guarded& file);

// Whether `user` may write the file by its mode (root may write any).
bool may_write(const Guarded& file, uid_t user);

// Milliseconds of the monotonic clock.
std::int64_t monotonic_ms();

// The process holding a flock on the file open at `fd`, from /proc/locks; 0 when not known.
pid_t lock_holder(int fd);

// "process 1234 (dialmeter-ini)", or "another process" when `pid` is 0.
std::string process_text(pid_t pid);

// The name the kernel gives the process (/proc/PID/comm), empty when it cannot be read.
std::string process_name(pid_t pid);

class LockFile {
  public:
    enum class Result {
        taken,  // ours until release() or the end of the process
        held,   // another process held it until the deadline; fd() stays open to look at it
        failed  // it could not be opened or locked: profile::detail::last_failure() says why
    };

    LockFile() = default;
    ~LockFile() { release(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock file at `path` that guards `guarded`, making or replacing it as the rules
    // above say, waiting for another holder until `deadline_ms` (monotonic_ms) and not at all
    // when that has passed. `for_writing` opens it for reading and writing (its holder writes
    // in it), else for reading only. The failure's step names the lock file.
    Result take(const std::string& path, const Guarded& guarded, std::int64_t deadline_ms,
                bool for_writing = false);

    int fd() const { return fd_; }
    // Lets the lock go, keeping errno.
    void release();

  private:
    int fd_ = -1;
};

}  // namespace dialmeter::posix
