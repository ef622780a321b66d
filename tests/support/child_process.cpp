/*
 * Starts a program in a forked child process and follows it until it ends. The constructor builds
 * the argument and environment arrays before the fork; the child then enters its namespace, opens
 * its output, changes user and folder and executes the program. In the parent, running() reaps the
 * child and stores its status, which wait_exit() returns and which keeps later calls from
 * signalling a process number already given back.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace dialmeter::test_process {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Asked once more, as the condition may have come true while the first answer was on
            // its way.
            return done();
        }
        std::this_thread::sleep_for(10ms);
    }
}

Child::Child(const Options& options) {
    std::vector<char*> argv;
    for (const std::string& arg : options.argv) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& var : options.env) {
        env.push_back(const_cast<char*>(var.c_str()));
    }
    env.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        // Comes before the change of user, since entering a namespace needs rights that the new
        // user may lack.
        if (options.netns_fd >= 0 && setns(options.netns_fd, CLONE_NEWNET) != 0) {
            _exit(126);
        }
        // A signal mask survives both fork and exec, so signals blocked in the test would stay
        // blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The output is opened before the user changes: the test reads it, wherever it is.
        int in = open("/dev/null", O_RDONLY);
        int out = open(options.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || out < 0) {
            _exit(126);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (options.user && !test_users::become(*options.user, options.groups)) {
            _exit(126);
        }
        if (chdir(options.cwd.c_str()) != 0) {
            _exit(126);
        }
        execvpe(argv[0], argv.data(), env.data());
        _exit(127);
    }
}

Child::~Child() {
    if (running()) {
        kill(pid_, SIGKILL);
        wait_exit(5s);
    }
}

void Child::signal(int signal_number) {
    if (running()) {
        kill(pid_, signal_number);
    }
}

bool Child::running() {
    if (status_ || pid_ <= 0) {
        return false;
    }
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        // A child ended by SIGKILL (9) gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return done == 0;
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds timeout) {
    wait_until([this] { return !running(); }, timeout);
    return status_;
}

}  // namespace dialmeter::test_process
