#include "ini_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "dialmeter_version.h"
#include "settings/ini_access.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "settings/profile_text.h"
#include "tariff/check.h"
#include "tariff/edit.h"
#include "tariff/slots.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace dialmeter {

namespace {

constexpr std::string_view kHelp =
    "usage: dialmeter-ini get FILE SECTION KEY\n"
    "       dialmeter-ini set FILE SECTION KEY VALUE\n"
    "       dialmeter-ini check FILE\n"
    "       dialmeter-ini tariff [--raw] FILE\n"
    "       dialmeter-ini tariff FILE set DAYS HOURS RATE\n"
    "       dialmeter-ini --help | --version\n"
    "\n"
    "Reads, checks and edits dialmeter's settings file (Data.ini) exactly as the meter\n"
    "reads and stores it.\n"
    "\n"
    "  get     prints a value as the meter reads it, or \"Нет ключа\" when it is missing\n"
    "            dialmeter-ini get Data.ini General Summa\n"
    "  set     stores a value as the meter stores one (one atomic replace of the file)\n"
    "            dialmeter-ini set Data.ini General LogFile 1\n"
    "  check   reports, as FILE:LINE: error|warning: message, where the meter will read\n"
    "          the file otherwise than it seems to say\n"
    "            dialmeter-ini check Data.ini\n"
    "  tariff  shows the 168 hourly rates as the meter charges them: hours as rows, days\n"
    "          as columns, in the figure's unit (3000 in the file shows as 30.00);\n"
    "          --raw shows the stored texts\n"
    "            dialmeter-ini tariff Data.ini\n"
    "  tariff FILE set  sets a block of rates in one atomic replace of the file\n"
    "            dialmeter-ini tariff Data.ini set Pn-Pt 19-22 2400\n"
    "\n"
    "DAYS   day codes Pn Wt Sr Cht Pt Cb Ws (Monday to Sunday), ranges and lists:\n"
    "       Pn-Pt, Cb,Ws, all\n"
    "HOURS  0 to 23, ranges and lists; a range takes both ends and may wrap past\n"
    "       midnight: 22-6 is 22, 23 and 0 to 6; all\n"
    "RATE   in the file's own units, hundredths of the figure's unit per hour:\n"
    "       2400 charges 24.00 an hour; digits with at most one \".\"\n"
    "\n"
    "Example: cheaper Saturday nights, then the grid as the meter will charge it:\n"
    "  dialmeter-ini tariff Data.ini set Cb 0-6 900 && dialmeter-ini tariff Data.ini\n"
    "\n"
    "Exit status: 0 done; 1 check found errors, get found no such key, or nothing was\n"
    "stored; 2 wrong usage, or FILE is missing, a folder, no regular file or unreadable,\n"
    "or the work could not be done (memory ran out).\n";

int usage_error(std::ostream& err, const std::string& problem) {
    err << "dialmeter-ini: " << problem << "\n" << kHelp;
    return 2;
}

// The file for a command that reads it: nullopt, with the one line said, when it cannot be.
std::optional<FileRead> readable(const ToolPlatform& platform, const std::string& file,
                                 const std::string& ansi_file, std::ostream& err) {
    FileRead read = platform.read_file(ansi_file);
    switch (read.status) {
        case FileRead::Status::ok:
            return read;
        case FileRead::Status::missing:
            err << "dialmeter-ini: " << file << ": no such file\n";
            break;
        case FileRead::Status::folder:
            err << "dialmeter-ini: " << file << ": is a folder, not a settings file\n";
            break;
        case FileRead::Status::failed:
            err << "dialmeter-ini: " << file << ": cannot be read: " << read.reason << "\n";
            break;
    }
    return std::nullopt;
}

// The first character of a UTF-8 text that the code page cannot hold, or nullopt.
std::optional<std::string> first_unwritable(std::string_view text, const CodePage& code_page) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        utf8::decode(text, i, n);
        const std::string_view c = text.substr(i, n == 0 ? 1 : n);
        if (code_page.from_ansi(code_page.to_ansi(c)) != c) {
            return std::string(c);
        }
        i += c.size();
    }
    return std::nullopt;
}

std::string code_point_of(std::string_view c) {
    std::size_t n = 0;
    const unsigned long cp = utf8::decode(c, 0, n);
    char text[16];
    if (n == 0) {
        std::snprintf(text, sizeof text, "byte 0x%02X",
                      c.empty() ? 0u : static_cast<unsigned char>(c[0]));
    } else {
        std::snprintf(text, sizeof text, "U+%04lX", cp);
    }
    return text;
}

// Where a store failed, why, and what became of the file.
std::string store_failure(const std::string& what, const std::string& file, bool existed,
                          const std::string& reason) {
    return "dialmeter-ini: could not store " + what + " in " + file + ": " + reason +
           (existed ? "; the file is as it was\n" : "; there was no file, and none was made\n");
}

// Asks the reader twice with two different default texts: a key that is there gives the same
// answer both times, whatever its value.
bool has_key(Library& kernel32, const std::string& ansi_file, const std::string& section,
             const std::string& key) {
    Declared<kernel32::GetPrivateProfileStringAFn> get_string(kernel32, "GetPrivateProfileStringA");
    char a[256] = {};
    char b[256] = {};
    get_string(section.c_str(), key.c_str(), "a", a, winapi::DWORD{255}, ansi_file.c_str());
    get_string(section.c_str(), key.c_str(), "b", b, winapi::DWORD{255}, ansi_file.c_str());
    return std::strcmp(a, b) == 0;
}

// The meter's ReadIni over a file read once: every key answered from its text by the reader's
// rules, as the meter would read the same bytes.
class FileValues {
  public:
    FileValues(const ToolPlatform& platform, std::string_view content)
        : code_page_(platform.code_page),
          text_(platform.reader_reads_utf16 && profile::detail::is_utf16(content)
                    ? platform.code_page.to_ansi(utf8::of_utf16(content))
                    : std::string(content)),
          index_(text_) {}
    tariff::ReadValue reader() const {
        return [this](std::string_view section, std::string_view key) {
            return read_ini(index_, code_page_, section, key);
        };
    }

  private:
    const CodePage& code_page_;
    std::string text_;
    profile::detail::ProfileIndex index_;
};

int get_command(const ToolPlatform& platform, const std::vector<std::string>& args,
                const std::string& ansi_file, std::ostream& out, std::ostream& err) {
    const std::string& file = args[1];
    const std::string& section = args[2];
    const std::string& key = args[3];
    const std::string value =
        read_ini(platform.kernel32, platform.code_page, ansi_file, section, key);
    out << value << '\n';
    if (!out) {
        return 1;
    }
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    if (value == kNoKey &&
        !has_key(platform.kernel32, ansi_file, platform.code_page.to_ansi(section),
                 platform.code_page.to_ansi(key))) {
        err << "dialmeter-ini: " << file << " has no " << key << " in [" << section << "]"
            << (profile::detail::is_utf16(read->content)
                    ? " (it is UTF-16 text, which the meter reads as no file at all)"
                    : "")
            << "\n";
        return 1;
    }
    return 0;
}

int set_command(const ToolPlatform& platform, const std::vector<std::string>& args,
                const std::string& ansi_file, std::ostream& err) {
    const std::string& file = args[1];
    const std::string& section = args[2];
    const std::string& key = args[3];
    const std::string& value = args[4];
    if (value.empty()) {
        err << "dialmeter-ini: nothing stored: the value is empty, and the meter never "
               "stores an empty value\n";
        return 1;
    }
    for (const std::string* text : {&section, &key, &value}) {
        if (const auto c = first_unwritable(*text, platform.code_page)) {
            err << "dialmeter-ini: nothing stored: \"" << *c << "\" (" << code_point_of(*c)
                << ") cannot be written in " << platform.code_page_name
                << ", the file's code page\n";
            return 1;
        }
    }
    const bool existed = platform.read_file(ansi_file).status != FileRead::Status::missing;
    const WriteIniResult result =
        write_ini_result(platform.kernel32, platform.code_page, ansi_file, section, key, value);
    if (!result.written) {
        err << store_failure(section + "/" + key, file, existed, platform.last_error());
        return 1;
    }
    return 0;
}

int check_command(const ToolPlatform& platform, const std::string& file,
                  const std::string& ansi_file, std::ostream& out, std::ostream& err) {
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    const FileValues values(platform, read->content);
    const auto findings =
        tariff::check(read->content, platform.code_page, values.reader(), platform.code_page_name);
    out << tariff::findings_text(file, findings);
    return tariff::error_count(findings) > 0 ? 1 : 0;
}

int tariff_show(const ToolPlatform& platform, const std::string& file, const std::string& ansi_file,
                bool raw, std::ostream& out, std::ostream& err) {
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    const tariff::Grid grid = tariff::read_grid(FileValues(platform, read->content).reader());
    out << (raw ? "The stored texts of [Stoimost], in hundredths of the figure's unit per hour:\n"
                : "Hourly rates as the meter charges them, in the figure's unit:\n")
        << tariff::grid_text(grid, platform.weekday_names, platform.numbers, raw);
    return 0;
}

int tariff_set(const ToolPlatform& platform, const std::vector<std::string>& args,
               const std::string& ansi_file, std::ostream& out, std::ostream& err) {
    const std::string& file = args[1];
    const tariff::Choice days = tariff::parse_days(args[3]);
    const tariff::Choice hours = tariff::parse_hours(args[4]);
    const std::string& rate = args[5];
    std::string problem = !days.error.empty()    ? days.error
                          : !hours.error.empty() ? hours.error
                                                 : tariff::rate_problem(rate);
    if (!problem.empty()) {
        err << "dialmeter-ini: nothing stored: " << problem << "\n";
        return 2;
    }
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    const std::vector<std::string> keys = tariff::block_keys(days.picked, hours.picked);
    const std::optional<std::string> next = tariff::with_rates(read->content, keys, rate);
    if (!next) {
        err << "dialmeter-ini: nothing stored: " << file
            << " is UTF-16 text, which this command does not edit (save it as "
            << platform.code_page_name << " text)\n";
        return 1;
    }
    if (!platform.replace_file(ansi_file, *next)) {
        err << store_failure(std::to_string(keys.size()) + " rates", file, true,
                             platform.last_error());
        return 1;
    }
    std::string day_codes;
    for (int day : days.picked) {
        day_codes += (day_codes.empty() ? "" : " ") +
                     std::string(tariff::kDayCodes[static_cast<std::size_t>(day)]);
    }
    std::string hour_list;
    for (int hour : hours.picked) {
        hour_list += (hour_list.empty() ? "" : " ") + std::to_string(hour);
    }
    out << keys.size() << (keys.size() == 1 ? " rate" : " rates") << " set to " << rate << " in "
        << file << ": " << day_codes << " at " << hour_list << "\n";
    return 0;
}

}  // namespace

int ini_tool(const std::vector<std::string>& utf8_args, const ToolPlatform& platform,
             std::ostream& out, std::ostream& err) {
    if (utf8_args.empty()) {
        return usage_error(err, "no command given");
    }
    const std::string& command = utf8_args[0];
    if (command == "--help" || command == "-h") {
        out << kHelp;
        return out ? 0 : 1;
    }
    if (command == "--version") {
        out << "dialmeter-ini " << DIALMETER_VERSION << "\n";
        return out ? 0 : 1;
    }
    if (command.size() > 1 && command[0] == '-') {
        return usage_error(err, "unknown option '" + command + "'");
    }
    std::vector<std::string> args = utf8_args;
    bool raw = false;
    if (command == "tariff" && args.size() >= 2 && args[1] == "--raw") {
        raw = true;
        args.erase(args.begin() + 1);
    }
    const std::size_t n = args.size();
    const bool tariff_setting = command == "tariff" && n == 6 && args[2] == "set" && !raw;
    const bool known = (command == "get" && n == 4) || (command == "set" && n == 5) ||
                       (command == "check" && n == 2) || (command == "tariff" && n == 2) ||
                       tariff_setting;
    if (!known) {
        for (std::size_t i = 1; i < n; ++i) {
            if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) {
                return usage_error(err, "unknown option '" + args[i] + "'");
            }
        }
        if (command != "get" && command != "set" && command != "check" && command != "tariff") {
            return usage_error(err, "unknown command " + command);
        }
        return usage_error(err, "wrong arguments for " + command);
    }
    const std::string& file = args[1];
    const std::optional<std::string> ansi_file = platform.ansi_file_name(file);
    if (!ansi_file) {
        err << "dialmeter-ini: the file name " << file
            << " cannot be written in the system's code page\n";
        return command == "set" ? 1 : 2;
    }
    try {
        if (command == "get") {
            return get_command(platform, args, *ansi_file, out, err);
        }
        if (command == "set") {
            return set_command(platform, args, *ansi_file, err);
        }
        if (command == "check") {
            return check_command(platform, file, *ansi_file, out, err);
        }
        if (tariff_setting) {
            return tariff_set(platform, args, *ansi_file, out, err);
        }
        return tariff_show(platform, file, *ansi_file, raw, out, err);
    } catch (const std::bad_alloc&) {
        err << "dialmeter-ini: " << shown(file) << ": out of memory\n";
        return 2;
    } catch (const std::exception& error) {
        err << "dialmeter-ini: " << shown(file) << ": " << shown(error.what()) << '\n';
        return 2;
    }
}

ToolPlatform portable_platform(Library& kernel32, const CodePage& code_page) {
    return ToolPlatform{
        kernel32,
        code_page,
        "Windows-1251",
        [](const std::string& file) { return std::optional<std::string>(file); },
        [](const std::string& ansi_file) {
            FileRead read;
            std::error_code error;
            if (std::filesystem::is_directory(ansi_file, error)) {
                read.status = FileRead::Status::folder;
                return read;
            }
            errno = 0;
            switch (profile::detail::read_file(ansi_file.c_str(), read.content)) {
                case profile::detail::ReadStatus::ok:
                    read.status = FileRead::Status::ok;
                    break;
                case profile::detail::ReadStatus::missing:
                    read.status = FileRead::Status::missing;
                    break;
                case profile::detail::ReadStatus::failed:
                    read.status = FileRead::Status::failed;
                    read.reason = errno != 0 ? std::strerror(errno) : "not a regular file";
                    break;
            }
            return read;
        },
        [](const std::string& ansi_file, std::string_view content) {
            return profile::replace_file(ansi_file, content);
        },
        [] { return std::string(std::strerror(errno)); },
        {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
        NumberSettings::invariant(),
    };
}

int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err,
             const AnsiFileName& ansi_file_name) {
    ToolPlatform platform = portable_platform(kernel32, code_page);
    platform.ansi_file_name = ansi_file_name;
    return ini_tool(utf8_args, platform, out, err);
}

int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err) {
    return ini_tool(utf8_args, portable_platform(kernel32, code_page), out, err);
}

}  // namespace dialmeter
