// One meter per program folder: two meters on one Data.ini would each store their own total
// over the other's. The first meter holds the lock of a file in its program folder,
// ".dialmeter.lock", for as long as it runs, with its process number written in it; a second
// one for the same folder finds it taken and ends before start-up.
//   [X] only those who may write Data.ini can open the lock file, so no neighbour who can only
//       read the folder can hold it (lock_file.h: its mode from Data.ini's write bits)
//   [X] the same folder by any path (a symbolic link, another mount of it): the lock file is
//       the folder's
//   [X] nothing left behind: the kernel drops the lock with the process, SIGKILL included
//   [X] meters in different folders run side by side
//   [X] a held lock says who holds it: another meter (its process number), or a process that
//       is no meter
//   [X] a folder where the lock file cannot be made (no write permission): a lock file in the
//       user's state folder named for the program folder, which the same user's meters share
//   [X] never unguarded: where no lock can be had, the meter ends before start-up and says why
//   [X] the same lock for a tool that must not act beside a running meter, said for it
//   [ ] two users on a folder that neither may write: each has a lock of their own, and both
//       run (neither can store into it; each keeps what it charges in its own state folder)
#pragma once

#include <string>

#include "platform/posix/lock_file.h"

namespace dialmeter::linux_host {

class OneMeter {
  public:
    // Locks the running program's folder. When another meter or another process holds it, or
    // it cannot be locked in any way, says so in one line on standard error, and ok() is false.
    OneMeter();
    // Locks the lock of the meter of `folder` for a tool that may not act while a meter runs
    // there (dialmeter-ini reset), saying nothing; refusal() tells why when ok() is false.
    explicit OneMeter(const std::string& folder);
    OneMeter(const OneMeter&) = delete;
    OneMeter& operator=(const OneMeter&) = delete;

    bool ok() const { return held_ == Held::by_us; }
    // "a meter runs for /opt/meter (process 1234)", "process 99 (flock) holds
    // /opt/meter/.dialmeter.lock, the lock that keeps a second meter off /opt/meter", or that
    // the lock could not be had and why; empty while ok().
    std::string refusal() const;

  private:
    enum class Held { by_us, by_meter, by_other, failed };
    void take(const std::string& folder);

    posix::LockFile lock_;
    Held held_ = Held::failed;
    std::string folder_;
    std::string path_;     // the lock file
    pid_t holder_ = 0;     // while held by another
    std::string failure_;  // while failed: the steps and reasons
};

}  // namespace dialmeter::linux_host
