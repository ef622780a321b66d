// One meter per program folder: two meters on one Data.ini would each store their own total
// over the other's. The first meter holds an advisory lock (flock) on its program folder for
// as long as it runs; a second one for the same folder finds it taken and ends before start-up.
//   [X] the folder itself is locked: no lock file beside Data.ini, nothing made in the folder
//   [X] the same folder by any path (a symbolic link, another mount of it): the lock is the
//       folder's inode's
//   [X] nothing left behind: the kernel drops the lock with the process, SIGKILL included
//   [X] meters in different folders run side by side
//   [ ] a folder that cannot be opened or locked (no read permission, a network file system
//       without flock on folders): the meter runs unguarded rather than not at all
#pragma once

#include <string>

namespace dialmeter::linux_host {

class OneMeter {
  public:
    // Locks the running program's folder. When another meter holds it, says so in one line on
    // standard error, and ok() is false.
    OneMeter();
    ~OneMeter();
    OneMeter(const OneMeter&) = delete;
    OneMeter& operator=(const OneMeter&) = delete;

    bool ok() const { return ok_; }

  private:
    int fd_ = -1;
    bool ok_ = true;
};

// The folder holding the running program file.
std::string running_program_folder();

}  // namespace dialmeter::linux_host
