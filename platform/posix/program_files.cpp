#include "platform/posix/program_files.h"

#include <limits.h>
#include <unistd.h>

namespace dialmeter::posix {

std::string program_path() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path)) {
        return {};
    }
    return std::string(path, static_cast<std::size_t>(n));
}

std::string program_folder() {
    // A program file replaced while it runs reads as "... (deleted)": only its name changes.
    std::string file = program_path();
    std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return file.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace dialmeter::posix
