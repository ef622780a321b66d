#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "apps/dialmeter-sim/user_forms.h"
#include "platform/win32/win32_locale.h"
#include "platform/win32/win32_text.h"

namespace dialmeter::sim {

// Read once: a what-if run keeps the forms it started with.
UserForms user_forms() {
    return UserForms{win32::user_number_settings(), &win32::short_date_text,
                     &win32::long_time_text};
}

std::string file_argument(const char* argument) {
    // The arguments come in the ANSI code page.
    return win32::full_file_name(win32::narrow(win32::from_code_page(argument, CP_ACP)))
        .value_or(argument);
}

void use_byte_output() {
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace dialmeter::sim
