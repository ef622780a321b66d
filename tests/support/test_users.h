// Other users for tests on POSIX systems. A behaviour that root's rights would let through (a
// file it may not read, a folder it may not write) is tried as an unprivileged user; a behaviour
// between neighbours (a lock, a link, a shared folder) as two real users. The suite's users are
// made with useradd when the suite runs as root; an ordinary user runs such tests as itself.
//
// What another user runs must be where that user can reach it: the build may lie in a private
// folder (a clone in a 0700 home or under mktemp -d). A Stage copies it into a folder of that
// user's own; no test opens up the build's folders instead.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace dialmeter::test_users {

struct User {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

bool is_root();
// This process's own user.
User self();

// Why the suite's own users cannot be had here, or nullopt: not root, useradd missing, or the
// users cannot enter the system's temporary folder, where their stages are made.
std::optional<std::string> test_users_unavailable();
// One of the suite's own users, made when missing: 0 is "dialmeter-test", 1 "dialmeter-test2"
// (its neighbour). Root only; throws when it cannot be had.
User test_user(int which = 0);
// Who a test runs as where root would pass every permission: the first test user when the suite
// runs as root, this process's own user otherwise.
User unprivileged();
// Why unprivileged() cannot be had, or nullopt: only where root cannot make its test users.
std::optional<std::string> unprivileged_unavailable();

// Gives `path` (a file, or a folder with everything in it) to the user; throws on failure.
void give_to(const User& user, const std::string& path);
// Whether the user may enter and write `folder`, asked as that user.
bool can_use(const User& user, const std::string& folder);

// Makes this process the user for good, with these supplementary groups (none when empty): for
// a child process, after fork. False when it could not (a process that is not root cannot).
bool become(const User& user, const std::vector<gid_t>& groups = {});

// Runs `body` as the user: here when the user is this process's own, else in a child process
// that becomes the user first. The body's GoogleTest failures are printed as they happen and fail
// the test; make the body's files inside it, as the user.
void run_as(const User& user, const std::function<void()>& body);
// run_as(unprivileged(), body), or the test skipped with the reason it cannot be had. Call it
// last in the test: a skip returns from here, not from the test.
void as_unprivileged(const std::function<void()>& body);

// A folder of the user's own in the system's temporary folder, removed at the end: what the user
// runs is copied here, so it reaches it whatever the modes of the folders above the build.
class Stage {
  public:
    explicit Stage(const User& user);
    const std::string& path() const { return folder_.path(); }
    // A copy of the program at `path` in the stage, made once, executable by the user; `path`
    // itself when the user is this process's own, who reaches the build already.
    std::string program(const std::string& path);
    // A new folder in the stage, the user's.
    std::string folder(const std::string& name);

  private:
    User user_;
    test_files::TempFolder folder_;
};

}  // namespace dialmeter::test_users
