// The system part on POSIX systems, for the Linux hosts and the tools.
//   [X] program folder from /proc/self/exe, also for a program file replaced while it runs
//   [X] the meter's folder: the program's, or a system install's user's data folder
//       (state_folder.h)
//   [X] the local clock of the system's time zone (posix_clock.h)
//   [X] date, time and number forms of the user's locale, read once (posix_locale.h)
//   [X] Windows-1251 as the ANSI code page; file names passed through as their bytes
//   [X] files appended per call, never through another user's link (posix_files.h)
//   [X] errors on standard error, one line each, after the program's name
#pragma once

#include <string>
#include <string_view>

#include "host/system.h"
#include "host/user_language.h"
#include "platform/posix/posix_locale.h"
#include "text/codepage.h"

namespace dialmeter::posix {

class PosixSystem : public virtual System {
  public:
    // `program` begins each line of report_error ("dialmeter: SaveSapis: ...").
    explicit PosixSystem(std::string program = "dialmeter");

    std::string program_folder() override;
    std::string meter_folder() override;
    char path_separator() const override { return '/'; }

    LocalDate today() override;
    LocalTime time_of_day() override;
    std::int64_t steady_milliseconds() override;

    std::string short_date_text(const LocalDate& date) override;
    std::string long_time_text(const LocalTime& time) override;
    const NumberSettings& number_settings() override { return number_settings_; }
    Language language() override { return user_language(); }

    const CodePage& ansi_code_page() override { return code_page_; }
    std::string ansi_file_name(const std::string& path) override { return path; }
    bool append_bytes(const std::string& path, std::string_view bytes) override;

    void report_error(std::string_view event, std::string_view what) override;
    bool error_is_terminal() override;
    std::string last_error() override;

  private:
    std::string program_;
    PosixLocale locale_;
    NumberSettings number_settings_;
    Cp1251 code_page_;
};

}  // namespace dialmeter::posix
