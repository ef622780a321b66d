// dialmeter-report: the meter's log read back as sessions, days and months priced at a
// tariff, and replayed by the meter's own core. Each platform's main hands in its system part
// (the program's folder, the clock, the user's forms, the ANSI code page for Data.ini, standard
// error) and its private-profile pair; the log is Windows-1251 on every system.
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
#include "host/system.h"

namespace dialmeter {

struct ReportPlatform {
    // The program's folder, the clock, the user's forms, the code page, standard error and the
    // system's messages.
    System* system = nullptr;
    Library* kernel32 = nullptr;
    std::string code_page_name = "Windows-1251";
    // A UTF-8 file name as the ANSI private-profile functions take it, nullopt when it has a
    // character the code page lacks.
    std::function<std::optional<std::string>(const std::string&)> ansi_file_name;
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
};

// utf8_args: the arguments after the program's name. Exit status: 0 done; 1 when the replay
// does not reproduce a logged figure or "Summa", or the page could not be stored; 2 for wrong
// usage, a file that cannot be read (or is no regular file), or anything else that stops the
// report half way (memory running out): one line on `err` says what.
int report_tool(const std::vector<std::string>& utf8_args, const ReportPlatform& platform,
                std::ostream& out, std::ostream& err);

}  // namespace dialmeter
