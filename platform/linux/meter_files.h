// Where this meter keeps its files, Data.ini, LogFile.log and its one-meter lock, decided once
// a run: beside the program (a per-user or portable install, a build), or, for a meter
// installed for the system, in its user's data folder, made at the first start with a copy of
// the installed sample (platform/posix/state_folder.h says when which).
//   [X] the data folder and its Data.ini made before the lock is taken and anything is read
//   [X] a data folder that cannot be made is said once on standard error, with the step and
//       the system's reason; the lock then cannot be had there either, and the meter ends
#pragma once

#include <string>

namespace dialmeter::linux_host {

const std::string& meter_folder();

}  // namespace dialmeter::linux_host
