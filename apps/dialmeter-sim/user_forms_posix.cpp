#include <memory>

#include "apps/dialmeter-sim/user_forms.h"
#include "platform/posix/posix_system.h"

namespace dialmeter::sim {

UserForms user_forms() {
    return forms_of(std::make_shared<posix::PosixSystem>("dialmeter-sim"));
}

void use_byte_output() {}

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::string> file_argument(const std::string& argument, std::string&) {
    return argument;
}

}  // namespace dialmeter::sim
