// The user's own folders for what the meter keeps outside its program folder: the state folder
// (the unstored charge of a folder it cannot write, the one-meter lock of such a folder), and
// the data folder of a meter installed for the system (its Data.ini, LogFile.log and lock).
//   [X] the data folder: ${XDG_DATA_HOME:-~/.local/share}/dialmeter, for a program folder that
//       holds no Data.ini and that its user may not write; made 0700 at the meter's first start
//       with a copy of the installed sample, never over a Data.ini
//   [X] ${XDG_STATE_HOME:-~/.local/state}/dialmeter, made 0700 where missing; the home from
//       HOME, else from the user's passwd entry
//   [X] where there is no such home (a system user): ${TMPDIR:-/tmp}/dialmeter-UID, 0700
//   [X] used only when it is a folder of this user's that no one else may write, not a link
//   [ ] the temporary folder is emptied at a reboot: what is kept there alone goes with it
#pragma once

#include <string>

namespace dialmeter::posix {

// The folder, made where missing when `make`; empty with profile::detail::last_failure() set
// when no such folder can be had (or, without `make`, when it is not there).
std::string state_folder(bool make = true);

// The folder of the meter's own files (Data.ini, LogFile.log, the one-meter lock), for the meter
// and for the tools that read them: the program's folder where it holds a Data.ini or its user
// may write it (a per-user or portable install, a build); else, for programs installed where
// no user may write and with no Data.ini beside them (a system install in /usr/bin), the
// user's data folder, ${XDG_DATA_HOME:-~/.local/share}/dialmeter, the home as above. The
// program's folder where there is no home either. Nothing is made.
std::string meter_folder(const std::string& program_folder);

// The user's data folder ready for a meter's first start: made 0700 where missing, and given
// a copy of `sample`, readable and writable by the user alone, where it holds no Data.ini. An
// existing Data.ini is never touched. False with profile::detail::last_failure() set when it
// could not be.
bool make_data_folder(const std::string& folder, const std::string& sample);

// Sixteen hexadecimal digits for a folder's path, to tell its files from another folder's.
std::string folder_key(const std::string& folder);

}  // namespace dialmeter::posix
