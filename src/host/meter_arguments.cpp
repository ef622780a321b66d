#include "host/meter_arguments.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "dialmeter_version.h"

namespace dialmeter {
namespace {

bool is_help(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

std::string usage(const MeterProgram& program) {
    std::string text = std::string("usage: ") + program.name + " [--help | --version]\n";
    text += program.about;
    text +=
        "\nOptions:\n"
        "  -h, --help  print this help and exit\n"
        "  --version   print the name and version and exit\n"
        "\nExample:\n";
    text += program.example;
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
            const char* what = arg.starts_with("-") ? "unknown option" : "unexpected argument";
            std::fprintf(err, "%s: %s '%s'\nTry '%s --help'\n", program.name, what, argv[i],
                         program.name);
            return 2;
        }
    }
    if (help) {
        std::fputs(usage(program).c_str(), out);
    } else {
        std::fprintf(out, "%s %s\n", program.name, DIALMETER_VERSION);
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "%s: cannot write to standard output: %s\n", program.name,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace dialmeter
