// Apart from the rest of the text conversions: only dialmeter-ini reads a command line, and
// only it should import shell32.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/win32_text.h"

namespace dialmeter::win32 {

std::vector<std::string> utf8_arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.push_back(narrow(argv[i]));
    }
    LocalFree(argv);
    return args;
}

}  // namespace dialmeter::win32
