// The system part on Windows, for the Windows host and the tools.
//   [X] program folder from GetModuleFileNameW, long names included
//   [X] the local clock (GetLocalTime), the user's date, time and number forms (win32_locale.h)
//   [X] the ANSI code page of the system; file names converted to it
//   [X] files appended per call (profile_file.h)
//   [X] errors to the debugger's output and the standard error the program was started with
#pragma once

#include <string>
#include <string_view>

#include "host/system.h"
#include "host/user_language.h"
#include "platform/win32/win32_text.h"

namespace dialmeter::win32 {

class Win32System : public virtual System {
  public:
    Win32System();

    std::string program_folder() override;
    char path_separator() const override { return '\\'; }

    LocalDate today() override;
    LocalTime time_of_day() override;
    std::int64_t steady_milliseconds() override;

    std::string short_date_text(const LocalDate& date) override;
    std::string long_time_text(const LocalTime& time) override;
    const NumberSettings& number_settings() override { return number_settings_; }
    // The user's number settings read again, when the regional settings changed.
    void reread_number_settings();
    Language language() override { return user_language(); }

    const CodePage& ansi_code_page() override { return code_page_; }
    std::string ansi_file_name(const std::string& path) override;
    bool append_bytes(const std::string& path, std::string_view bytes) override;

    void report_error(std::string_view event, std::string_view what) override;
    bool error_is_terminal() override;
    std::string last_error() override;

  private:
    AnsiCodePage code_page_;
    NumberSettings number_settings_;
};

// A tool's standard output and error as UTF-8 bytes: in a console through its code page, in a
// pipe or a file as they are.
void use_utf8_output();

// The folder of the running program file (UTF-8), empty when Windows does not say; the root
// of a drive keeps its separator ("C:\\").
std::string program_folder();

// Reports an error that a handler raised, or a failed store or log line, where an unattended
// meter may report it: the debugger's output (OutputDebugString, as DebugView shows it) and the
// standard error the meter was started with, when it was started with one (a pipe or a file).
void report_error(std::string_view what);

}  // namespace dialmeter::win32
