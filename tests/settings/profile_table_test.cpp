// The reader and writer table against our own pair, with every expectation, including the
// byte-exact file contents. Portable: it runs wherever the table does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/profile.h"
#include "tests/settings/profile_cases.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;

class ProfileTable : public ::testing::Test {
  protected:
    test_files::TempFolder folder_;
};

TEST_F(ProfileTable, reader_cases) {
    for (const auto& c : profile_cases::kReadCases) {
        profile_cases::run_read_case(profile::kernel32(), c, folder_.path(), true);
    }
}

TEST_F(ProfileTable, reader_cases_from_the_text_read_once) {
    for (const auto& c : profile_cases::kReadCases) {
        profile_cases::run_index_case(c, nullptr, folder_.path());
    }
}

TEST_F(ProfileTable, writer_cases) {
    for (const auto& c : profile_cases::kWriteCases) {
        profile_cases::run_write_case(profile::kernel32(), c, folder_.path(), true);
    }
}

}  // namespace
}  // namespace dialmeter
