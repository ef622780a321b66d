// Writing files on POSIX systems, shared by the settings store and the Linux host's log.
//   [X] every byte written, again after an interrupting signal and after a short write
//   [X] append: created with 0666 less the umask, one open, write and close per call, the
//       descriptor not inherited by child processes
//   [X] append: never blocks in open (O_NONBLOCK), refuses anything but a regular file, and
//       writes the whole line or, cut short by a full disk, takes it back (ftruncate)
//   [X] reading: a regular file only, opened without blocking (a FIFO put in its place between a
//       look and the open is refused too)
//   [ ] a full disk or a lost network file system: a plain failure, nothing retried later
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace dialmeter::posix {

// False when a write fails, or takes nothing (errno EIO): it would never finish. `write` is the
// system's unless a caller hands its own seam.
bool write_all(int fd, std::string_view bytes,
               ssize_t (*write)(int, const void*, std::size_t) = ::write);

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
