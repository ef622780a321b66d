// dialmeter-ini on POSIX systems: our own private-profile pair and Windows-1251, the code page
// of the meter's files.
#include <iostream>
#include <string>
#include <vector>

#include "ini_tool.h"
#include "settings/profile.h"
#include "text/codepage.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const dialmeter::Cp1251 code_page;
    return dialmeter::ini_tool(args, dialmeter::profile::kernel32(), code_page, std::cout,
                               std::cerr);
}
