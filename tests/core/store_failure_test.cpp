// What the meter does when Data.ini cannot be read or stored, or its log cannot be written: the
// stored total is never taken as 0 nor written over, the charge waits in memory for the next
// store that can be made, and each failure is said once, with its file, step and reason, and
// once more when it clears. The file system's refusals come through the file steps' calls table,
// since root (who runs these tests) is refused nothing.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "platform/posix/file_calls.h"
#include "settings/profile.h"
#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using profile::detail::FileCalls;
using profile::detail::kSystemFileCalls;
using sim::Dialup;
using sim::EventKind;
using testing::at;
using testing::data_ini;
using testing::Meter;
using testing::seconds;
using testing::TempFolder;

// Opens of Data.ini for reading fail with EACCES while `unreadable` and for the reads
// numbered `first_refused` to `last_refused`; renames over it fail with ENOSPC while `full`.
struct Refusals {
    static inline bool unreadable = false;
    static inline int reads = 0;
    static inline int first_refused = 0;
    static inline int last_refused = -1;
    static inline bool full = false;

    static int open(const char* path, int flags, mode_t mode) {
        if (std::string_view(path).ends_with("/Data.ini") && (flags & O_ACCMODE) == O_RDONLY) {
            ++reads;
            if (unreadable || (reads >= first_refused && reads <= last_refused)) {
                errno = EACCES;
                return -1;
            }
        }
        return kSystemFileCalls.open(path, flags, mode);
    }
    static int rename(const char* from, const char* to) {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return kSystemFileCalls.rename(from, to);
    }

    Refusals() {
        table = kSystemFileCalls;
        table.open = &open;
        table.rename = &rename;
        profile::detail::use_file_calls(table);
    }
    ~Refusals() {
        profile::detail::use_file_calls(kSystemFileCalls);
        unreadable = false;
        reads = 0;
        first_refused = 0;
        last_refused = -1;
        full = false;
    }
    FileCalls table{};
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// 36.00 an hour: 0.005 a tick of 500 ms.
std::string settings() {
    return data_ini({"IntervalInet=1000", "IntervalReDraw=500", "Summa=5000000"}, "3600");
}

double stored_summa(const Meter& m) {
    return std::stod(
        profile::find_value(m.folder.read("Data.ini").value(), "General", "Summa").value());
}

// The file cannot be read at the load, nor at the stores after it: a file that is there but
// refuses us (its mode, a lost network share) for a while. Start-up's other reads and the
// rate's find it readable, so that the run charges.
TEST(unreadable_data_ini, keeps_the_stored_total_and_adds_the_charge_once_it_can_be_read) {
    Refusals refusals;
    // The logging switch is read first; then the load finds the file unreadable and reads it
    // (as LoadSapis always does) to no avail.
    Refusals::first_refused = 2;
    Refusals::last_refused = 3;
    Meter m(at(2007, 7, 4, 10), settings());
    std::ostringstream errors;
    m.host.set_error_stream(errors);
    m.start({Dialup::connected});
    EXPECT_EQ(m.f.Total, 0.0f);
    const std::string file = m.folder.file("Data.ini");
    EXPECT_EQ(lines_of(errors.str()),
              std::vector<std::string>{
                  "dialmeter-sim: 2007-07-04 10:00:00.000 Form_Load: cannot read " + file +
                  ": opening it: Permission denied; its total is not known, nothing is stored "
                  "over it until it can be read, and this run's charge is kept in memory"});

    // The first tick reads the rate; from then on the file refuses every read. The
    // checkpoint's store and the drop's find it unreadable and store nothing.
    m.host.run(seconds(1));
    Refusals::unreadable = true;
    m.host.schedule_connections(at(2007, 7, 4, 10, 10), {});
    m.host.run(seconds(11 * 60));
    EXPECT_NEAR(m.f.Total, 6.0, 0.01);
    EXPECT_EQ(m.lines({EventKind::store, EventKind::store_failed}), std::vector<std::string>{});
    EXPECT_EQ(stored_summa(m), 5000000);
    EXPECT_EQ(lines_of(errors.str()).size(), 1u) << errors.str();
    EXPECT_TRUE(m.f.total_unstored());

    // Readable again: the next store writes the stored total and the charge together.
    Refusals::unreadable = false;
    m.host.close();
    EXPECT_NEAR(m.f.Total, 5006.0, 0.01);
    EXPECT_NEAR(stored_summa(m), 5006000, 10);
    EXPECT_EQ(m.lines({EventKind::store}).size(), 1u);
    const std::vector<std::string> said = lines_of(errors.str());
    ASSERT_EQ(said.size(), 3u) << errors.str();
    EXPECT_EQ(said[1], "dialmeter-sim: 2007-07-04 10:11:01.000 SaveSapis: " + file +
                           " can be read again: its total of 5000 and this run's charge are "
                           "stored together");
    EXPECT_EQ(said[2], "dialmeter-sim: 2007-07-04 10:11:01.000 SaveSapis: the total is stored in " +
                           file + " again");
    EXPECT_FALSE(m.f.total_unstored());
}

// The hour changes while the file refuses to be read: its new rate is not taken for 0, the last
// one charges on, and the rate is read as soon as the file can be read again.
TEST(unreadable_data_ini, a_rate_it_cannot_read_is_not_taken_for_0) {
    Refusals refusals;
    Meter m(at(2007, 7, 4, 10, 59), data_ini({"IntervalInet=1000", "IntervalReDraw=500"}, "3600"));
    std::ostringstream errors;
    m.host.set_error_stream(errors);
    m.start({Dialup::connected});
    m.host.run(seconds(30));
    Refusals::unreadable = true;
    // 10:59:30 to 11:01:30 at 36.00 an hour: 1.20 more.
    m.host.run(seconds(120));
    EXPECT_NEAR(m.f.Total, 1.5, 0.01);
    const std::string file = m.folder.file("Data.ini");
    EXPECT_EQ(lines_of(errors.str()),
              std::vector<std::string>{
                  "dialmeter-sim: 2007-07-04 11:00:00.000 ReDraw_Timer: cannot read the rate Sr11 "
                  "in " +
                  file +
                  ": opening it: Permission denied; the last rate charges on until it can be "
                  "read"});
    Refusals::unreadable = false;
    m.host.run(seconds(1));
    EXPECT_EQ(m.f.TariffKey, "Sr11");
    const std::vector<std::string> said = lines_of(errors.str());
    ASSERT_EQ(said.size(), 2u) << errors.str();
    EXPECT_EQ(said[1], "dialmeter-sim: 2007-07-04 11:01:30.500 ReDraw_Timer: the rates in " + file +
                           " can be read again");
}

// kernel32's reader on a Data.ini whose full name has 260 characters or more: it reads nothing,
// every key gives the default, while the file steps open and read the file.
class DeafReader final : public Library {
  public:
    explicit DeafReader(Library& kernel32) : kernel32_(kernel32) {}
    const char* name() const override { return kernel32_.name(); }
    bool loaded() override { return true; }
    ProcAddress find(const char* procedure) override {
        return std::string_view(procedure) == "GetPrivateProfileStringA"
                   ? proc(&read)
                   : kernel32_.find(procedure);
    }

  private:
    static winapi::DWORD DIALMETER_WINAPI read(winapi::LPCSTR section, winapi::LPCSTR key,
                                               winapi::LPCSTR fallback, winapi::LPSTR out,
                                               winapi::DWORD size, winapi::LPCSTR) {
        return profile::GetPrivateProfileStringA(section, key, fallback, out, size, "");
    }
    Library& kernel32_;
};

// Whether the total was loaded is asked of the reader the load went through: a file it read
// nothing of, though the file is there and holds sections, keeps its total; one that holds
// nothing to read is stored into as a missing one would be.
TEST(unreadable_data_ini, is_judged_by_the_reader_that_reads_it) {
    struct Case {
        const char* what;
        std::string ini;
        bool kept;
    };
    const Case cases[] = {
        {"sections the reader did not read", settings(), true},
        {"only a comment", "; the rates come later\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("Data.ini", c.ini);
        sim::SimHost host(folder.path(), at(2007, 7, 4, 10), sim::fixed_forms());
        DeafReader kernel32(host.kernel32());
        Form f(host, host.user32(), kernel32, host.rasapi32());
        std::ostringstream errors;
        host.set_error_stream(errors);
        host.set_connections({Dialup::connected});
        host.start(f);
        host.close();
        const std::string stored = folder.read("Data.ini").value();
        if (c.kept) {
            EXPECT_TRUE(stored == c.ini)
                << "Summa=" << *profile::find_value(stored, "General", "Summa");
            EXPECT_TRUE(f.total_unstored());
            EXPECT_NE(errors.str().find("Form_Load: cannot read " + folder.file("Data.ini") +
                                        ": reading it with kernel32's GetPrivateProfileStringA: "
                                        "it reads nothing of the file, which is there and not "
                                        "empty; its total is not known"),
                      std::string::npos)
                << errors.str();
        } else {
            EXPECT_EQ(profile::find_value(stored, "General", "Summa"), "0");
            EXPECT_FALSE(f.total_unstored());
            EXPECT_EQ(errors.str(), "");
        }
    }
}

TEST(failed_store, is_said_once_per_cause_and_once_more_when_it_clears) {
    Refusals refusals;
    Meter m(at(2007, 7, 4, 10), settings());
    std::ostringstream errors;
    m.host.set_error_stream(errors);
    m.start({Dialup::connected});
    Refusals::full = true;
    // Three checkpoints, all failing for one cause.
    m.host.run(seconds(15 * 60));
    EXPECT_EQ(m.lines({EventKind::store_failed}).size(), 3u);
    const std::string file = m.folder.file("Data.ini");
    const std::vector<std::string> failed = lines_of(errors.str());
    ASSERT_EQ(failed.size(), 1u) << errors.str();
    EXPECT_TRUE(failed[0].starts_with(
        "dialmeter-sim: 2007-07-04 10:05:00.000 SaveSapis: cannot store the total of 500"))
        << failed[0];
    EXPECT_TRUE(failed[0].ends_with(" in " + file +
                                    ": renaming the temporary file over it: No space left on "
                                    "device; it stays in memory and each store tries again"))
        << failed[0];
    EXPECT_TRUE(m.f.total_unstored());

    Refusals::full = false;
    m.host.close();
    EXPECT_EQ(m.lines({EventKind::store}).size(), 1u);
    EXPECT_NEAR(stored_summa(m), 5009000, 250);
    const std::vector<std::string> said = lines_of(errors.str());
    ASSERT_EQ(said.size(), 2u) << errors.str();
    EXPECT_EQ(said[1], "dialmeter-sim: 2007-07-04 10:15:00.000 SaveSapis: the total is stored in " +
                           file + " again");
    EXPECT_FALSE(m.f.total_unstored());
    // No temporary file of the failed stores stays.
    EXPECT_EQ(m.folder.names(), (std::vector<std::string>{".Data.ini.lock", "Data.ini"}));
}

}  // namespace
}  // namespace dialmeter
