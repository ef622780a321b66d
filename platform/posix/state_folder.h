// The user's own folder for what the meter keeps outside its program folder (the unstored
// charge of a folder it cannot write, the one-meter lock of such a folder).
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

// Sixteen hexadecimal digits for a folder's path, to tell its files from another folder's.
std::string folder_key(const std::string& folder);

}  // namespace dialmeter::posix
