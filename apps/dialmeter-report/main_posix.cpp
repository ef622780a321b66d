// dialmeter-report on POSIX systems: our own private-profile pair, Windows-1251 for the
// meter's files, the user's forms from the locale the environment names.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "apps/dialmeter-report/report_tool.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_locale.h"
#include "settings/profile.h"
#include "text/codepage.h"

namespace {

std::string program_folder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return ".";
    }
    return exe.parent_path().string();
}

dialmeter::LocalDate today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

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
    if (access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    return ec ? "/tmp" : base.string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const dialmeter::Cp1251 code_page;
    const dialmeter::PosixLocale locale;
    dialmeter::ReportPlatform platform;
    platform.kernel32 = &dialmeter::profile::kernel32();
    platform.code_page = &code_page;
    platform.ansi_file_name = [](const std::string& name) { return std::optional(name); };
    platform.numbers = locale.number_settings();
    platform.short_date = [&](const dialmeter::LocalDate& d) { return locale.short_date_text(d); };
    platform.long_time = [&](const dialmeter::LocalTime& t) { return locale.long_time_text(t); };
    platform.program_folder = program_folder();
    platform.separator = '/';
    platform.today = today();
    platform.progress = isatty(2) == 1;
    platform.temporary_base = temporary_base();
    platform.last_error = [] { return std::string(std::strerror(errno)); };
    platform.open_regular = dialmeter::posix::open_regular;
    platform.changed_year = changed_year;
    return dialmeter::report_tool(args, platform, std::cout, std::cerr);
}
