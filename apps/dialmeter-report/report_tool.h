// dialmeter-report: the meter's log read back as sessions, days and months priced at a
// tariff, and replayed by the meter's own core. Each platform's main hands in what only it
// knows: its private-profile pair, its ANSI code page (for Data.ini; the log is Windows-1251 on
// every system), the user's forms, the program's folder, today's date and whether standard
// error is a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/library.h"
#include "text/calendar.h"
#include "text/codepage.h"
#include "text/number_settings.h"

namespace dialmeter {

struct ReportPlatform {
    Library* kernel32 = nullptr;
    const CodePage* code_page = nullptr;
    std::string code_page_name = "Windows-1251";
    // A UTF-8 file name as the ANSI private-profile functions take it.
    std::function<std::optional<std::string>(const std::string&)> ansi_file_name;
    NumberSettings numbers;
    std::function<std::string(const LocalDate&)> short_date;
    std::function<std::string(const LocalTime&)> long_time;
    std::string program_folder;  // UTF-8, no trailing separator
    char separator = '/';
    LocalDate today;
    bool progress = false;       // standard error is a terminal
    std::string temporary_base;  // where the replay makes its folder
    // A regular file opened for reading without blocking, and its size; nullptr with why it is
    // not. Without it, the file is looked at and then opened as a stream, which a FIFO put in
    // its place between the two could block.
    std::function<std::unique_ptr<std::istream>(const std::string& utf8_file, std::uint64_t& size,
                                                std::string& why)>
        open_regular;
    // The local year in which the file last changed, when it can be told: the latest year the
    // log can hold, which places the window of its two-digit years.
    std::function<std::optional<int>(const std::string& utf8_file)> changed_year;
    // The system's message for the step that failed last (errno, GetLastError).
    std::function<std::string()> last_error;
};

// utf8_args: the arguments after the program's name. Exit status: 0 done; 1 when the replay
// does not reproduce a logged figure or "Summa", or the page could not be stored; 2 for wrong
// usage, a file that cannot be read (or is no regular file), or anything else that stops the
// report half way (memory running out): one line on `err` says what.
int report_tool(const std::vector<std::string>& utf8_args, const ReportPlatform& platform,
                std::ostream& out, std::ostream& err);

}  // namespace dialmeter
