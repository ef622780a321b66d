// Lock files that only the writers of the guarded file can take: their mode from its write
// bits, the ones a reader could hold replaced, a lock file replaced under a waiter not taken
// for the lock, and the wait for it in the kernel's queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/lock_file.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "tests/support/test_files.h"

namespace dialmeter::posix {
namespace {

using test_files::TempFolder;
using test_files::write_file;

TEST(lock_file, its_mode_gives_the_lock_to_those_who_may_write_the_file) {
    const struct {
        mode_t file;
        mode_t lock;
    } cases[] = {
        {0644, 0600}, {0664, 0660}, {0666, 0666}, {0600, 0600}, {0620, 0660},
        {0640, 0600}, {0444, 0600}, {0000, 0600}, {0602, 0606},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lock_mode(Guarded{0, 0, c.file}), c.lock) << std::oct << c.file;
    }
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// A store made with Data.ini 0644 leaves a lock file of 0600; made group-writable, the next
// store gives the lock file to the group as well.
TEST(lock_file, a_store_makes_it_with_the_files_writers_and_follows_a_change_of_mode) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "[General]\r\nSumma=5\r\n");
    ::chmod(file.c_str(), 0644);
    ASSERT_EQ(profile::WritePrivateProfileStringA("General", "Summa", "6", file.c_str()), 1);
    EXPECT_EQ(mode_of(folder.file(".Data.ini.lock")) & 07777, 0600u);
    ::chmod(file.c_str(), 0664);
    ASSERT_EQ(profile::WritePrivateProfileStringA("General", "Summa", "7", file.c_str()), 1);
    EXPECT_EQ(mode_of(folder.file(".Data.ini.lock")) & 07777, 0660u);
}

// What an older meter left (a lock file anyone who reads Data.ini may open), a FIFO or a link
// where the lock file should be: each is replaced by a lock file of the right mode, and a
// descriptor held on the old one, locked, no longer stops a store.
TEST(lock_file, one_that_others_could_hold_is_replaced_and_its_holder_stops_nothing) {
    for (const char* kind : {"0444 file", "fifo", "link"}) {
        SCOPED_TRACE(kind);
        TempFolder folder;
        const std::string file = folder.file("Data.ini");
        const std::string lock = folder.file(".Data.ini.lock");
        write_file(file, "[General]\r\nSumma=5\r\n");
        int held = -1;
        const std::string kind_text = kind;
        if (kind_text == "0444 file") {
            write_file(lock, "");
            ::chmod(lock.c_str(), 0444);
            held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        } else if (kind_text == "fifo") {
            ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
        } else {
            write_file(folder.file("elsewhere"), "");
            ASSERT_EQ(::symlink("elsewhere", lock.c_str()), 0);
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(profile::WritePrivateProfileStringA("General", "Summa", "6", file.c_str()), 1)
            << profile::detail::last_failure().step << ": "
            << profile::detail::last_failure().reason;
        EXPECT_LT(std::chrono::steady_clock::now() - start, profile::kStoreLockWait);
        EXPECT_TRUE(S_ISREG(mode_of(lock)));
        EXPECT_EQ(mode_of(lock) & 07777, 0600u);
        EXPECT_EQ(profile::find_value(test_files::read_file(file), "General", "Summa"), "6");
        if (held >= 0) {
            ::close(held);
        }
        EXPECT_EQ(folder.names().size(), kind_text == "link" ? 3u : 2u);
    }
}

// A folder cannot be replaced by a file: the store is refused, saying what is there.
TEST(lock_file, a_folder_in_its_place_fails_the_store_with_its_reason) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "[General]\r\nSumma=5\r\n");
    std::filesystem::create_directory(folder.file(".Data.ini.lock"));
    ::chmod(folder.file(".Data.ini.lock").c_str(), 0755);
    EXPECT_EQ(profile::WritePrivateProfileStringA("General", "Summa", "6", file.c_str()), 0);
    const auto& failure = profile::detail::last_failure();
    EXPECT_EQ(failure.step, "opening its lock file " + folder.file(".Data.ini.lock"));
    EXPECT_NE(failure.reason.find("it is a folder of user "), std::string::npos) << failure.reason;
    EXPECT_NE(failure.reason.find("cannot be replaced"), std::string::npos) << failure.reason;
    EXPECT_EQ(profile::find_value(test_files::read_file(file), "General", "Summa"), "5");
}

// Whether a process waits on the lock of the file at `path`, by /proc/locks.
bool waits_on(pid_t pid, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    while (std::getline(locks, line)) {
        if (line.find("-> FLOCK") != std::string::npos &&
            line.find(" " + std::to_string(pid) + " ") != std::string::npos &&
            line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A store waiting on the lock while the lock file is replaced: given the old file's lock, it
// sees that the path names another file now, and waits for that one's lock instead.
TEST(lock_file, one_replaced_while_a_store_waits_is_not_taken_for_the_lock) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    const std::string lock = folder.file(".Data.ini.lock");
    write_file(file, "[General]\r\nSumma=5\r\n");
    ASSERT_EQ(profile::WritePrivateProfileStringA("General", "Summa", "6", file.c_str()), 1);
    const int old_lock = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(old_lock, LOCK_EX), 0);

    const pid_t store = ::fork();
    if (store == 0) {
        ::close(old_lock);  // the lock is the open file's, which the child shares
        const bool ok =
            profile::WritePrivateProfileStringA("General", "Summa", "7", file.c_str()) == 1;
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", profile::detail::last_failure().step.c_str(),
                         profile::detail::last_failure().reason.c_str());
        }
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_TRUE(wait_until([&] { return waits_on(store, lock); }));
    // A new lock file in its place, held too.
    write_file(folder.file("new.lock"), "");
    ::chmod(folder.file("new.lock").c_str(), 0600);
    const int new_lock = ::open(folder.file("new.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(new_lock, LOCK_EX), 0);
    ASSERT_EQ(::rename(folder.file("new.lock").c_str(), lock.c_str()), 0);
    ::close(old_lock);
    EXPECT_TRUE(wait_until([&] { return waits_on(store, lock); }));
    EXPECT_EQ(profile::find_value(test_files::read_file(file), "General", "Summa"), "6");
    ::close(new_lock);
    int status = 0;
    ASSERT_EQ(::waitpid(store, &status, 0), store);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(profile::find_value(test_files::read_file(file), "General", "Summa"), "7");
}

// Who holds a lock, as a message says it.
TEST(lock_file, its_holder_is_named) {
    TempFolder folder;
    const std::string path = folder.file("held.lock");
    write_file(path, "");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int own = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::flock(own, LOCK_EX);
        ::pause();
        ::_exit(0);
    }
    ASSERT_TRUE(wait_until([&] { return lock_holder(fd) == holder; }));
    EXPECT_EQ(process_text(holder),
              "process " + std::to_string(holder) + " (" + process_name(::getpid()) + ")");
    EXPECT_EQ(process_text(0), "another process");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(fd);
}

// A dozen writers storing at once, each its own keys: every store waits its turn in the
// kernel's queue, none fails for a lock held too long, and none is lost.
TEST(lock_file, a_dozen_writers_at_once_all_land_in_turn) {
    constexpr int kWriters = 12;
    constexpr int kStores = 100;
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "[General]\r\nSumma=5\r\n");
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0) {
            }
            int failed = 0;
            for (int i = 0; i < kStores; ++i) {
                const std::string key = "W" + std::to_string(w) + "_" + std::to_string(i);
                const std::string value = std::to_string(i);
                if (profile::WritePrivateProfileStringA("Writers", key.c_str(), value.c_str(),
                                                        file.c_str()) != 1) {
                    ++failed;
                }
            }
            ::_exit(std::min(failed, 100));
        }
        writers.push_back(pid);
    }
    const auto start = std::chrono::steady_clock::now();
    ::close(gate[1]);
    ::close(gate[0]);
    int failures = 0;
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        failures += WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string content = test_files::read_file(file);
    int lost = 0;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kStores; ++i) {
            const std::string key = "W" + std::to_string(w) + "_" + std::to_string(i);
            lost += profile::find_value(content, "Writers", key) != std::to_string(i);
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(lost, 0);
    std::printf("%d stores by %d writers in %.2f s: %d failed, %d lost\n", kWriters * kStores,
                kWriters, seconds, failures, lost);
}

}  // namespace
}  // namespace dialmeter::posix
