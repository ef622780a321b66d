// What a program needs of its operating system, the meter and the tools alike: the program's
// folder, the local clock, the user's date, time and number forms and language, the code page
// and the names of files, appending to a file, standard error, and the system's text for a
// failed step.
// Implemented once for POSIX systems (platform/posix/posix_system.h) and once for Windows
// (platform/win32/win32_system.h); the simulated host is a virtual system of its own. What is
// the desktop's (the window, the timers, the question) is the meter's Host (host/host.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/calendar.h"
#include "text/codepage.h"
#include "text/language.h"
#include "text/number_settings.h"

namespace dialmeter {

class System {
  public:
    virtual ~System() = default;

    // The folder of the program file (UTF-8, no trailing separator except at a root), and the
    // separator that joins a file name to it.
    virtual std::string program_folder() = 0;
    virtual char path_separator() const = 0;
    // The folder of the meter's own files, Data.ini and LogFile.log: the program's folder, but
    // for programs installed for the system, whose users each keep theirs in a data folder of
    // their own (on POSIX systems ${XDG_DATA_HOME:-~/.local/share}/dialmeter where the program
    // folder holds no Data.ini and its user may not write it). Nothing is made.
    virtual std::string meter_folder() { return program_folder(); }

    // The local clock, read one reading at a time: the date, then the time of day.
    virtual LocalDate today() = 0;
    virtual LocalTime time_of_day() = 0;
    // Milliseconds of the system's steady clock, which runs only forward, at the pace of real
    // time, and not while the system sleeps, whatever the local clock is set to; its zero means
    // nothing. What a connection was up for is told by it.
    virtual std::int64_t steady_milliseconds() = 0;

    // The user's short date and long time text forms (UTF-8), and regional number settings.
    virtual std::string short_date_text(const LocalDate& date) = 0;
    virtual std::string long_time_text(const LocalTime& time) = 0;
    virtual const NumberSettings& number_settings() = 0;
    // The user's language for the texts a person reads (host/user_language.h says how each
    // system tells it); none where it is neither Russian nor English.
    virtual Language language() = 0;

    // The ANSI code page that texts cross to and from at Data.ini (the log is Windows-1251
    // everywhere).
    virtual const CodePage& ansi_code_page() = 0;
    // A file name as the ANSI private-profile functions take it: Windows converts it to the
    // ANSI code page; POSIX systems pass their file names through as the bytes they are.
    virtual std::string ansi_file_name(const std::string& path) = 0;

    // Appends the bytes, as they are, to the end of the file at `path` (UTF-8): the file is
    // created when missing, written in one go and closed again before this returns. False when
    // it could not be opened, written whole or closed.
    virtual bool append_bytes(const std::string& path, std::string_view bytes) = 0;

    // An error escaped the handler of `event` ("Form_Load", "Inet_Timer", ...), or an operation
    // ("SaveSapis", "PrintLogFile") failed to store or to log: said where an unattended program
    // may say it, off the user's screen (standard error; on Windows the debugger's output too).
    virtual void report_error(std::string_view event, std::string_view what) = 0;
    // Standard error is a terminal a person watches (progress may be shown there).
    virtual bool error_is_terminal() = 0;
    // The system's message for the step that failed last (errno, GetLastError).
    virtual std::string last_error() = 0;
};

// A file in `folder`: the folder, the system's separator and the file name, joined as they are
// (at a root the name then holds two separators in a row, which still names the file).
inline std::string file_in(const System& system, std::string folder, std::string_view name) {
    folder += system.path_separator();
    folder += name;
    return folder;
}

// A file beside the program.
inline std::string program_file(System& system, std::string_view name) {
    return file_in(system, system.program_folder(), name);
}

// One of the meter's files, in meter_folder().
inline std::string meter_file(System& system, std::string_view name) {
    return file_in(system, system.meter_folder(), name);
}

}  // namespace dialmeter
