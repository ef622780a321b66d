/*
 * Starts a headless sway as an unprivileged user inside a temporary runtime folder, and lets a
 * test run programs against it, capture their output, take screenshots and read the focused
 * window. The constructor finds the names of the compositor's two sockets, and env() hands them to
 * the programs started later, so those depend on that start-up having finished. A start that fails
 * part way does not throw for a timeout but leaves wayland_display_ empty.
 */
#include "sway_desktop.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <stdexcept>

namespace dialmeter::wayland_test {

namespace {

constexpr const char* kUser = "dialmeter-test";
constexpr const char* kPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

bool on_path(const std::string& tool) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/", "/usr/local/bin/"}) {
        if (access((dir + tool).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// useradd, run by two tests at once, may find /etc/passwd locked by the other: the tests make
// the user one at a time.
class UserLock {
  public:
    // flock belongs to the open file description, so a child that inherited the descriptor across
    // exec would keep the lock held; O_CLOEXEC prevents that.
    UserLock()
        : fd_(open("/tmp/dialmeter-test-user.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   0600)) {
        if (fd_ >= 0) {
            // A signal can interrupt the blocking flock, which then has to be asked again.
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~UserLock() {
        if (fd_ >= 0) {
            // Closing the descriptor releases the lock. The file itself stays, so that later runs
            // lock the same one.
            close(fd_);
        }
    }
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;

  private:
    int fd_;
};

// Whether the user may enter and write `folder`, asked as that user.
bool user_can_use(const TestUser& user, const std::string& folder) {
    // Giving up all three user ids cannot be undone, so a child does it and the calling process
    // stays root.
    pid_t pid = fork();
    if (pid == 0) {
        // The groups go first: after setresuid the process may no longer change them. Leftover
        // supplementary groups could also grant access the user lacks.
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0) {
            _exit(2);
        }
        // access() judges by the real ids, which were changed above. _exit skips the exit handlers
        // and stdio buffers copied from the parent.
        _exit(access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

// Returns the reason the desktop cannot run, or nullopt when it can. Asking has a side effect: the
// test user is created if it does not exist yet.
std::optional<std::string> sway_unavailable() {
    if (!linux_test::is_root()) {
        return "needs root: sway refuses root, so the test makes an unprivileged user for it";
    }
    for (const char* tool :
         {"sway", "swaymsg", "swaybg", "grim", "wtype", "jq", "foot", "useradd"}) {
        if (!on_path(tool)) {
            return std::string(tool) + " is missing (scripts/install-deps installs it)";
        }
    }
    TestUser user;
    try {
        user = test_user();
    } catch (const std::exception& error) {
        return std::string("the test user cannot be made: ") + error.what();
    }
    std::string temp = std::filesystem::temp_directory_path().string();
    if (!user_can_use(user, temp)) {
        return std::string("the test user ") + kUser + " cannot enter and write " + temp +
               ", where its runtime folder is made: set TMPDIR to a folder it may use";
    }
    return std::nullopt;
}

TestUser test_user() {
    // Held across both lookup and creation, so a second test that waited here finds the user and
    // skips useradd.
    UserLock lock;
    if (getpwnam(kUser) == nullptr) {
        Child useradd({.argv = {"useradd", "--system", "--no-create-home", "--shell",
                                "/usr/sbin/nologin", kUser},
                       .env = {kPath}});
        useradd.wait_exit(60s);
    }
    // Success is judged by this second lookup, not by useradd's exit status.
    const passwd* entry = getpwnam(kUser);
    if (entry == nullptr) {
        throw std::runtime_error(std::string("useradd could not make the user ") + kUser);
    }
    return {entry->pw_uid, entry->pw_gid};
}

void give_to(const TestUser& user, const std::string& path) {
    if (chown(path.c_str(), user.uid, user.gid) != 0) {
        throw std::runtime_error("chown " + path);
    }
    // The recursive iterator yields only what lies below the folder; the folder itself was changed
    // above.
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            if (chown(entry.path().c_str(), user.uid, user.gid) != 0) {
                throw std::runtime_error("chown " + entry.path().string());
            }
        }
    }
}

SwayDesktop::SwayDesktop(const Options& options) : user_(test_user()) {
    // The folder serves as XDG_RUNTIME_DIR, which must be open to its owner alone.
    chmod(runtime_.path().c_str(), 0700);
    // The plain blue background gives the start-up check below a known colour to look for.
    runtime_.write("config", "output HEADLESS-1 mode 800x600 position 0 0 scale " +
                                 std::to_string(options.scale) +
                                 " bg #0000ff solid_color\n"
                                 "default_border none\n"
                                 "default_floating_border none\n"
                                 "xwayland disable\n"
                                 "focus_follows_mouse no\n");
    log_ = runtime_.file("sway.log");
    // Comes after the config is written, so that it changes owner too, and before sway starts,
    // since sway creates its sockets here as the user.
    give_to(user_, runtime_.path());
    sway_.emplace(Child::Options{
        .argv = {"sway", "-c", runtime_.file("config")},
        .env = {kPath, "HOME=" + runtime_.path(), "XDG_RUNTIME_DIR=" + runtime_.path(),
                "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
        .cwd = runtime_.path(),
        .output = log_,
        .uid = user_.uid,
        .gid = user_.gid});
    // The compositor's socket and its IPC socket appear in the runtime folder once it is up.
    linux_test::wait_until([&] {
        for (const auto& entry : std::filesystem::directory_iterator(runtime_.path())) {
            std::string name = entry.path().filename().string();
            // With wayland-1 and wayland-1.lock both present, only wayland-1 is the socket.
            if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
                wayland_display_ = name;
            } else if (name.starts_with("sway-ipc.")) {
                swaysock_ = entry.path().string();
            }
        }
        return !wayland_display_.empty() && !swaysock_.empty();
    });
    if (swaysock_.empty()) {
        wayland_display_.clear();
        return;
    }
    // The background is drawn by swaybg, a client of its own: wait for it.
    bool drawn = linux_test::wait_until([&] {
        Image shot = screenshot();
        // A failed screenshot has width 0 and no pixels to read, hence the order. The middle of
        // the 800x600 output must show blue 255 and red 0, from #0000ff.
        return shot.width > 0 && shot.at(400, 300).b == 255 && shot.at(400, 300).r == 0;
    });
    // The seat's pointer, there before any client the test starts (wayland-pointer-click).
    pointer_.emplace(Child::Options{.argv = {program(DIALMETER_POINTER_EXE), "--hold"},
                                    .env = env(),
                                    .uid = user_.uid,
                                    .gid = user_.gid});
    bool pointer = linux_test::wait_until([&] {
        std::string count = output_of(
            {"sh", "-c",
             "swaymsg -t get_seats | jq '[.[0].devices[] | select(.type == \"pointer\")] | "
             "length'"});
        // jq prints "0" or "1" and a newline, so the first character decides; empty output means
        // the query failed and is tried again.
        return !count.empty() && count[0] != '0';
    });
    if (!drawn || !pointer) {
        wayland_display_.clear();
    }
}

SwayDesktop::~SwayDesktop() {
    end();
}

// The pointer client goes before the compositor it is connected to. A second call, as from the
// destructor after an explicit end(), finds nothing running and does nothing.
void SwayDesktop::end() {
    pointer_.reset();
    if (sway_ && sway_->running()) {
        sway_->signal(SIGTERM);
        sway_->wait_exit();
    }
}

// Copies the program into the runtime folder, where the test user can execute it whatever the
// permissions of its original folder. Copies are keyed by file name alone: after /a/tool, asking
// for /b/tool returns the copy of /a/tool.
std::string SwayDesktop::program(const std::string& path) {
    std::filesystem::path bin = std::filesystem::path(runtime_.path()) / "bin";
    std::filesystem::path copy = bin / std::filesystem::path(path).filename();
    if (!std::filesystem::exists(copy)) {
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(path, copy);
        chmod(bin.c_str(), 0755);
        chmod(copy.c_str(), 0755);
        give_to(user_, bin.string());
    }
    return copy.string();
}

std::vector<std::string> SwayDesktop::env() const {
    return {kPath, "HOME=" + runtime_.path(), "XDG_RUNTIME_DIR=" + runtime_.path(),
            "WAYLAND_DISPLAY=" + wayland_display_, "SWAYSOCK=" + swaysock_};
}

int SwayDesktop::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    Child tool({.argv = argv, .env = env(), .uid = user_.uid, .gid = user_.gid});
    std::optional<int> status = tool.wait_exit(timeout);
    // -1 stands for a program that had not ended within the timeout.
    return status ? *status : -1;
}

std::string SwayDesktop::output_of(const std::vector<std::string>& argv) {
    TempFolder out;
    give_to(user_, out.path());
    {
        // The inner scope ends the child before its output file is read. The exit status is
        // ignored, and a missing file reads as an empty string.
        Child tool({.argv = argv,
                    .env = env(),
                    .output = out.file("out"),
                    .uid = user_.uid,
                    .gid = user_.gid});
        tool.wait_exit();
    }
    return out.read("out").value_or("");
}

Image SwayDesktop::screenshot() {
    TempFolder out;
    give_to(user_, out.path());
    Image image;
    if (run({"grim", "-t", "ppm", out.file("shot.ppm")}) != 0) {
        return image;
    }
    image = linux_test::read_ppm(out.read("shot.ppm").value_or(""));
    return image;
}

std::string SwayDesktop::focused() {
    // Picks the focused node out of the whole tree: a window gives its app_id, or its name when
    // app_id is null, while a focused workspace gives an empty string.
    std::string name =
        output_of({"sh", "-c",
                   "swaymsg -t get_tree | jq -r '.. | objects | select(.focused? == true) | "
                   "if .type == \"con\" or .type == \"floating_con\" then (.app_id // .name) else "
                   "\"\" end'"});
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return name;
}

}  // namespace dialmeter::wayland_test
