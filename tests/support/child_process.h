// Processes for tests on POSIX systems: a child run to a bound, optionally as another user and in
// another network namespace, and the one way to wait for what a test looks at.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_users.h"

namespace dialmeter::test_process {

using namespace std::chrono_literals;

// Polls `done` every 10 ms until it holds or `timeout` passes; gives its last answer. The
// default is what a desktop step (an X server, a compositor, a window shown, a screenshot) may
// take on a loaded machine with two cores; a wait that holds returns at once.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

// A child process: standard input from /dev/null, output and errors into `output`, optionally
// in the network namespace open at `netns_fd`, and as another user when given. Killed (SIGKILL)
// and reaped at the end if it still runs.
class Child {
  public:
    struct Options {
        std::vector<std::string> argv = {};
        std::vector<std::string> env = {};  // NAME=value; the child gets only these
        std::string cwd = "/";
        std::string output = "/dev/null";
        int netns_fd = -1;
        // Run as this user (after entering the namespace), with these supplementary groups. What
        // it runs must be where the user can reach it: test_users::Stage puts it there.
        std::optional<test_users::User> user = std::nullopt;
        std::vector<gid_t> groups = {};
    };
    explicit Child(const Options& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int signal_number);
    // The exit status (WEXITSTATUS, or 128 + the signal), or nullopt when it still runs after
    // `timeout`. 126: the child could not be set up (its folder, its output, its user); 127: the
    // program could not be run.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = 30s);
    bool running();

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace dialmeter::test_process
