// dialmeter-ini's stores against each other, as real processes on a real file: every
// read-modify-write holds the file's store lock, so two stores at the same moment both land, a
// store killed half way leaves nothing that the next store does not clear, and a lock held too
// long fails the store with its reason instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "settings/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

namespace dialmeter {
namespace {

using test_files::read_file;
using test_files::TempFolder;
using test_files::write_file;

// Children that start dialmeter-ini all at once: each waits on one pipe until release().
class Starters {
  public:
    Starters() { EXPECT_EQ(::pipe(gate_), 0); }
    ~Starters() {
        release();
        for (pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    void add(const std::vector<std::string>& args) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate_[1]);
            char byte;
            while (::read(gate_[0], &byte, 1) < 0) {
            }
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(DIALMETER_INI_EXE));
            for (const std::string& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(DIALMETER_INI_EXE, argv.data());
            ::_exit(127);
        }
        pids_.push_back(pid);
    }

    // Every child goes on at once (their read of the pipe ends with its last writer).
    void release() {
        if (gate_[1] >= 0) {
            ::close(gate_[1]);
            ::close(gate_[0]);
            gate_[1] = -1;
        }
    }

    // The exit statuses, in the order of add(); 128 + the signal for a killed one.
    std::vector<int> wait_all() {
        std::vector<int> statuses;
        for (pid_t pid : pids_) {
            int raw = 0;
            ::waitpid(pid, &raw, 0);
            statuses.push_back(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
        }
        pids_.clear();
        return statuses;
    }

    const std::vector<pid_t>& pids() const { return pids_; }

  private:
    int gate_[2] = {-1, -1};
    std::vector<pid_t> pids_;
};

std::string value_of(const std::string& file, const char* section, const char* key) {
    return profile::find_value(read_file(file), section, key).value_or("(missing)");
}

std::string tariff_file() {
    std::string content =
        "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nSumma=5000000\r\n"
        "\r\n[Stoimost]\r\n";
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            content += day + std::to_string(hour) + "=3000\r\n";
        }
    }
    return content;
}

TEST(store_race, two_stores_at_the_same_moment_both_land) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, tariff_file());
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string a = std::to_string(1000 + trial);
        const std::string b = std::to_string(2000 + trial);
        Starters starters;
        // Two keys of one section, and a key beside a block of rates.
        if (trial % 2 == 0) {
            starters.add({"set", file, "General", "IntervalInet", a});
            starters.add({"set", file, "General", "Summa", b});
        } else {
            starters.add({"set", file, "General", "Summa", b});
            starters.add({"tariff", file, "--raw", "set", "Pn-Pt", "8-18", a});
        }
        starters.release();
        ASSERT_EQ(starters.wait_all(), (std::vector<int>{0, 0}));
        EXPECT_EQ(value_of(file, "General", "Summa"), b);
        if (trial % 2 == 0) {
            EXPECT_EQ(value_of(file, "General", "IntervalInet"), a);
        } else {
            EXPECT_EQ(value_of(file, "Stoimost", "Cht12"), a);
        }
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".Data.ini.lock", "Data.ini"}));
}

// kill -9 at any moment of a store: the file is the old one or the new one, whole, and the
// temporary files of the killed stores go with the next store.
TEST(store_race, stores_killed_half_way_leave_no_temporary_after_the_next_store) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    const std::string old = tariff_file();
    write_file(file, old);
    std::mt19937 random(16);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    int killed = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Starters starters;
        starters.add(
            {"tariff", file, "--raw", "set", "all", "all", trial % 2 == 0 ? "3000" : "3000.0"});
        starters.release();
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(starters.pids().front(), SIGKILL);
        killed += starters.wait_all().front() == 128 + SIGKILL;
        const std::string rate = value_of(file, "Stoimost", "Ws23");
        ASSERT_TRUE(rate == "3000" || rate == "3000.0") << rate;
    }
    EXPECT_GT(killed, 0) << "no store was killed: the test shows nothing";

    Starters next;
    next.add({"set", file, "General", "Summa", "7"});
    next.release();
    ASSERT_EQ(next.wait_all(), std::vector<int>{0});
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".Data.ini.lock", "Data.ini"}));
    EXPECT_EQ(value_of(file, "General", "Summa"), "7");
}

// This process's name as the kernel gives it.
std::string own_name() {
    std::string name = read_file("/proc/self/comm");
    return name.substr(0, name.find('\n'));
}

// A store that cannot have the lock waits for it a bounded time, then fails and says why; one
// that a dead process held is free at once.
TEST(store_race, a_held_lock_fails_the_store_after_a_while_with_its_reason) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "[General]\r\nSumma=5\r\n");
    ASSERT_EQ(profile::WritePrivateProfileStringA("General", "Summa", "6", file.c_str()), 1);
    const int lock = ::open(folder.file(".Data.ini.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    const std::string err = folder.file("err.txt");
    const std::string command = std::string("'") + DIALMETER_INI_EXE + "' set '" + file +
                                "' General Summa 7 2>'" + err + "'";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_GE(waited, profile::kStoreLockWait);
    EXPECT_EQ(read_file(err), "dialmeter-ini: could not store General/Summa in " + file +
                                  ": taking its lock " + folder.file(".Data.ini.lock") +
                                  ": process " + std::to_string(::getpid()) + " (" + own_name() +
                                  ") has held it for 2 s; the file is as it was\n");
    EXPECT_EQ(value_of(file, "General", "Summa"), "6");

    // Held by a process that is then killed: the kernel lets go of it.
    ::close(lock);
    Starters holder;
    holder.add({"tariff", file, "--raw", "set", "all", "all", "3000"});
    holder.release();
    ::kill(holder.pids().front(), SIGKILL);
    holder.wait_all();
    EXPECT_EQ(
        std::system(("'" + std::string(DIALMETER_INI_EXE) + "' set '" + file + "' General Summa 8")
                        .c_str()),
        0);
    EXPECT_EQ(value_of(file, "General", "Summa"), "8");
}

// dialmeter-ini run by one of a group's members, the group as a supplementary one; its exit
// status.
struct Member {
    test_users::User user;
    test_users::Stage stage{user};
};
int run_as(Member& member, gid_t group, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {member.stage.program(DIALMETER_INI_EXE)};
    argv.insert(argv.end(), args.begin(), args.end());
    test_process::Child tool({.argv = argv, .user = member.user, .groups = {group}});
    return tool.wait_exit().value_or(-1);
}

// A Data.ini shared by a group, in a folder the group may write: a store by one member keeps
// the file's group and mode (only its owner becomes the storer, as nothing else may give a file
// away), so every other member, its owner too, can still store into it.
TEST(store_race, a_group_shared_file_stays_the_groups) {
    if (auto why = test_users::test_users_unavailable()) {
        GTEST_SKIP() << *why;
    }
    Member owner{test_users::test_user(0)};
    Member member{test_users::test_user(1)};
    constexpr gid_t kShared = 64100;
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "[General]\r\nSumma=5000000\r\n");
    ASSERT_EQ(::chown(folder.path().c_str(), owner.user.uid, kShared), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0775), 0);
    ASSERT_EQ(::chown(file.c_str(), owner.user.uid, kShared), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

    EXPECT_EQ(run_as(member, kShared, {"set", file, "General", "Member", "1"}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, member.user.uid);
    EXPECT_EQ(st.st_gid, kShared);
    EXPECT_EQ(st.st_mode & 07777, 0664u);

    EXPECT_EQ(run_as(owner, kShared, {"set", file, "General", "Owner", "2"}), 0);
    EXPECT_EQ(run_as(member, kShared, {"tariff", file, "--raw", "set", "all", "all", "3000"}), 0);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kShared);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(value_of(file, "General", "Member"), "1");
    EXPECT_EQ(value_of(file, "General", "Owner"), "2");
    EXPECT_EQ(value_of(file, "General", "Summa"), "5000000");
    EXPECT_EQ(value_of(file, "Stoimost", "Ws23"), "3000");
}

}  // namespace
}  // namespace dialmeter
