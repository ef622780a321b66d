#include "ini_tool.h"

#include <exception>

#include "settings/ini_access.h"

namespace dialmeter {

namespace {

int usage(std::ostream& err) {
    err << "usage: dialmeter-ini get FILE SECTION KEY\n"
           "       dialmeter-ini set FILE SECTION KEY VALUE\n"
           "get prints the value as the meter reads it, or \""
        << kNoKey
        << "\" when it is missing;\n"
           "set stores a value as the meter stores one.\n";
    return 2;
}

}  // namespace

int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err,
             const AnsiFileName& ansi_file_name) {
    if (utf8_args.empty()) {
        return usage(err);
    }
    const std::string& command = utf8_args[0];
    const bool get = command == "get" && utf8_args.size() == 4;
    const bool set = command == "set" && utf8_args.size() == 5;
    if (!get && !set) {
        return usage(err);
    }
    const std::string& file = utf8_args[1];
    const std::string& section = utf8_args[2];
    const std::string& key = utf8_args[3];
    const std::optional<std::string> ansi_file = ansi_file_name(file);
    if (!ansi_file) {
        err << "dialmeter-ini: the file name " << file
            << " cannot be written in the system's code page\n";
        return 1;
    }
    try {
        if (get) {
            out << read_ini(kernel32, code_page, *ansi_file, section, key) << '\n';
            return out ? 0 : 1;
        }
        const std::string& value = utf8_args[4];
        if (value.empty()) {
            err << "dialmeter-ini: nothing stored: the value is empty, and the meter never "
                   "stores an empty value\n";
            return 1;
        }
        const WriteIniResult result =
            write_ini_result(kernel32, code_page, *ansi_file, section, key, value);
        if (!result.written) {
            err << "dialmeter-ini: could not store " << section << "/" << key << " in " << file
                << "; the file is as it was\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        err << "dialmeter-ini: " << error.what() << '\n';
        return 1;
    }
}

int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err) {
    return ini_tool(utf8_args, kernel32, code_page, out, err,
                    [](const std::string& file) { return std::optional<std::string>(file); });
}

}  // namespace dialmeter
