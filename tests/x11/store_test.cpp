// The Linux meter's stores and log lines on real files that fail the way real ones do: a
// Data.ini it may not read, a folder it may not write, a FIFO for a log, a full disk, too few
// file descriptors, and a Data.ini that dialmeter-ini edits while the meter stores into it.
// The meter runs on a real X server (Xvfb), as an unprivileged user where root would be let
// through (the suite's test user when it runs as root).
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/profile.h"
#include "tests/linux/linux_support.h"
#include "text/codepage.h"

namespace dialmeter::linux_test {
namespace {

// The meter copied into a program folder of its own, with its Data.ini, started from "/".
class MeterFolder {
  public:
    explicit MeterFolder(const std::string& data_ini, const std::string& path = {})
        : path_(path.empty() ? temp_.path() : path) {
        std::filesystem::copy_file(DIALMETER_METER_EXE, file("dialmeter"),
                                   std::filesystem::copy_options::overwrite_existing);
        chmod(file("dialmeter").c_str(), 0755);
        write_file(file("Data.ini"), data_ini);
    }

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // Everything in the folder given to the unprivileged user, for a meter run as that user.
    void give_to_unprivileged() const { test_users::give_to(test_users::unprivileged(), path_); }

    // The meter, as the unprivileged user when `unprivileged`, its output (standard output and
    // error) in a file outside the folder; `shell` runs before it (a limit).
    std::unique_ptr<Child> start(const std::string& display, bool unprivileged = false,
                                 const std::string& shell = {}, int netns_fd = -1) {
        std::vector<std::string> argv = {file("dialmeter")};
        if (!shell.empty()) {
            argv = {"/bin/bash", "-c", shell + "; exec \"$0\"", file("dialmeter")};
        }
        return std::make_unique<Child>(Child::Options{
            .argv = argv,
            .env = {"PATH=/usr/bin:/bin", "DISPLAY=" + display},
            .cwd = "/",
            .output = output_.file("output.txt"),
            .netns_fd = netns_fd,
            .user = unprivileged ? std::optional(test_users::unprivileged()) : std::nullopt});
    }

    std::string output() const { return read_file(output_.file("output.txt")); }
    std::string summa() const {
        return profile::find_value(read_file(file("Data.ini")), "General", "Summa")
            .value_or("(none)");
    }
    std::string log() const { return read_file(file("LogFile.log")); }
    bool logged(const std::string& message) const { return count(message) > 0; }
    int count(const std::string& message) const {
        const std::string line = ": " + Cp1251().to_ansi(message) + "\r\n";
        const std::string bytes = log();
        int n = 0;
        for (std::size_t at = bytes.find(line); at != std::string::npos;
             at = bytes.find(line, at + 1)) {
            ++n;
        }
        return n;
    }

  private:
    TempFolder temp_;
    TempFolder output_;
    std::string path_;
};

bool said(const MeterFolder& meter, const std::string& text) {
    return meter.output().find(text) != std::string::npos;
}

// Started as an unprivileged user with Data.ini mode 000, the meter cannot read its total: it
// starts from 0, says so, and stores nothing over the 5000 in the file; made readable, the file
// gets the total back with the run's charge (none here: the intervals were not readable either).
TEST(meter_store, data_ini_unreadable_at_start_keeps_its_total) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    MeterFolder meter(meter_settings(100, 100, 3600, "5000000"));
    meter.give_to_unprivileged();
    chmod(meter.file("Data.ini").c_str(), 0);
    auto run = meter.start(desktop.name(), true);
    ASSERT_TRUE(wait_until([&] { return said(meter, "cannot read"); })) << meter.output();
    EXPECT_NE(meter.output().find("dialmeter: Form_Load: cannot read " + meter.file("Data.ini") +
                                  ": opening it: Permission denied; its total is not known"),
              std::string::npos)
        << meter.output();
    chmod(meter.file("Data.ini").c_str(), 0644);
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait_exit(), 0) << meter.output();
    EXPECT_EQ(meter.summa(), "5e+06");
    EXPECT_NE(meter.output().find(meter.file("Data.ini") + " can be read again"), std::string::npos)
        << meter.output();
}

// A folder the meter may not write: neither the store nor the log line can be made, and both
// are said, with the file, the step and the reason; the exit status tells of the lost total.
TEST(meter_store, read_only_folder_fails_the_store_out_loud) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    MeterFolder meter(meter_settings(100, 100, 3600, "5000000"));
    meter.give_to_unprivileged();
    chmod(meter.path().c_str(), 0555);
    auto run = meter.start(desktop.name(), true);
    ASSERT_TRUE(wait_until([&] { return said(meter, "PrintLogFile"); })) << meter.output();
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait_exit(), 1) << meter.output();
    chmod(meter.path().c_str(), 0755);
    const std::string out = meter.output();
    EXPECT_NE(out.find("dialmeter: PrintLogFile: cannot append to " + meter.file("LogFile.log") +
                       ": opening it: Permission denied"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("dialmeter: SaveSapis: cannot store the total of 5000 in " +
                       meter.file("Data.ini") + ": opening its lock file " +
                       meter.file(".Data.ini.lock") + ": Permission denied"),
              std::string::npos)
        << out;
    // Said once, although each of the four log lines failed.
    EXPECT_EQ(out.find("PrintLogFile"), out.rfind("PrintLogFile")) << out;
    EXPECT_EQ(meter.summa(), "5000000");
}

// A FIFO as the log no longer holds the meter in open: it is refused and said, and SIGTERM
// ends the meter through its shut-down at once.
TEST(meter_store, fifo_log_is_refused_and_sigterm_ends_the_meter_within_a_second) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    MeterFolder meter(meter_settings(100, 100, 3600, "5000000"));
    ASSERT_EQ(mkfifo(meter.file("LogFile.log").c_str(), 0644), 0);
    auto run = meter.start(desktop.name());
    ASSERT_TRUE(wait_until([&] { return said(meter, "PrintLogFile"); })) << meter.output();
    EXPECT_NE(meter.output().find("cannot append to " + meter.file("LogFile.log") + ": opening it"),
              std::string::npos)
        << meter.output();
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait_exit(1s), 0) << meter.output();
    EXPECT_EQ(meter.summa(), "5e+06");
}

// Too few file descriptors for the timers or the signal watch: a clear error, a non-zero exit
// before start-up, and the folder free for the next meter.
TEST(meter_store, too_few_file_descriptors_end_the_meter_and_free_the_folder) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    MeterFolder meter(meter_settings(100, 100, 3600, "5000000"));
    for (int limit : {5, 6, 7}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        std::filesystem::remove(meter.file("LogFile.log"));
        // Only the standard descriptors are passed on: the test's own are closed first.
        auto run = meter.start(desktop.name(), false,
                               "for fd in $(seq 3 64); do eval \"exec $fd>&-\"; done; ulimit -n " +
                                   std::to_string(limit));
        const std::optional<int> status = run->wait_exit();
        ASSERT_TRUE(status.has_value()) << "the meter runs on: " << meter.output();
        EXPECT_NE(*status, 0);
        EXPECT_NE(meter.output().find("the meter ends rather than run"), std::string::npos)
            << meter.output();
        EXPECT_EQ(meter.summa(), "5000000");
    }
    auto normal = meter.start(desktop.name());
    ASSERT_TRUE(wait_until([&] { return meter.logged("Загрузка завершена"); })) << meter.output();
    normal->signal(SIGTERM);
    EXPECT_EQ(normal->wait_exit(), 0) << meter.output();
}

// A full disk (a small tmpfs) cuts the log's append short: the line is taken back, so the log
// holds whole lines only, and the failed line and store are said.
TEST(meter_store, full_disk_tears_no_log_line) {
    if (!is_root()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    TempFolder mount_point;
    ASSERT_EQ(mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=32m"), 0)
        << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mount_point.path()};
    MeterFolder meter(meter_settings(100, 100, 3600, "5000000"), mount_point.path());
    // The log's last page has room for 10 bytes; then the disk is filled to its last page.
    const std::string old_log = std::string(4096 - 12, 'x') + "\r\n";
    write_file(meter.file("LogFile.log"), old_log);
    {
        const std::string block(4096, 'f');
        FILE* filler = std::fopen(meter.file("filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    auto run = meter.start(desktop.name());
    ASSERT_TRUE(wait_until([&] { return said(meter, "PrintLogFile"); })) << meter.output();
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait_exit(), 1) << meter.output();
    EXPECT_EQ(meter.log(), old_log);
    EXPECT_NE(meter.output().find("cannot append to " + meter.file("LogFile.log") +
                                  ": writing the line: No space left on device"),
              std::string::npos)
        << meter.output();
    EXPECT_NE(meter.output().find("SaveSapis: cannot store the total of 5000 in " +
                                  meter.file("Data.ini")),
              std::string::npos)
        << meter.output();
    EXPECT_EQ(meter.summa(), "5000000");
}

// The folder without read permission cannot be locked as a folder: a lock file in it keeps a
// second meter out all the same.
// A neighbour who may read the meter's folder and Data.ini, but not write them, holds a lock on
// the folder itself (what the one-meter lock once was) and tries the meter's lock file: the
// meter starts and runs all the same, and its lock file is not the neighbour's to open.
TEST(meter_store, a_neighbour_who_reads_the_folder_holds_no_lock_of_the_meter) {
    if (auto why = test_users::test_users_unavailable()) {
        GTEST_SKIP() << *why;
    }
    const test_users::User neighbour = test_users::test_user(1);
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    MeterFolder meter(meter_settings(100, 100, 3600, "5000000"));
    meter.give_to_unprivileged();
    chmod(meter.path().c_str(), 0755);
    chmod(meter.file("Data.ini").c_str(), 0644);
    int held[2];
    int go[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        close(held[0]);
        close(go[1]);
        const int folder = open(meter.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!test_users::become(neighbour) || folder < 0 || flock(folder, LOCK_EX) != 0) {
            _exit(1);
        }
        [[maybe_unused]] const ssize_t n = write(held[1], "x", 1);
        char byte;
        while (read(go[0], &byte, 1) < 0) {
        }
        _exit(0);
    }
    close(held[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1) << "the neighbour could not lock the folder";
    auto run = meter.start(desktop.name(), true);
    ASSERT_TRUE(wait_until([&] { return meter.logged("Загрузка завершена"); })) << meter.output();
    test_users::run_as(neighbour, [&] {
        EXPECT_LT(open(meter.file(".dialmeter.lock").c_str(), O_RDONLY | O_CLOEXEC), 0);
        EXPECT_EQ(errno, EACCES);
    });
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait_exit(), 0) << meter.output();
    EXPECT_EQ(meter.output().find("another meter"), std::string::npos) << meter.output();
    close(go[1]);
    waitpid(holder, nullptr, 0);
    close(held[0]);
}

TEST(meter_store, one_meter_per_folder_also_without_its_read_permission) {
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    MeterFolder meter(meter_settings(100, 100, 3600, "5000000"));
    meter.give_to_unprivileged();
    chmod(meter.path().c_str(), 0333);
    auto first = meter.start(desktop.name(), true);
    ASSERT_TRUE(wait_until([&] { return meter.logged("Загрузка завершена"); })) << meter.output();
    auto second = meter.start(desktop.name(), true);
    EXPECT_EQ(second->wait_exit(), 1);
    EXPECT_NE(meter.output().find("another meter already runs for " + meter.path()),
              std::string::npos)
        << meter.output();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait_exit(), 0) << meter.output();
    chmod(meter.path().c_str(), 0755);
}

// The meter stores at every drop of the link while dialmeter-ini edits another key in a loop:
// no edit is undone by a store, and the stored total never goes back.
TEST(meter_store, stores_on_link_drops_undo_no_edit_made_meanwhile) {
    if (auto why = ppp_unavailable()) {
        GTEST_SKIP() << *why;
    }
    TestDesktop desktop({.window_manager = false, .compositor = false});
    ASSERT_TRUE(desktop.ok());
    PppNamespace net;
    net.add("ppp0");
    // 5000.00 growing by 1.00 a second, the link watched every 20 ms.
    MeterFolder meter(meter_settings(20, 50, 360000, "5000000"));
    auto run = meter.start(desktop.name(), false, {}, net.fd());
    ASSERT_TRUE(wait_until([&] { return meter.logged("Загрузка завершена"); })) << meter.output();

    // Two editors, each on a key of its own, as fast as dialmeter-ini runs.
    std::atomic<bool> editing = true;
    std::atomic<int> last_edit[2] = {0, 0};
    std::atomic<int> undone = 0;
    auto edit_loop = [&](int which) {
        const std::string key = which == 0 ? "EditA" : "EditB";
        for (int n = 1; editing; ++n) {
            if (run_tool({DIALMETER_INI_EXE, "set", meter.file("Data.ini"), "General", key,
                          std::to_string(n)},
                         desktop.name()) != 0) {
                continue;
            }
            last_edit[which] = n;
            // Every later read must show this edit or a later one.
            const auto seen =
                profile::find_value(read_file(meter.file("Data.ini")), "General", key);
            if (!seen || std::stoi(*seen) < n) {
                ++undone;
            }
        }
    };
    std::thread editors[2] = {std::thread(edit_loop, 0), std::thread(edit_loop, 1)};
    double last_total = 0;
    int went_back = 0;
    for (int drop = 1; drop <= 150; ++drop) {
        net.set_up("ppp0", true);
        ASSERT_TRUE(wait_until([&] { return meter.count("Обнаружена связь с сетью") == drop; }))
            << meter.output();
        net.set_up("ppp0", false);
        // The store comes before the log line.
        ASSERT_TRUE(wait_until([&] { return meter.count("Связь с сетью потерена") == drop; }))
            << meter.output();
        const double total = std::stod(meter.summa());
        went_back += total < last_total;
        last_total = total;
    }
    editing = false;
    for (std::thread& editor : editors) {
        editor.join();
    }
    run->signal(SIGTERM);
    EXPECT_EQ(run->wait_exit(), 0) << meter.output();
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(went_back, 0);
    for (int which : {0, 1}) {
        EXPECT_GT(last_edit[which], 0);
        EXPECT_EQ(profile::find_value(read_file(meter.file("Data.ini")), "General",
                                      which == 0 ? "EditA" : "EditB"),
                  std::to_string(last_edit[which]));
    }
    EXPECT_GT(std::stod(meter.summa()), 5000000.0);
    EXPECT_EQ(meter.output(), "");
}

}  // namespace
}  // namespace dialmeter::linux_test
