// The settings cases against Windows' own private-profile pair, Wine's kernel32. Our own pair
// runs the same table in every build (tests/settings); here only what every implementation
// agrees on is checked, as Wine rewrites the whole file when it stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/win32/win32_library.h"
#include "tests/settings/profile_cases.h"
#include "tests/win32/wine_util.h"

namespace dialmeter {
namespace {

// Cases where Wine's pair answers otherwise than Windows and ours, and why. The meter meets none
// of them: it passes ASCII names only.
struct WineDiffers {
    const char* name;
    const char* reason;
};
constexpr WineDiffers kWineDiffers[] = {
    {"cp1251_names_ignore_case",
     "Wine matches section and key names ignoring the case of ASCII letters only"},
};

const char* wine_differs(const char* name) {
    for (const WineDiffers& d : kWineDiffers) {
        if (std::strcmp(d.name, name) == 0) {
            return d.reason;
        }
    }
    return nullptr;
}

TEST(kernel32_profile, reader_cases) {
    wine_test::TempFolder folder;
    win32::Win32Library kernel32("kernel32");
    for (const auto& c : profile_cases::kReadCases) {
        if (const char* reason = wine_differs(c.name)) {
            std::printf("skipped %s: %s\n", c.name, reason);
            continue;
        }
        profile_cases::run_read_case(kernel32, c, std::filesystem::path(folder.path()), false);
    }
}

// dialmeter-ini check and tariff answer from the file's text read once: kernel32 is the
// reference for every case that our reader means to answer as Windows does (UTF-16 files, which
// kernel32 reads and the text walk does not, are converted by the tool first and checked by its
// fixtures).
TEST(kernel32_profile, reader_cases_from_the_text_read_once) {
    wine_test::TempFolder folder;
    win32::Win32Library kernel32("kernel32");
    for (const auto& c : profile_cases::kReadCases) {
        if (wine_differs(c.name) != nullptr || c.scope == profile_cases::Scope::ours ||
            profile::detail::is_utf16(c.content)) {
            continue;
        }
        profile_cases::run_index_case(c, &kernel32, std::filesystem::path(folder.path()));
    }
}

TEST(kernel32_profile, writer_cases) {
    wine_test::TempFolder folder;
    win32::Win32Library kernel32("kernel32");
    for (const auto& c : profile_cases::kWriteCases) {
        if (const char* reason = wine_differs(c.name)) {
            std::printf("skipped %s: %s\n", c.name, reason);
            continue;
        }
        profile_cases::run_write_case(kernel32, c, std::filesystem::path(folder.path()), false);
    }
}

}  // namespace
}  // namespace dialmeter
