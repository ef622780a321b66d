// dialmeter-ini on Windows: kernel32's own private-profile pair, the system's ANSI code page,
// the wide command line in UTF-8 and the output in UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "ini_tool.h"
#include "win32_library.h"
#include "win32_text.h"

int main() {
    // UTF-8 out, byte for byte: in a console through its code page, in a pipe or file as is.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    dialmeter::win32::suppress_error_boxes();

    dialmeter::win32::Win32Library kernel32("kernel32");
    const dialmeter::win32::AnsiCodePage code_page;
    const auto ansi_file_name = [](const std::string& utf8_file) {
        return dialmeter::win32::to_code_page_exact(dialmeter::win32::widen(utf8_file), CP_ACP);
    };
    int status = dialmeter::ini_tool(dialmeter::win32::utf8_arguments(), kernel32, code_page,
                                     std::cout, std::cerr, ansi_file_name);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
