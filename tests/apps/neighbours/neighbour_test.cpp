// The programs beside a neighbour, as two real users on real files: in a sticky folder (as /tmp)
// and in a folder shared by a group, the neighbour plants links named Data.ini, LogFile.log and
// the report's page that point to a private file of the user's, and tries to hold the locks.
// No store, log line or page goes into the private file, and no lock is the neighbour's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/lock_file.h"
#include "settings/numbers.h"
#include "settings/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

namespace dialmeter {
namespace {

using test_files::read_file;
using test_files::TempFolder;
using test_files::write_file;
using test_users::User;

// The group the shared folder belongs to; both users have it as a supplementary group.
constexpr gid_t kShared = 64100;

// Runs `body` as the user with the shared group, in a child process; its failures fail the test.
void as(const User& user, const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!test_users::become(user, {kShared})) {
            std::fprintf(stderr, "cannot become %s\n", user.name.c_str());
            ::_exit(126);
        }
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "as " << user.name;
}

// The user, its neighbour, and the folders they share.
class Neighbours : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (auto why = test_users::test_users_unavailable()) {
            GTEST_SKIP() << *why;
        }
        user_ = test_users::test_user(0);
        neighbour_ = test_users::test_user(1);
        stage_.emplace(user_);
        private_ = stage_->folder("private");
        secret_ = private_ + "/notes.txt";
        as(user_, [&] {
            write_file(secret_, "my own notes\n");
            ::chmod(secret_.c_str(), 0600);
        });
        if (std::string(GetParam()) == "sticky") {
            // As /tmp: anyone may make files there, and only their owner remove them.
            ASSERT_EQ(::chmod(shared_.path().c_str(), 01777), 0);
        } else {
            // The group's folder: its members may make, replace and remove files there.
            ASSERT_EQ(::chown(shared_.path().c_str(), user_.uid, kShared), 0);
            ASSERT_EQ(::chmod(shared_.path().c_str(), 02775), 0);
        }
    }

    std::string shared(const std::string& name) const { return shared_.path() + "/" + name; }

    // The neighbour's link at `name` in the shared folder, to the user's private file.
    void plant_link(const std::string& name) {
        as(neighbour_, [&] { ASSERT_EQ(::symlink(secret_.c_str(), shared(name).c_str()), 0); });
    }

    // One of the programs run as the user; its exit status, and its output in `output`.
    int run(const std::string& program, std::vector<std::string> args, std::string& output) {
        const std::string out = stage_->path() + "/output.txt";
        ::unlink(out.c_str());
        args.insert(args.begin(), stage_->program(program));
        test_process::Child child(
            {.argv = args, .env = {"LC_ALL=C"}, .output = out, .user = user_, .groups = {kShared}});
        const int status = child.wait_exit().value_or(-1);
        output = read_file(out);
        return status;
    }

    void expect_secret_untouched() const { EXPECT_EQ(read_file(secret_), "my own notes\n"); }

    User user_;
    User neighbour_;
    std::optional<test_users::Stage> stage_;
    TempFolder shared_;
    std::string private_;
    std::string secret_;
};

constexpr char kSettings[] =
    "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\nSumma=5000\r\n"
    "[Stoimost]\r\nPn10=3600\r\n";

// Data.ini a link of the neighbour's: the store refuses to follow it, saying whose it is.
TEST_P(Neighbours, a_planted_data_ini_link_is_not_followed_by_a_store) {
    plant_link("Data.ini");
    std::string output;
    EXPECT_EQ(run(DIALMETER_INI_EXE, {"set", shared("Data.ini"), "General", "Summa", "7"}, output),
              1);
    EXPECT_NE(output.find("following its symbolic link " + shared("Data.ini")), std::string::npos)
        << output;
    EXPECT_NE(output.find("belongs to user " + neighbour_.name), std::string::npos) << output;
    expect_secret_untouched();
}

// LogFile.log a link of the neighbour's: the meter's lines are not appended there, the store of
// the total lands.
TEST_P(Neighbours, a_planted_log_link_gets_no_line) {
    as(user_, [&] { write_file(shared("Data.ini"), kSettings); });
    plant_link("LogFile.log");
    as(user_, [&] {
        write_file(stage_->path() + "/run.txt", "start 2027-01-04 10:00:00\nrun 1\nclose\n");
    });
    std::string output;
    EXPECT_EQ(run(DIALMETER_SIM_EXE, {shared_.path(), stage_->path() + "/run.txt"}, output), 0);
    EXPECT_NE(output.find("log-failed"), std::string::npos) << output;
    EXPECT_NE(output.find("following its symbolic link " + shared("LogFile.log")),
              std::string::npos)
        << output;
    EXPECT_EQ(profile::find_value(read_file(shared("Data.ini")), "General", "Summa"), "5000");
    expect_secret_untouched();
}

// The report's page: a link of the neighbour's at the page's name is not written through.
TEST_P(Neighbours, a_planted_page_link_is_not_written_through) {
    const std::string meter = stage_->folder("meter");
    as(user_, [&] {
        write_file(meter + "/Data.ini", kSettings);
        write_file(stage_->path() + "/run.txt",
                   "connections connected\nstart 2027-01-04 10:00:00\nrun 60\nclose\n");
    });
    std::string output;
    ASSERT_EQ(run(DIALMETER_SIM_EXE, {meter, stage_->path() + "/run.txt"}, output), 0) << output;
    plant_link("report.html");
    EXPECT_EQ(run(DIALMETER_REPORT_EXE, {"--html", shared("report.html"), meter + "/LogFile.log"},
                  output),
              1);
    EXPECT_NE(output.find("belongs to user " + neighbour_.name), std::string::npos) << output;
    expect_secret_untouched();
}

// The locks: the neighbour, who may read Data.ini but not write it, cannot open either lock
// file; a lock file the neighbour made first stops no store where it can be replaced.
TEST_P(Neighbours, no_lock_is_the_neighbours) {
    const bool sticky = std::string(GetParam()) == "sticky";
    as(user_, [&] {
        write_file(shared("Data.ini"), kSettings);
        ::chmod(shared("Data.ini").c_str(), 0644);
        ASSERT_EQ(profile::WritePrivateProfileStringA("General", "Summa", "6",
                                                      shared("Data.ini").c_str()),
                  1);
        posix::LockFile meter;
        ASSERT_EQ(
            meter.take(shared(".dialmeter.lock"), posix::guarded_file(shared("Data.ini")), 0, true),
            posix::LockFile::Result::taken);
        meter.release();
    });
    as(neighbour_, [&] {
        for (const char* lock : {".Data.ini.lock", ".dialmeter.lock"}) {
            EXPECT_LT(::open(shared(lock).c_str(), O_RDONLY), 0) << lock;
            EXPECT_EQ(errno, EACCES) << lock;
        }
    });
    // Made by the neighbour before the user's first store, and held.
    ::unlink(shared(".Data.ini.lock").c_str());
    int neighbours_lock = -1;
    as(neighbour_,
       [&] { ASSERT_GE(::open(shared(".Data.ini.lock").c_str(), O_RDONLY | O_CREAT, 0644), 0); });
    neighbours_lock = ::open(shared(".Data.ini.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(neighbours_lock, LOCK_EX), 0);
    std::string output;
    const int status =
        run(DIALMETER_INI_EXE, {"set", shared("Data.ini"), "General", "Summa", "7"}, output);
    if (sticky) {
        // A sticky folder of root's: only its owner may replace it; the store says so.
        EXPECT_EQ(status, 1);
        EXPECT_NE(output.find("a file of user " + neighbour_.name), std::string::npos) << output;
        EXPECT_EQ(profile::find_value(read_file(shared("Data.ini")), "General", "Summa"), "6");
    } else {
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(profile::find_value(read_file(shared("Data.ini")), "General", "Summa"), "7");
        struct stat st {};
        ASSERT_EQ(::stat(shared(".Data.ini.lock").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user_.uid);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    ::close(neighbours_lock);
}

// A neighbour who may write Data.ini (the group's member; anyone, for a 0666 file in the sticky
// folder) holds the store lock through the meter's shut-down: the store fails after its wait,
// the run's charge is kept beside Data.ini, and the next start adds it to the total once.
TEST_P(Neighbours, a_charge_that_a_held_lock_kept_out_lands_at_the_next_start) {
    const bool sticky = std::string(GetParam()) == "sticky";
    as(user_, [&] {
        write_file(shared("Data.ini"), kSettings);
        ::chmod(shared("Data.ini").c_str(), sticky ? 0666 : 0664);
        ::chown(shared("Data.ini").c_str(), static_cast<uid_t>(-1), kShared);
        write_file(stage_->path() + "/run.txt",
                   "connections connected\nstart 2027-01-04 10:00:00\nrun 600\nclose\n");
        write_file(stage_->path() + "/again.txt", "start 2027-01-04 12:00:00\nrun 1\nclose\n");
    });
    std::string output;
    ASSERT_EQ(
        run(DIALMETER_INI_EXE, {"set", shared("Data.ini"), "General", "LogFile", "0"}, output), 0)
        << output;
    // The neighbour takes the lock and holds it until the pipe closes.
    int held[2];
    int go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(held[0]);
        ::close(go[1]);
        if (!test_users::become(neighbour_, {kShared})) {
            ::_exit(126);
        }
        const int lock = ::open(shared(".Data.ini.lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            ::_exit(1);
        }
        ::write(held[1], "x", 1);
        char byte;
        while (::read(go[0], &byte, 1) < 0) {
        }
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1) << "the neighbour could not take the lock";
    run(DIALMETER_SIM_EXE, {shared_.path(), stage_->path() + "/run.txt"}, output);
    EXPECT_NE(output.find("store-failed"), std::string::npos) << output;
    EXPECT_NE(output.find("has held it for 2 s"), std::string::npos) << output;
    EXPECT_NE(output.find("the charge of 6 that could not be stored in " + shared("Data.ini") +
                          " is kept in " + shared(".Data.ini.unstored-")),
              std::string::npos)
        << output;
    EXPECT_EQ(profile::find_value(read_file(shared("Data.ini")), "General", "Summa"), "5000");
    ::close(go[1]);
    ::waitpid(holder, nullptr, 0);
    ::close(held[0]);

    EXPECT_EQ(run(DIALMETER_SIM_EXE, {shared_.path(), stage_->path() + "/again.txt"}, output), 0)
        << output;
    EXPECT_NEAR(
        ParseNumber(
            profile::find_value(read_file(shared("Data.ini")), "General", "Summa").value_or("")),
        11000, 1e-6);
    EXPECT_EQ(profile::find_value(read_file(shared("Data.ini")), "General", "Unstored"),
              std::nullopt);
    for (const std::string& name : shared_.names()) {
        EXPECT_FALSE(name.starts_with(".Data.ini.unstored-")) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(folders, Neighbours, ::testing::Values("sticky", "group"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace dialmeter
