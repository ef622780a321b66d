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

// The file steps' calls, which fail the rename over Data.ini while `full` (but for the next
// `renames_through` of them) and kill the process at the call numbered `kill_at`.
struct Steps {
    static inline bool full = false;
    static inline int renames_through = 0;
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
            if (renames_through == 0) {
                errno = ENOSPC;
                return -1;
            }
            --renames_through;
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
        renames_through = 0;
    }
    FileCalls table{};
};

const std::string kSettings =
    data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=50000"}, "3600");

// The meter on `folder` from `start`, online for `online` seconds at 36.00 an hour, then closed;
// what it said.
std::string run_meter(const std::string& folder, double online,
                      sim::VirtualTime start = at(2007, 7, 4, 10)) {
    sim::SimHost host(folder, start, sim::fixed_forms(), {});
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
bool killed_in(const std::string& folder, double online, bool disk_full, int kill_at,
               sim::VirtualTime start = at(2007, 7, 4, 10)) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        Steps steps(disk_full, kill_at);
        run_meter(folder, online, start);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Summa (or another [General] number) in thousandths; the ticks' sums are not whole, so compare
// it within a millionth of a cent: a charge added twice is a thousand off.
double summa(const TempFolder& folder, std::string_view key = "Summa") {
    return ParseNumber(
        profile::find_value(folder.read("Data.ini").value_or(""), "General", key).value_or(""));
}
std::string general(const TempFolder& folder, std::string_view key) {
    return profile::find_value(folder.read("Data.ini").value_or(""), "General", key)
        .value_or("(none)");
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

// What a kill test expects of Data.ini after the next clean start: Summa, and with a billing
// period its start and charge, with the failing run's charge kept and added, or not kept.
struct Landed {
    double summa;
    std::string period_start;  // "" without a period
    double period_summa;
};

void expect_landed(const TempFolder& folder, const Landed& landed) {
    EXPECT_NEAR(summa(folder), landed.summa, 1e-6);
    if (!landed.period_start.empty()) {
        EXPECT_EQ(general(folder, "PeriodStart"), landed.period_start);
        EXPECT_NEAR(summa(folder, "PeriodSumma"), landed.period_summa, 1e-6);
    }
    EXPECT_EQ(kept(folder), 0);
    EXPECT_FALSE(named(folder));
}

// kill -9 at each file step, of the run whose shut-down store fails (100 s from `start`) and of
// the restart that adds its charge (at `restart`): after any of them, the next clean start ends
// with the charge in Summa, and in the period's charge, once (or, killed before the charge was
// kept, not at all: it was only in memory), and nothing kept.
void kill_at_each_step(const std::string& settings, sim::VirtualTime start,
                       sim::VirtualTime restart, const Landed& added, const Landed& not_kept) {
    TempFolder folder;
    folder.write("Data.ini", settings);
    const auto fresh = snapshot(folder);
    int kills = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("the failing run killed at step " + std::to_string(step));
        restore(folder, fresh);
        const bool killed = killed_in(folder.path(), 100, true, step, start);
        const bool was_kept = kept(folder) == 1;
        run_meter(folder.path(), 0, restart);
        expect_landed(folder, was_kept ? added : not_kept);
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
        run_meter(folder.path(), 100, start);
    }
    const auto failed = snapshot(folder);
    kills = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("the restart killed at step " + std::to_string(step));
        restore(folder, failed);
        const bool killed = killed_in(folder.path(), 0, false, step, restart);
        run_meter(folder.path(), 0, restart);
        expect_landed(folder, added);
        if (!killed) {
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10);
    std::printf("the restart killed at each of its %d file steps\n", kills);
}

TEST(unstored_charge, a_kill_at_each_step_neither_adds_it_twice_nor_loses_a_kept_one) {
    kill_at_each_step(kSettings, at(2007, 7, 4, 10), at(2007, 7, 4, 10), {51000, "", 0},
                      {50000, "", 0});
}

// The billing period from the 4th, with 7.00 of it stored: a run's failed shut-down keeps its
// 1.00 for the period too, and a restart in the same period adds it to PeriodSumma once.
const std::string kPeriodSettings =
    data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=50000", "LimitDay=4",
              "PeriodStart=2007-07-04", "PeriodSumma=7000"},
             "3600");

TEST(unstored_charge, the_billing_periods_charge_is_kept_and_added_once_in_the_same_period) {
    kill_at_each_step(kPeriodSettings, at(2007, 7, 4, 10), at(2007, 7, 20, 9),
                      {51000, "2007-07-04", 8000}, {50000, "2007-07-04", 7000});
}

// Data.ini of `settings` in `folder`, then a run of `online` seconds from `start` whose every
// store fails: its charge is kept.
void failed_run(const TempFolder& folder, const std::string& settings, double online = 100,
                sim::VirtualTime start = at(2007, 7, 4, 10)) {
    folder.write("Data.ini", settings);
    Steps full(true, 0);
    run_meter(folder.path(), online, start);
}

TEST(unstored_charge, the_billing_periods_kept_charge_says_its_period) {
    TempFolder folder;
    folder.write("Data.ini", kPeriodSettings);
    {
        Steps full(true, 0);
        const std::string said = run_meter(folder.path(), 100);
        EXPECT_NE(said.find("the charge of 1 (1 in the billing period from 2007-07-04) that could "
                            "not be stored in " +
                            folder.file("Data.ini") + " is kept in "),
                  std::string::npos)
            << said;
    }
    for (const std::string& name : folder.names()) {
        if (name.starts_with(".Data.ini.unstored-")) {
            const std::string content = folder.read(name).value_or("");
            EXPECT_EQ(profile::find_value(content, "Unstored", "PeriodStart"), "2007-07-04");
            EXPECT_NEAR(
                ParseNumber(profile::find_value(content, "Unstored", "PeriodCharge").value_or("")),
                1000, 1e-6);
        }
    }
    const std::string said = run_meter(folder.path(), 0, at(2007, 7, 5, 9));
    EXPECT_NE(
        said.find("added the charge of 1 that 1 earlier run could not store to the total in " +
                  folder.file("Data.ini") + ", and 1 to the billing period from 2007-07-04"),
        std::string::npos)
        << said;
}

// Restarted once the period is over: the kept charge goes into the total, and into the over
// period's PeriodSumma only; the new period starts from 0.
TEST(unstored_charge, a_restart_in_the_next_period_leaves_the_kept_charge_to_the_period_over) {
    TempFolder folder;
    failed_run(folder, kPeriodSettings);
    run_meter(folder.path(), 100, at(2007, 8, 6, 9));
    EXPECT_NEAR(summa(folder), 52000, 1e-6);
    EXPECT_EQ(general(folder, "PeriodStart"), "2007-08-04");
    EXPECT_NEAR(summa(folder, "PeriodSumma"), 1000, 1e-6);
    EXPECT_EQ(kept(folder), 0);
}

// A failed run that crossed into a new period no store recorded: its charge of the new period is
// that period's, in place of the old start, when the restart is in the new period.
TEST(unstored_charge, a_period_begun_by_a_run_that_stored_nothing_is_kept_with_its_charge) {
    TempFolder folder;
    failed_run(folder, kPeriodSettings, 200, at(2007, 8, 3, 23, 58, 20));  // 100 s in each period
    EXPECT_EQ(general(folder, "PeriodStart"), "2007-07-04");
    run_meter(folder.path(), 0, at(2007, 8, 10, 9));
    EXPECT_NEAR(summa(folder), 52000, 1e-6);
    EXPECT_EQ(general(folder, "PeriodStart"), "2007-08-04");
    // The tick at midnight charges the half second before it to the new period.
    EXPECT_NEAR(summa(folder, "PeriodSumma"), 1005, 1e-6);
}

// Data.ini could not be stored at the start either: the kept charge goes in at the first store
// that lands, while the meter runs, and the period's charge the meter stores after it has it.
TEST(unstored_charge, a_kept_period_added_while_the_meter_runs_stays_in_the_periods_charge) {
    TempFolder folder;
    failed_run(folder, kPeriodSettings);
    {
        sim::SimHost host(folder.path(), at(2007, 7, 5, 10), sim::fixed_forms(), {});
        std::ostringstream said;
        host.set_error_stream(said);
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.set_connections({Dialup::connected});
        Steps full(true, 0);
        host.start(f);
        host.run(seconds(100));
        Steps::full = false;
        host.run(seconds(300));  // the five-minute store lands at 10:05, with 3.00 of charge
        EXPECT_NE(said.str().find("10:05:00.000 SaveSapis: added the charge of 1 that 1 earlier "
                                  "run could not store"),
                  std::string::npos)
            << said.str();
        EXPECT_NEAR(summa(folder), 54000, 1e-6);
        EXPECT_NEAR(summa(folder, "PeriodSumma"), 11000, 1e-6);
        host.close();
    }
    EXPECT_NEAR(summa(folder), 55000, 1e-6);
    EXPECT_NEAR(summa(folder, "PeriodSumma"), 12000, 1e-6);
    EXPECT_EQ(kept(folder), 0);
}

// The kept charge goes in, and the store right after it fails: Data.ini has the kept charge, the
// meter's total too, and the shut-down keeps only what Data.ini lacks, the run's own charge.
TEST(unstored_charge, a_kept_charge_added_before_a_failing_store_is_not_kept_again) {
    TempFolder folder;
    failed_run(folder, kSettings);
    {
        sim::SimHost host(folder.path(), at(2007, 7, 5, 10), sim::fixed_forms(), {});
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.set_connections({Dialup::connected});
        Steps full(true, 0);
        host.start(f);
        host.run(seconds(100));
        // Only the replace that adds the kept charge lands; the one that drops its name and
        // every store after fail.
        Steps::renames_through = 1;
        host.run(seconds(300));
        EXPECT_NEAR(summa(folder), 51000, 1e-6);
        EXPECT_NEAR(f.Total, 55.0, 1e-9);
        host.close();
    }
    run_meter(folder.path(), 0);
    EXPECT_NEAR(summa(folder), 55000, 1e-6);
    EXPECT_EQ(kept(folder), 0);
    EXPECT_FALSE(named(folder));
}

// The periods' charges of kept files against Data.ini's period, in one store: one of its period
// is added, a later one takes the place of its older start (or none), one before it is left out,
// oldest first; a kept file without a period (an older meter's) or with no date leaves it.
TEST(unstored_charge, kept_periods_go_into_period_summa_by_data_inis_period_start) {
    struct Kept {
        const char* start;  // nullptr: none
        double charge;
    };
    struct Row {
        const char* start;  // Data.ini's PeriodStart, nullptr: none
        double summa;       // its PeriodSumma, in the figure's unit
        std::vector<Kept> kept;
        const char* after;
        double after_summa;
    };
    const std::vector<Row> rows = {
        {"2027-02-15", 1, {{"2027-02-15", 0.5}}, "2027-02-15", 1.5},
        {"2027-01-15", 3, {{"2027-02-15", 0.5}}, "2027-02-15", 0.5},
        {nullptr, 3, {{"2027-02-15", 0.5}}, "2027-02-15", 0.5},
        {"2027-03-15", 0.2, {{"2027-02-15", 0.5}}, "2027-03-15", 0.2},
        {"2027-01-15", 3, {{"2027-02-15", 0.5}, {"2027-01-15", 0.1}}, "2027-02-15", 0.5},
        {"2027-02-15", 1, {{"2027-02-15", 0.5}, {"2027-02-15", 0.25}}, "2027-02-15", 1.75},
        {"2027-02-15", 1, {{nullptr, 0.5}, {"2027-2-15", 0.5}}, "2027-02-15", 1},
    };
    for (const Row& row : rows) {
        TempFolder folder;
        std::string ini = "[General]\r\nSumma=10000\r\n";
        if (row.start != nullptr) {
            ini += std::string("PeriodStart=") + row.start + "\r\n";
        }
        ini += "PeriodSumma=" + std::to_string(static_cast<int>(row.summa * 1000)) + "\r\n";
        folder.write("Data.ini", ini);
        double charges = 0;
        for (const Kept& one : row.kept) {
            const profile::UnstoredPeriod period{one.start != nullptr ? one.start : "", one.charge};
            std::string content =
                profile::unstored_content(one.charge, folder.path(), one.start ? &period : nullptr);
            if (one.start == nullptr) {
                content += "PeriodCharge=500\r\n";
            }
            ASSERT_FALSE(profile::keep_unstored_file(folder.file("Data.ini"), content).empty());
            charges += one.charge;
        }
        const profile::AddedCharges added = profile::add_unstored_charges(folder.file("Data.ini"));
        SCOPED_TRACE(std::string(row.start ? row.start : "no start") + ", " +
                     std::to_string(row.kept.size()) + " kept");
        EXPECT_TRUE(added.stored);
        EXPECT_NEAR(summa(folder), 10000 + charges * 1000, 1e-6);
        EXPECT_EQ(general(folder, "PeriodStart"), row.after);
        EXPECT_NEAR(summa(folder, "PeriodSumma"), row.after_summa * 1000, 1e-6);
        EXPECT_EQ(added.period_start, row.after);
        EXPECT_NEAR(added.period_summa, row.after_summa, 1e-9);
        EXPECT_EQ(kept(folder), 0);
    }
}

}  // namespace
}  // namespace dialmeter
