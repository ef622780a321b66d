// dialmeter-ini: reads and stores one value of a settings file exactly as the meter's ReadIni
// and WriteIni do, through the same private-profile pair. Each platform's main hands in its
// kernel32 (ours on Linux, the real one on Windows), its ANSI code page and its way of naming
// a file in that code page.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/library.h"
#include "text/codepage.h"

namespace dialmeter {

// The file argument (UTF-8) as the ANSI name the private-profile pair takes; nullopt when it
// cannot be named so.
using AnsiFileName = std::function<std::optional<std::string>(const std::string& utf8_file)>;

// utf8_args: the arguments after the program's name. The value goes to `out` in UTF-8 with a
// line end; messages go to `err`. Exit status: 0 done, 1 nothing stored or the store failed,
// 2 wrong usage.
int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err,
             const AnsiFileName& ansi_file_name);

// As above, with the file argument's bytes taken as the ANSI name (POSIX file names are bytes).
int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err);

}  // namespace dialmeter
