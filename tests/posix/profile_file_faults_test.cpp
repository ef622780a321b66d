// The store's failure paths, which a real disk seldom shows and root never: each system call the
// settings file's steps make fails in turn through the calls table. Whatever fails, the old file
// stays whole, no temporary file or descriptor is left behind, the store answers false and errno
// holds the failed step's error. An interrupted call is made again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/posix/file_calls.h"
#include "settings/profile.h"
#include "tests/support/test_files.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;
using profile::detail::FileCalls;
using profile::detail::kSystemFileCalls;
using test_files::read_file;
using test_files::TempFolder;
using test_files::write_file;

enum class Call {
    open_read,   // open for reading only
    open_write,  // open for writing
    close,
    read,
    write,
    fstat,
    stat,
    mkostemp,
    fchown,
    fchmod,
    fsync,
    rename,
};

// What a call works on: the settings file, its folder, or the temporary file beside it.
enum class On { file, folder, temporary };

struct Fault {
    Call call;
    On on;
    int error;         // the errno the call fails with; 0: no failure
    int nth = 1;       // the n-th such call on that object
    int written = -1;  // for write: the bytes it writes (and returns) instead of failing
};

// Forwards every call to the system's, except the ones the faults name.
class FaultyCalls {
  public:
    FaultyCalls(std::string file, std::vector<Fault> faults)
        : file_(std::move(file)), faults_(std::move(faults)), fired_(faults_.size()) {
        current_ = this;
        profile::detail::use_file_calls(kTable);
    }
    ~FaultyCalls() {
        profile::detail::use_file_calls(kSystemFileCalls);
        current_ = nullptr;
    }
    FaultyCalls(const FaultyCalls&) = delete;
    FaultyCalls& operator=(const FaultyCalls&) = delete;

    // Faults whose call never came: a case that tests nothing.
    std::vector<std::size_t> unfired() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            if (!fired_[i]) {
                out.push_back(i);
            }
        }
        return out;
    }

  private:
    On on_path(const std::string& path) const {
        if (path == file_) {
            return On::file;
        }
        return path == fs::path(file_).parent_path().string() ? On::folder : On::temporary;
    }
    On on_fd(int fd) const {
        const auto it = fds_.find(fd);
        return it != fds_.end() ? it->second : On::temporary;
    }

    // The fault for this call, counting it; nullptr to do it for real.
    const Fault* fault(Call call, On on) {
        const int n = ++counts_[{call, on}];
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            if (faults_[i].call == call && faults_[i].on == on && faults_[i].nth == n) {
                fired_[i] = true;
                return &faults_[i];
            }
        }
        return nullptr;
    }
    static int failed(const Fault& f) {
        errno = f.error;
        return -1;
    }

    static int open(const char* path, int flags, mode_t mode) {
        FaultyCalls& self = *current_;
        const On on = self.on_path(path);
        const Call call = (flags & O_ACCMODE) == O_RDONLY ? Call::open_read : Call::open_write;
        if (const Fault* f = self.fault(call, on)) {
            return failed(*f);
        }
        const int fd = kSystemFileCalls.open(path, flags, mode);
        if (fd >= 0) {
            self.fds_[fd] = on;
        }
        return fd;
    }
    static int close(int fd) {
        FaultyCalls& self = *current_;
        const On on = self.on_fd(fd);
        self.fds_.erase(fd);
        const Fault* f = self.fault(Call::close, on);
        const int result = kSystemFileCalls.close(fd);  // the descriptor goes either way
        return f != nullptr ? failed(*f) : result;
    }
    static ssize_t read(int fd, void* buffer, std::size_t size) {
        if (const Fault* f = current_->fault(Call::read, current_->on_fd(fd))) {
            return failed(*f);
        }
        return kSystemFileCalls.read(fd, buffer, size);
    }
    static ssize_t write(int fd, const void* buffer, std::size_t size) {
        if (const Fault* f = current_->fault(Call::write, current_->on_fd(fd))) {
            if (f->written < 0) {
                return failed(*f);
            }
            return kSystemFileCalls.write(fd, buffer,
                                          std::min(size, static_cast<std::size_t>(f->written)));
        }
        return kSystemFileCalls.write(fd, buffer, size);
    }
    static int fstat(int fd, struct stat* st) {
        if (const Fault* f = current_->fault(Call::fstat, current_->on_fd(fd))) {
            return failed(*f);
        }
        return kSystemFileCalls.fstat(fd, st);
    }
    static int stat(const char* path, struct stat* st) {
        if (const Fault* f = current_->fault(Call::stat, current_->on_path(path))) {
            return failed(*f);
        }
        return kSystemFileCalls.stat(path, st);
    }
    static int mkostemp(char* path_template, int flags) {
        FaultyCalls& self = *current_;
        if (const Fault* f = self.fault(Call::mkostemp, On::temporary)) {
            return failed(*f);
        }
        const int fd = kSystemFileCalls.mkostemp(path_template, flags);
        if (fd >= 0) {
            self.fds_[fd] = On::temporary;
        }
        return fd;
    }
    static int fchown(int fd, uid_t owner, gid_t group) {
        if (const Fault* f = current_->fault(Call::fchown, current_->on_fd(fd))) {
            return failed(*f);
        }
        return kSystemFileCalls.fchown(fd, owner, group);
    }
    static int fchmod(int fd, mode_t mode) {
        if (const Fault* f = current_->fault(Call::fchmod, current_->on_fd(fd))) {
            return failed(*f);
        }
        return kSystemFileCalls.fchmod(fd, mode);
    }
    static int fsync(int fd) {
        if (const Fault* f = current_->fault(Call::fsync, current_->on_fd(fd))) {
            return failed(*f);
        }
        return kSystemFileCalls.fsync(fd);
    }
    static int rename(const char* from, const char* to) {
        if (const Fault* f = current_->fault(Call::rename, current_->on_path(from))) {
            return failed(*f);
        }
        return kSystemFileCalls.rename(from, to);
    }

    static constexpr FileCalls kTable = {
        open,       close,    read,   write,  fstat, stat,   ::lstat,
        ::readlink, mkostemp, fchown, fchmod, fsync, rename, ::unlink,
    };
    static inline FaultyCalls* current_ = nullptr;

    std::string file_;
    std::vector<Fault> faults_;
    std::vector<bool> fired_;
    std::map<std::pair<Call, On>, int> counts_;
    std::map<int, On> fds_;
};

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

enum class Store { replace_file, WritePrivateProfileStringA };

struct FaultCase {
    const char* name;
    std::vector<Fault> faults;
    bool stores;
    int error;  // errno after a failed store
};

// Faults of the reader, which WritePrivateProfileStringA runs first and replace_file not at all.
bool reader_only(const FaultCase& c) {
    for (const Fault& f : c.faults) {
        const bool reads =
            f.call == Call::open_read || f.call == Call::read || f.call == Call::fstat;
        if (!reads || f.on != On::file) {
            return false;
        }
    }
    return true;
}

constexpr const char* kOld = "[General]\r\nSumma=5\r\n";
constexpr const char* kNew = "[General]\r\nSumma=7\r\n";

const FaultCase kFaultCases[] = {
    // A step fails: nothing changes and its error is the answer.
    {"failed_write", {{Call::write, On::temporary, EIO}}, false, EIO},
    {"short_write_then_full_disk",
     {{Call::write, On::temporary, 0, 1, 5}, {Call::write, On::temporary, ENOSPC, 2}},
     false,
     ENOSPC},
    {"write_without_progress", {{Call::write, On::temporary, 0, 1, 0}}, false, EIO},
    {"failed_fsync", {{Call::fsync, On::temporary, EIO}}, false, EIO},
    {"failed_close", {{Call::close, On::temporary, EIO}}, false, EIO},
    {"failed_rename", {{Call::rename, On::temporary, EBUSY}}, false, EBUSY},
    {"full_disk_and_failed_clean_up",
     {{Call::write, On::temporary, ENOSPC}, {Call::close, On::temporary, EBADF}},
     false,
     ENOSPC},
    {"failed_fchmod", {{Call::fchmod, On::temporary, EPERM}}, false, EPERM},
    {"read_only_folder", {{Call::mkostemp, On::temporary, EACCES}}, false, EACCES},
    {"full_folder", {{Call::mkostemp, On::temporary, ENOSPC}}, false, ENOSPC},
    {"read_only_file", {{Call::open_write, On::file, EACCES}}, false, EACCES},
    {"folder_not_searchable", {{Call::stat, On::file, EACCES}}, false, EACCES},
    {"unreadable_file", {{Call::open_read, On::file, EACCES}}, false, EACCES},
    {"failed_read", {{Call::read, On::file, EIO}}, false, EIO},
    {"failed_fstat", {{Call::fstat, On::file, EIO}}, false, EIO},
    // Steps whose failure does not stop the store.
    {"owner_not_ours_to_give", {{Call::fchown, On::temporary, EPERM}}, true, 0},
    {"folder_cannot_be_flushed", {{Call::fsync, On::folder, EINVAL}}, true, 0},
    {"folder_cannot_be_opened", {{Call::open_read, On::folder, EACCES}}, true, 0},
    {"close_interrupted", {{Call::close, On::temporary, EINTR}}, true, 0},
    // Interrupted calls are made again.
    {"write_interrupted",
     {{Call::write, On::temporary, EINTR}, {Call::write, On::temporary, EINTR, 2}},
     true,
     0},
    {"short_write_then_interrupted",
     {{Call::write, On::temporary, 0, 1, 3}, {Call::write, On::temporary, EINTR, 2}},
     true,
     0},
    {"fsync_interrupted", {{Call::fsync, On::temporary, EINTR}}, true, 0},
    {"open_interrupted", {{Call::open_write, On::file, EINTR}}, true, 0},
    {"mkostemp_interrupted", {{Call::mkostemp, On::temporary, EINTR}}, true, 0},
    {"read_open_interrupted", {{Call::open_read, On::file, EINTR}}, true, 0},
    {"read_interrupted", {{Call::read, On::file, EINTR}}, true, 0},
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

void PrintTo(Store store, std::ostream* out) {
    *out << (store == Store::replace_file ? "replace_file" : "WritePrivateProfileStringA");
}

class StoreFaults : public testing::TestWithParam<std::tuple<FaultCase, Store>> {};

TEST_P(StoreFaults, old_file_whole_or_new_one_in_place) {
    const auto& [c, store] = GetParam();
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, kOld);
    const bool reaches = store == Store::WritePrivateProfileStringA || !reader_only(c);
    const bool stores = c.stores || !reaches;
    const std::size_t descriptors = open_descriptors();

    bool stored = false;
    int error = 0;
    std::vector<std::size_t> unfired;
    {
        FaultyCalls calls(file, c.faults);
        errno = 0;
        stored = store == Store::replace_file ? profile::replace_file(file, kNew)
                                              : profile::WritePrivateProfileStringA(
                                                    "General", "Summa", "7", file.c_str()) != 0;
        error = errno;
        unfired = calls.unfired();
    }

    EXPECT_EQ(stored, stores);
    if (!stores) {
        EXPECT_EQ(error, c.error) << "errno: " << std::strerror(error);
    }
    EXPECT_EQ(read_file(file), stores ? kNew : kOld);
    // No temporary file stays; the writer's store lock file does, for the next store.
    const std::vector<std::string> left =
        store == Store::replace_file ? std::vector<std::string>{"Data.ini"}
                                     : std::vector<std::string>{".Data.ini.lock", "Data.ini"};
    EXPECT_EQ(folder.names(), left);
    EXPECT_EQ(open_descriptors(), descriptors);
    if (reaches) {
        EXPECT_TRUE(unfired.empty()) << "a fault of the case never came to pass";
    }
}

INSTANTIATE_TEST_SUITE_P(, StoreFaults,
                         testing::Combine(testing::ValuesIn(kFaultCases),
                                          testing::Values(Store::replace_file,
                                                          Store::WritePrivateProfileStringA)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Store::replace_file
                                         ? "_replace_file"
                                         : "_WritePrivateProfileStringA");
                         });

}  // namespace
}  // namespace dialmeter
