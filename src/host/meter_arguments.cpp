#include "host/meter_arguments.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "dialmeter_version.h"
#include "text/translation.h"

namespace dialmeter {
namespace {

bool is_help(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

std::string usage(const MeterProgram& program) {
    std::string text = trf("usage: %s [--help | --version]\n", program.name);
    text += tr(program.about);
    text +=
        tr("\nOptions:\n"
           "  -h, --help  print this help and exit\n"
           "  --version   print the name and version and exit\n"
           "\nExample:\n");
    text += tr(program.example);
    return text;
}

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv, const MeterProgram& program,
                                       std::FILE* out, std::FILE* err) {
    if (argc <= 1) {
        return std::nullopt;
    }
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (is_help(arg)) {
            help = true;
        } else if (arg != "--version") {
            const std::string line = arg.starts_with("-")
                                         ? trf("%s: unknown option '%s'\n", program.name, arg)
                                         : trf("%s: unexpected argument '%s'\n", program.name, arg);
            std::fputs((line + trf("Try '%s --help'\n", program.name)).c_str(), err);
            return 2;
        }
    }
    if (help) {
        std::fputs(usage(program).c_str(), out);
    } else {
        std::fprintf(out, "%s %s\n", program.name, DIALMETER_VERSION);
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fputs(
            trf("%s: cannot write to standard output: %s\n", program.name, std::strerror(errno))
                .c_str(),
            err);
        return 1;
    }
    return 0;
}

}  // namespace dialmeter
