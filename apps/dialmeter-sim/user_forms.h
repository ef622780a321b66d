// The user's number, date and time forms for the what-if runner, from the platform it runs on:
// the POSIX locale the environment names (LC_ALL, LC_NUMERIC, LC_TIME, LANG), or the Windows
// user's regional settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_host.h"

namespace dialmeter::sim {

UserForms user_forms();

// Standard output and errors as bytes: UTF-8 lines ended by "\n" on every platform (a console
// of Windows shows them through its UTF-8 code page).
void use_byte_output();

// The arguments after the program's name, in UTF-8: on Windows from the wide command line,
// which holds the names that the ANSI code page of argv cannot.
std::vector<std::string> arguments(int argc, char** argv);

// A file argument (UTF-8) as the platform's file calls take it: on Windows its full name in the
// ANSI code page, so that a bare name means a file here whatever call it reaches; nullopt, with
// `why` the one-line reason, when that code page cannot write it.
std::optional<std::string> file_argument(const std::string& argument, std::string& why);

}  // namespace dialmeter::sim
