#include <memory>

#include "apps/dialmeter-sim/user_forms.h"
#include "platform/posix/posix_locale.h"

namespace dialmeter::sim {

UserForms user_forms() {
    auto locale = std::make_shared<PosixLocale>();
    return UserForms{locale->number_settings(),
                     [locale](const LocalDate& date) { return locale->short_date_text(date); },
                     [locale](const LocalTime& time) { return locale->long_time_text(time); }};
}

void use_byte_output() {}

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::string> file_argument(const std::string& argument, std::string&) {
    return argument;
}

}  // namespace dialmeter::sim
