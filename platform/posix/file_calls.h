// The system calls that the settings file's steps make on POSIX, in one table: the meter uses
// the system's own, and tests put in calls that fail the way a full disk, a read-only file or
// a lost network share does, which they could not provoke otherwise (as root, say).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace dialmeter::profile::detail {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, std::size_t size);
    ssize_t (*write)(int fd, const void* buffer, std::size_t size);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
    int (*mkostemp)(char* path_template, int flags);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

// The system's calls.
extern const FileCalls kSystemFileCalls;

// The table in use, for the file steps outside profile_file_posix.cpp.
const FileCalls& file_calls();

// The table the file steps use from now on; kSystemFileCalls puts the system's back. Not for
// use while another thread reads or stores a settings file.
void use_file_calls(const FileCalls& calls);

}  // namespace dialmeter::profile::detail
