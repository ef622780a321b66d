#include <windows.h>

#include <cstdio>

#include "apps/dialmeter-sim/user_forms.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "settings/ini_access.h"

namespace dialmeter::sim {

// The number settings read once: a what-if run keeps the forms it started with.
UserForms user_forms() {
    return forms_of(std::make_shared<win32::Win32System>());
}

std::vector<std::string> arguments(int, char**) {
    return win32::utf8_arguments();
}

std::optional<std::string> file_argument(const std::string& argument, std::string& why) {
    std::optional<std::string> name = win32::full_file_name(argument);
    if (!name) {
        why = name_outside_code_page(win32::ansi_code_page_name());
    }
    return name;
}

void use_byte_output() {
    win32::use_utf8_output();
}

}  // namespace dialmeter::sim
