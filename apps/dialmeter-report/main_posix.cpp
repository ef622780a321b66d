// dialmeter-report on POSIX systems: our own private-profile pair, Windows-1251 for the
// meter's files, the user's forms from the locale the environment names.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "apps/dialmeter-report/report_tool.h"
#include "host/user_language.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_system.h"
#include "settings/profile.h"

namespace {

// No year is no failure: report_tool then places the two-digit years without this hint.
std::optional<int> changed_year(const std::string& file) {
    struct stat st {};
    std::tm local{};
    if (::stat(file.c_str(), &st) != 0 || localtime_r(&st.st_mtime, &local) == nullptr) {
        return std::nullopt;
    }
    return local.tm_year + 1900;
}

// The replay's Data.ini is stored often: in memory where the machine has a folder for it.
std::string temporary_base() {
    // The test also fails where the folder does not exist, so one call covers both cases.
    if (access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    return ec ? "/tmp" : base.string();
}

}  // namespace

int main(int argc, char** argv) {
    dialmeter::use_user_language();
    const std::vector<std::string> args(argv + 1, argv + argc);
    dialmeter::posix::PosixSystem system("dialmeter-report");
    dialmeter::ReportPlatform platform;
    platform.system = &system;
    platform.kernel32 = &dialmeter::profile::kernel32();
    platform.ansi_file_name = [](const std::string& name) { return std::optional(name); };
    platform.temporary_base = temporary_base();
    platform.open_regular = dialmeter::posix::open_regular;
    platform.changed_year = changed_year;
    return dialmeter::report_tool(args, platform, std::cout, std::cerr);
}
