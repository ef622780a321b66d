// Writing files on POSIX systems, shared by the settings store and the Linux host's log.
//   [X] every byte written, again after an interrupting signal and after a short write
//   [X] append: created with 0666 less the umask, one open, write and close per call, the
//       descriptor not inherited by child processes
//   [X] append: never blocks in open (O_NONBLOCK), refuses anything but a regular file, and
//       writes the whole line or, cut short by a full disk, takes it back (ftruncate)
//   [X] reading: a regular file only, opened without blocking (a FIFO put in its place between a
//       look and the open is refused too)
//   [X] symbolic links followed only when they belong to this user or to root, as the kernel
//       does for links in sticky folders, each link read by the descriptor it was looked at
//       through, so that it cannot be swapped between the look and the read
//   [X] append: a link is never followed by open itself (O_NOFOLLOW): each one is looked at and
//       followed by hand, and a file with more than one name (a hard link) is refused
//   [ ] a full disk or a lost network file system: a plain failure, nothing retried later
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dialmeter::posix {

// False when a write fails, or takes nothing (errno EIO): it would never finish. `write` is the
// system's unless a caller hands its own seam.
bool write_all(int fd, std::string_view bytes,
               ssize_t (*write)(int, const void*, std::size_t) = ::write);

// Whether a symbolic link, as lstat gives it, may be followed: it belongs to this user or to
// root. Another user's link may point anywhere this user may write.
bool followable(const struct stat& link);

// The failure said for a link that is not followed (profile::detail::last_failure), errno
// EACCES as the kernel gives it for a protected link.
void refuse_link(const std::string& link, const struct stat& st);

// The link at `path` read through a descriptor of its own (O_PATH), with its lstat in `st`:
// the target as written, or nullopt when `path` is no link (any more) or cannot be read.
std::optional<std::string> read_link(const std::string& path, struct stat& st);

// The folder of a path: what comes before its last "/" ("/" at the root, "." for a bare name).
std::string folder_of(const std::string& path);

// The path a link's target names, relative to the link's folder when it is relative.
std::string link_target_path(const std::string& link, const std::string& target);

// Appends the bytes to the end of the file at `path`, even beside another writer (O_APPEND),
// and closes it again. False when it could not be opened, written whole or closed, or is not a
// regular file; a write cut short is taken back, leaving the file as it was. The failed step is
// in profile::detail::last_failure().
bool append_file(const std::string& path, std::string_view bytes);

// The file at `path` opened for reading, and its size then; nullptr with `why` said when it is
// missing, a folder or no regular file (a FIFO, a device), or cannot be opened. The open never
// blocks: the descriptor is opened with O_NONBLOCK and looked at before anything is read.
std::unique_ptr<std::istream> open_regular(const std::string& path, std::uint64_t& size,
                                           std::string& why);

}  // namespace dialmeter::posix
