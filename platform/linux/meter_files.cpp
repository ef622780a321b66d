/*
 * Settles the folder for the meter's files and, where it differs from the program's own, has it
 * made before the path is handed out.
 */
#include "platform/linux/meter_files.h"

#include <cstdio>

#include "platform/posix/program_files.h"
#include "platform/posix/state_folder.h"
#include "settings/profile_file.h"

namespace dialmeter::linux_host {

const std::string& meter_folder() {
    // Runs on the first call only, so a folder that could not be made is not tried again by later
    // calls.
    static const std::string folder = [] {
        const std::string program = posix::program_folder();
        std::string chosen = posix::meter_folder(program);
        // The sample where the system layout installs it, from the programs' folder.
        if (chosen != program &&
            !posix::make_data_folder(chosen, program + "/" DIALMETER_SAMPLE_FROM_PROGRAM)) {
            const profile::detail::FileFailure& failure = profile::detail::last_failure();
            std::fprintf(stderr,
                         "dialmeter: cannot make %s, the folder of this user's Data.ini: %s: %s\n",
                         chosen.c_str(), failure.step.c_str(), failure.reason.c_str());
        }
        // Returned even after a failure; callers get no sign of it here.
        return chosen;
    }();
    return folder;
}

}  // namespace dialmeter::linux_host
