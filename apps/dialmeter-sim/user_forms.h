// The user's number, date and time forms for the what-if runner, from the platform it runs on:
// the POSIX locale the environment names (LC_ALL, LC_NUMERIC, LC_TIME, LANG), or the Windows
// user's regional settings.
#pragma once

#include "platform/sim/sim_host.h"

namespace dialmeter::sim {

UserForms user_forms();

// Standard output and errors as bytes: UTF-8 lines ended by "\n" on every platform (a console
// of Windows shows them through its UTF-8 code page).
void use_byte_output();

// A file argument as the platform's file calls take it: on Windows its full name, so that a
// bare name means a file here whatever call it reaches.
std::string file_argument(const char* argument);

}  // namespace dialmeter::sim
