/*
 * Finds or makes the suite's own system users and runs code with their rights. test_user() looks a
 * user up and, when it is missing, runs useradd under a lock shared by the test processes.
 * become() changes a process for good, so can_use() and run_as() fork first and bring the answer
 * back as an exit status. What cannot be had on a machine is told as a reason, which
 * as_unprivileged() turns into a skip.
 */
#include "tests/support/test_users.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace dialmeter::test_users {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The number given to test_user() is an index into this array, so it must be 0 or 1.
constexpr const char* kNames[] = {"dialmeter-test", "dialmeter-test2"};

bool on_path(const std::string& tool) {
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        if (access((dir + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// useradd, run by two tests at once, may find /etc/passwd locked by the other: the tests make
// their users one at a time.
class UserLock {
  public:
    // The lock belongs to the open file, which a forked child shares: O_CLOEXEC ends the child's
    // share when it executes useradd. O_NOFOLLOW refuses a link put under this name in the shared
    // folder.
    UserLock()
        : fd_(open("/tmp/dialmeter-test-user.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   0600)) {
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~UserLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;

  private:
    int fd_;
};

std::optional<User> user_named(const char* name) {
    const passwd* entry = getpwnam(name);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // The entry lies in storage that the next lookup may overwrite, so its name is copied into the
    // User.
    return User{entry->pw_uid, entry->pw_gid, entry->pw_name};
}

bool is_self(const User& user) {
    return user.uid == geteuid();
}

}  // namespace

bool is_root() {
    return geteuid() == 0;
}

User self() {
    const passwd* entry = getpwuid(geteuid());
    // A uid without a passwd entry, as in some containers, goes by its number: "1000".
    return {geteuid(), getegid(), entry != nullptr ? entry->pw_name : std::to_string(geteuid())};
}

std::optional<std::string> test_users_unavailable() {
    if (!is_root()) {
        return "needs root: the test runs programs as users of the suite's own, which only root "
               "can make and become";
    }
    if (!on_path("useradd")) {
        return "useradd is missing (the passwd package)";
    }
    std::string temp = fs::temp_directory_path().string();
    // The costly check comes last: it makes both users where they are missing and tries the folder
    // as each.
    for (int which : {0, 1}) {
        User user;
        try {
            user = test_user(which);
        } catch (const std::exception& error) {
            return std::string("the test user cannot be made: ") + error.what();
        }
        if (!can_use(user, temp)) {
            return "the test user " + user.name + " cannot enter and write " + temp +
                   ", where its stage is made: set TMPDIR to a folder it may use";
        }
    }
    return std::nullopt;
}

User test_user(int which) {
    if (!is_root()) {
        throw std::runtime_error("only root can make and become the suite's users");
    }
    const char* name = kNames[which];
    UserLock lock;
    // Looked up with the lock held: a process that waited for another finds the user the other has
    // just made and does not run useradd again.
    if (!user_named(name)) {
        test_process::Child useradd({.argv = {"useradd", "--system", "--no-create-home", "--shell",
                                              "/usr/sbin/nologin", name},
                                     .env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}});
        // The exit status is left aside, since the lookup that follows decides whether the user is
        // there.
        useradd.wait_exit(60s);
    }
    if (auto user = user_named(name)) {
        return *user;
    }
    throw std::runtime_error(std::string("useradd could not make the user ") + name);
}

User unprivileged() {
    return is_root() ? test_user(0) : self();
}

std::optional<std::string> unprivileged_unavailable() {
    return is_root() ? test_users_unavailable() : std::nullopt;
}

void give_to(const User& user, const std::string& path) {
    // lchown changes a link itself, not what it points to, and the walk below does not enter
    // linked folders, so nothing outside the tree changes hands.
    if (lchown(path.c_str(), user.uid, user.gid) != 0) {
        throw std::runtime_error("chown " + path + ": " + std::strerror(errno));
    }
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            if (lchown(entry.path().c_str(), user.uid, user.gid) != 0) {
                throw std::runtime_error("chown " + entry.path().string() + ": " +
                                         std::strerror(errno));
            }
        }
    }
}

bool become(const User& user, const std::vector<gid_t>& groups) {
    // Setting the groups needs root's rights even when nothing would change, so an ordinary user
    // who stays itself must return here.
    if (is_self(user) && groups.empty()) {
        return true;
    }
    // The user comes last: once the uid is given up, the process may no longer set its groups or
    // its gid. Real, effective and saved ids are all set, so there is no way back.
    return setgroups(groups.size(), groups.data()) == 0 &&
           setresgid(user.gid, user.gid, user.gid) == 0 &&
           setresuid(user.uid, user.uid, user.uid) == 0;
}

bool can_use(const User& user, const std::string& folder) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!become(user)) {
            _exit(2);
        }
        _exit(access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void run_as(const User& user, const std::function<void()>& body) {
    if (is_self(user)) {
        body();
        return;
    }
    // Output still in the buffers would be copied by the fork and printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return;
    }
    if (pid == 0) {
        if (!become(user)) {
            std::fprintf(stderr, "cannot become %s: %s\n", user.name.c_str(), std::strerror(errno));
            std::fflush(nullptr);
            _exit(126);
        }
        int status = 0;
        try {
            body();
            // The child's failures are recorded in its own memory, so the parent learns of them by
            // this status.
            status = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "as %s: %s\n", user.name.c_str(), error.what());
            status = 2;
        }
        std::fflush(nullptr);
        // Leaves without unwinding, so the child's copy of a TempFolder does not remove the folder
        // the parent still uses. It skips the usual flush too, hence the one before it.
        _exit(status);
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    const bool passed = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
    EXPECT_TRUE(passed) << "as " << user.name << " (uid " << user.uid << "): "
                        << (WIFEXITED(raw) ? "exit " + std::to_string(WEXITSTATUS(raw))
                                           : "signal " + std::to_string(WTERMSIG(raw)))
                        << "; what failed is printed above";
}

void as_unprivileged(const std::function<void()>& body) {
    if (auto why = unprivileged_unavailable()) {
        GTEST_SKIP() << *why;
    }
    run_as(unprivileged(), body);
}

Stage::Stage(const User& user) : user_(user) {
    chmod(folder_.path().c_str(), 0700);
    give_to(user_, folder_.path());
}

std::string Stage::program(const std::string& path) {
    if (is_self(user_)) {
        return path;
    }
    // The copy goes by its file name alone, so programs put in one stage need different names.
    fs::path copy = fs::path(folder_.path()) / fs::path(path).filename();
    if (!fs::exists(copy)) {
        fs::copy_file(path, copy);
        chmod(copy.c_str(), 0755);
        give_to(user_, copy.string());
    }
    return copy.string();
}

std::string Stage::folder(const std::string& name) {
    fs::path made = fs::path(folder_.path()) / name;
    fs::create_directories(made);
    // Gives the whole stage, not just the last folder: for "a/b", the folder "a" may be new as
    // well and would belong to root.
    give_to(user_, folder_.path());
    return made.string();
}

}  // namespace dialmeter::test_users
