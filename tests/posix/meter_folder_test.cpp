// Where the meter and its tools keep the meter's files, and the data folder a system install's
// meter makes at its first start. Run as an unprivileged user: root may write every folder, so
// no folder would be the system's to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/state_folder.h"
#include "settings/profile_file.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

namespace dialmeter::posix {
namespace {

using test_files::read_file;
using test_files::TempFolder;
using test_files::write_file;

// An environment variable set for one test body, as it was afterwards.
class EnvironmentVariable {
  public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) {
            was_ = was;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentVariable() {
        if (was_) {
            ::setenv(name_, was_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> was_;
};

TEST(meter_folder, beside_the_program_unless_it_is_a_system_install) {
    test_users::as_unprivileged([] {
        TempFolder folder;
        const std::string home = folder.file("home");
        const std::string data = folder.file("data");
        ::mkdir(home.c_str(), 0700);
        EnvironmentVariable home_variable("HOME", home.c_str());
        // A folder of the user's, a read-only one holding a Data.ini (an administrator's shared
        // tariff), and one like /usr/bin: read-only and without a Data.ini.
        const std::string own = folder.file("own");
        const std::string shared = folder.file("shared");
        const std::string system = folder.file("system");
        for (const std::string& made : {own, shared, system}) {
            ::mkdir(made.c_str(), 0755);
        }
        write_file(shared + "/Data.ini", "[General]\r\n");
        ::chmod(shared.c_str(), 0555);
        ::chmod(system.c_str(), 0555);
        {
            EnvironmentVariable data_home("XDG_DATA_HOME", nullptr);
            EXPECT_EQ(meter_folder(own), own);
            EXPECT_EQ(meter_folder(shared), shared);
            EXPECT_EQ(meter_folder(system), home + "/.local/share/dialmeter");
        }
        {
            EnvironmentVariable data_home("XDG_DATA_HOME", data.c_str());
            EXPECT_EQ(meter_folder(system), data + "/dialmeter");
            EXPECT_EQ(meter_folder(own), own);
        }
        {
            // Not absolute: not a data folder, as the XDG rules say.
            EnvironmentVariable data_home("XDG_DATA_HOME", "relative");
            EXPECT_EQ(meter_folder(system), home + "/.local/share/dialmeter");
        }
        ::chmod(shared.c_str(), 0755);
        ::chmod(system.c_str(), 0755);
    });
}

TEST(meter_folder, a_data_folder_is_made_with_the_sample_and_never_over_a_data_ini) {
    test_users::as_unprivileged([] {
        TempFolder folder;
        const std::string sample = folder.file("sample.ini");
        write_file(sample, "[General]\r\nIntervalInet=1000\r\n");
        const std::string data = folder.file("share") + "/dialmeter";

        ASSERT_TRUE(make_data_folder(data, sample)) << profile::detail::last_failure().step;
        struct stat st {};
        ASSERT_EQ(::stat(data.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::stat((data + "/Data.ini").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(read_file(data + "/Data.ini"), read_file(sample));

        // The user's own settings and total stay as they are; nothing is left beside them.
        write_file(data + "/Data.ini", "[General]\r\nSumma=12340\r\n");
        EXPECT_TRUE(make_data_folder(data, sample));
        EXPECT_EQ(read_file(data + "/Data.ini"), "[General]\r\nSumma=12340\r\n");

        // No sample: said with the step, and no Data.ini made.
        const std::string other = folder.file("other");
        EXPECT_FALSE(make_data_folder(other, folder.file("missing.ini")));
        EXPECT_NE(profile::detail::last_failure().step.find("missing.ini"), std::string::npos);
        EXPECT_NE(::stat((other + "/Data.ini").c_str(), &st), 0);
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(data)) {
            ++entries;
        }
        EXPECT_EQ(entries, 1) << "a temporary file left beside Data.ini";
    });
}

}  // namespace
}  // namespace dialmeter::posix
