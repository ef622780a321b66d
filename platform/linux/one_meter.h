// One meter per program folder: two meters on one Data.ini would each store their own total
// over the other's. The first meter holds an advisory lock (flock) on its program folder for
// as long as it runs; a second one for the same folder finds it taken and ends before start-up.
//   [X] the folder itself is locked: no lock file beside Data.ini, nothing made in the folder
//   [X] the same folder by any path (a symbolic link, another mount of it): the lock is the
//       folder's inode's
//   [X] nothing left behind: the kernel drops the lock with the process, SIGKILL included
//   [X] meters in different folders run side by side
//   [X] a folder that cannot be opened or locked (no read permission, a network file system
//       without flock on folders): a lock file in it, ".dialmeter.lock", which needs only the
//       write permission that the meter's stores need anyway; a meter that holds the folder
//       takes that file's lock too where it is there
//   [X] never unguarded: where neither can be had, the meter ends before start-up and says why
//   [ ] a meter that can open the folder started after one that could not, while the lock file
//       is not yet there (different users, one without read permission): both run
#pragma once

#include <string>

namespace dialmeter::linux_host {

class OneMeter {
  public:
    // Locks the running program's folder. When another meter holds it, or it cannot be locked
    // in any way, says so in one line on standard error, and ok() is false.
    OneMeter();
    ~OneMeter();
    OneMeter(const OneMeter&) = delete;
    OneMeter& operator=(const OneMeter&) = delete;

    bool ok() const { return ok_; }

  private:
    // Takes the lock of `fd`; false with ok_ cleared when another meter holds it.
    bool lock(int fd, const std::string& folder);

    int fd_ = -1;
    int file_fd_ = -1;
    bool ok_ = true;
};

}  // namespace dialmeter::linux_host
