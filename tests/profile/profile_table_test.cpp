// The reader and writer table against our own pair, with every expectation, including the
// byte-exact file contents. Portable: it runs wherever the table does.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "profile_cases.h"
#include "settings/profile.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;

class ProfileTable : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("dialmeter-table-" + std::to_string(random()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(ProfileTable, reader_cases) {
    for (const auto& c : profile_cases::kReadCases) {
        profile_cases::run_read_case(profile::kernel32(), c, folder_, true);
    }
}

TEST_F(ProfileTable, writer_cases) {
    for (const auto& c : profile_cases::kWriteCases) {
        profile_cases::run_write_case(profile::kernel32(), c, folder_, true);
    }
}

}  // namespace
}  // namespace dialmeter
