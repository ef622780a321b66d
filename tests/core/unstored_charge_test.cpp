// A run whose store at shut-down fails keeps its charge where the next start finds it, and the
// next start adds it to Summa exactly once: in virtual time, with a failing store, and with a
// kill -9 at each of the file steps of the failing run and of the restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/form.h"
#include "platform/posix/file_calls.h"
#include "settings/numbers.h"
#include "settings/profile.h"
#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;
using profile::detail::FileCalls;
using profile::detail::kSystemFileCalls;
using sim::Dialup;
using testing::at;
using testing::data_ini;
using testing::seconds;
using testing::TempFolder;

// The file steps' calls, which fail the rename over Data.ini while `full` and kill the process
// at the call numbered `kill_at`.
struct Steps {
    static inline bool full = false;
    static inline int calls = 0;
    static inline int kill_at = 0;

    static void step() {
        if (++calls == kill_at) {
            ::raise(SIGKILL);
        }
    }
    static int open(const char* path, int flags, mode_t mode) {
        step();
        return kSystemFileCalls.open(path, flags, mode);
    }
    static int close(int fd) {
        step();
        return kSystemFileCalls.close(fd);
    }
    static ssize_t write(int fd, const void* buffer, std::size_t size) {
        step();
        return kSystemFileCalls.write(fd, buffer, size);
    }
    static inline std::string refused_folder;
    static int mkostemp(char* path, int flags) {
        step();
        if (!refused_folder.empty() && std::string_view(path).starts_with(refused_folder + "/")) {
            errno = EACCES;
            return -1;
        }
        return kSystemFileCalls.mkostemp(path, flags);
    }
    static int fsync(int fd) {
        step();
        return kSystemFileCalls.fsync(fd);
    }
    static int rename(const char* from, const char* to) {
        step();
        if (full && std::string_view(to).ends_with("/Data.ini")) {
            errno = ENOSPC;
            return -1;
        }
        return kSystemFileCalls.rename(from, to);
    }
    static int unlink(const char* path) {
        step();
        return kSystemFileCalls.unlink(path);
    }

    Steps(bool disk_full, int kill_at_call) {
        full = disk_full;
        calls = 0;
        kill_at = kill_at_call;
        table = kSystemFileCalls;
        table.open = &open;
        table.close = &close;
        table.write = &write;
        table.mkostemp = &mkostemp;
        table.fsync = &fsync;
        table.rename = &rename;
        table.unlink = &unlink;
        profile::detail::use_file_calls(table);
    }
    ~Steps() {
        profile::detail::use_file_calls(kSystemFileCalls);
        refused_folder.clear();
    }
    FileCalls table{};
};

const std::string kSettings =
    data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=50000"}, "3600");

// The meter on `folder`, online for `online` seconds at 36.00 an hour, then closed; what it said.
std::string run_meter(const std::string& folder, double online) {
    sim::SimHost host(folder, at(2007, 7, 4, 10), sim::fixed_forms(), {});
    std::ostringstream said;
    host.set_error_stream(said);
    Form f(host, host.user32(), host.kernel32(), host.rasapi32());
    host.set_connections({Dialup::connected});
    host.start(f);
    host.run(seconds(online));
    host.close();
    return said.str();
}

// The same in a child process, with the file steps as `disk_full` and `kill_at` say; true when
// the child was killed at that step.
bool killed_in(const std::string& folder, double online, bool disk_full, int kill_at) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        Steps steps(disk_full, kill_at);
        run_meter(folder, online);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Summa in thousandths; the ticks' sums are not whole, so compare it within a millionth of a
// cent: a charge added twice is a thousand off.
double summa(const TempFolder& folder) {
    return ParseNumber(
        profile::find_value(folder.read("Data.ini").value_or(""), "General", "Summa").value_or(""));
}

// The kept charges beside Data.ini, and the names of them in Data.ini.
int kept(const TempFolder& folder) {
    int n = 0;
    for (const std::string& name : folder.names()) {
        n += name.starts_with(".Data.ini.unstored-");
    }
    return n;
}
bool named(const TempFolder& folder) {
    return profile::find_value(folder.read("Data.ini").value_or(""), "General", "Unstored")
        .has_value();
}

TEST(unstored_charge, a_failed_store_at_shut_down_is_added_once_at_the_next_start) {
    TempFolder folder;
    folder.write("Data.ini", kSettings);
    {
        Steps full(true, 0);
        const std::string said = run_meter(folder.path(), 100);
        EXPECT_NE(said.find("cannot store the total of 51 in " + folder.file("Data.ini")),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("the charge of 1 that could not be stored in " +
                            folder.file("Data.ini") + " is kept in " + folder.file(".Data.ini")),
                  std::string::npos)
            << said;
    }
    EXPECT_EQ(summa(folder), 50000);
    EXPECT_EQ(kept(folder), 1);

    // The next start adds it, and charges on from there.
    const std::string said = run_meter(folder.path(), 100);
    EXPECT_NE(said.find("added the charge of 1 that 1 earlier run could not store"),
              std::string::npos)
        << said;
    EXPECT_NEAR(summa(folder), 52000, 1e-6);
    EXPECT_EQ(kept(folder), 0);
    EXPECT_FALSE(named(folder));
    run_meter(folder.path(), 0);
    EXPECT_NEAR(summa(folder), 52000, 1e-6);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".Data.ini.lock", "Data.ini"}));
}

// A folder where nothing can be made (a read-only one): the charge goes to the user's state
// folder, named for the meter's folder, and comes back from there; a temporary file that a
// killed keep left there goes too.
TEST(unstored_charge, kept_in_the_state_folder_where_none_can_be_made_beside_data_ini) {
    TempFolder folder;
    TempFolder state_home;
    folder.write("Data.ini", kSettings);
    ::setenv("XDG_STATE_HOME", state_home.path().c_str(), 1);
    std::string said;
    {
        Steps read_only(true, 0);
        Steps::refused_folder = folder.path();
        said = run_meter(folder.path(), 100);
    }
    EXPECT_EQ(kept(folder), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(state_home.file("dialmeter"))) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("unstored-")) << names[0];
    EXPECT_NE(said.find("is kept in " + state_home.file("dialmeter/unstored-")), std::string::npos)
        << said;
    state_home.write("dialmeter/.unstored.AbC123", "left by a killed keep");

    run_meter(folder.path(), 0);
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_NEAR(summa(folder), 51000, 1e-6);
    EXPECT_TRUE(fs::is_empty(state_home.file("dialmeter")));
}

// A reset answered Yes and then not stored: the next start finds the user's 0, not the old
// total.
TEST(unstored_charge, an_unstored_reset_is_kept_as_well) {
    TempFolder folder;
    folder.write("Data.ini", kSettings);
    {
        sim::SimHost host(folder.path(), at(2007, 7, 4, 10), sim::fixed_forms(), {});
        std::ostringstream said;
        host.set_error_stream(said);
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.set_connections({Dialup::connected});
        host.start(f);
        host.run(seconds(1));
        host.double_click(vbYes);
        Steps full(true, 0);
        host.close();
    }
    EXPECT_EQ(kept(folder), 1);
    run_meter(folder.path(), 0);
    EXPECT_EQ(summa(folder), 0);
}

// The snapshot of a folder's files, to lay again before each killed run.
std::map<std::string, std::string> snapshot(const TempFolder& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : folder.names()) {
        files[name] = *folder.read(name);
    }
    return files;
}
void restore(const TempFolder& folder, const std::map<std::string, std::string>& files) {
    for (const std::string& name : folder.names()) {
        fs::remove(folder.file(name));
    }
    for (const auto& [name, content] : files) {
        folder.write(name, content);
    }
}

// kill -9 at each file step, of the run whose shut-down store fails and of the restart that
// adds its charge: after any of them, the next clean start ends with the charge in Summa once
// (or, killed before the charge was kept, not at all: it was only in memory), and nothing kept.
TEST(unstored_charge, a_kill_at_each_step_neither_adds_it_twice_nor_loses_a_kept_one) {
    TempFolder folder;
    folder.write("Data.ini", kSettings);
    const auto fresh = snapshot(folder);
    int kills = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("the failing run killed at step " + std::to_string(step));
        restore(folder, fresh);
        const bool killed = killed_in(folder.path(), 100, true, step);
        const bool was_kept = kept(folder) == 1;
        run_meter(folder.path(), 0);
        EXPECT_NEAR(summa(folder), was_kept ? 51000 : 50000, 1e-6);
        EXPECT_EQ(kept(folder), 0);
        EXPECT_FALSE(named(folder));
        if (!killed) {
            EXPECT_TRUE(was_kept);
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10);
    std::printf("the failing run killed at each of its %d file steps\n", kills);

    restore(folder, fresh);
    {
        Steps full(true, 0);
        run_meter(folder.path(), 100);
    }
    const auto failed = snapshot(folder);
    kills = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("the restart killed at step " + std::to_string(step));
        restore(folder, failed);
        const bool killed = killed_in(folder.path(), 0, false, step);
        run_meter(folder.path(), 0);
        EXPECT_NEAR(summa(folder), 51000, 1e-6);
        EXPECT_EQ(kept(folder), 0);
        EXPECT_FALSE(named(folder));
        if (!killed) {
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10);
    std::printf("the restart killed at each of its %d file steps\n", kills);
}

}  // namespace
}  // namespace dialmeter
