#include "apps/dialmeter-ini/ini_tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "dialmeter_version.h"
#include "log/event_log.h"
#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "settings/profile_text.h"
#include "settings/stored_total.h"
#include "settings/unstored_charge.h"
#include "tariff/billing.h"
#include "tariff/check.h"
#include "tariff/edit.h"
#include "tariff/slots.h"
#include "text/escape.h"
#include "text/translation.h"
#include "text/utf8.h"

namespace dialmeter {

namespace {

constexpr const char* kGetHelp = tr_noop(
    "  get     prints a value as the meter reads it, or \"Нет ключа\" when it is missing\n"
    "            dialmeter-ini get Data.ini General Summa\n");
constexpr const char* kSetHelp = tr_noop(
    "  set     stores a value as the meter stores one (one atomic replace of the file)\n"
    "            dialmeter-ini set Data.ini General LogFile 1\n");
constexpr const char* kCheckHelp = tr_noop(
    "  check   reports, as FILE:LINE: error|warning: message, where the meter will read\n"
    "          the file otherwise than it seems to say\n"
    "            dialmeter-ini check Data.ini\n");
constexpr const char* kResetHelp = tr_noop(
    "  reset   sets the total to 0 (Summa=0) as a reset on the meter's figure does, and logs\n"
    "          it in LogFile.log beside FILE as the meter does (when LogFile is 1); only\n"
    "          while no meter runs for that folder. A billing period's charge stays, as\n"
    "          it does at the meter's reset\n"
    "            dialmeter-ini reset Data.ini\n");
constexpr const char* kTariffHelp = tr_noop(
    "  tariff  shows the 168 hourly rates as the meter charges them: hours as rows, days\n"
    "          as columns, in the figure's unit (3000 in the file shows as 30.00);\n"
    "          --raw shows the stored texts, in hundredths\n"
    "            dialmeter-ini tariff Data.ini\n"
    "  tariff FILE set  sets a block of rates in one atomic replace of the file, and says\n"
    "          each rate as the grid shows it and as the file keeps it\n"
    "            dialmeter-ini tariff Data.ini set Mon-Fri 19-22 24.00\n"
    "            dialmeter-ini tariff Data.ini set --raw Pn-Pt 19-22 2400\n"
    "  tariff FILE fee AMOUNT    the fee for each connection (ConnectFee)\n"
    "  tariff FILE limit AMOUNT  the limit the figure turns dark red at (Limit); 0: none\n"
    "          AMOUNT as the grid shows money, in the figure's unit: 500.00 is stored as\n"
    "          50000, the file's hundredths; with --raw, AMOUNT is those hundredths\n"
    "  tariff FILE unit SECONDS  the billing unit (BillingUnit): each started unit is\n"
    "          charged whole; 0 charges continuously\n"
    "  tariff FILE period DAY    the day of the month, 1 to 28, each billing period starts\n"
    "          on (LimitDay): the limit counts the period's charge; 0 counts it from the\n"
    "          last reset\n"
    "          Each says what it stored, as the grid shows it and as the file keeps it.\n"
    "            dialmeter-ini tariff Data.ini limit 500.00\n"
    "            dialmeter-ini tariff Data.ini period 15\n"
    "\n"
    "DAYS   day codes Pn Wt Sr Cht Pt Cb Ws (Monday to Sunday), or weekday names, short or\n"
    "       full, in English, in Russian or as your locale writes them (Mon, Monday, Пн,\n"
    "       Понедельник), ranges and lists of them:\n"
    "       Pn-Pt, Cb,Ws, Mon-Fri, all\n"
    "HOURS  0 to 23, ranges and lists; a range takes both ends and may wrap past\n"
    "       midnight: 22-6 is 22, 23 and 0 to 6; all\n"
    "RATE   as the grid shows it, the figure's unit per hour, with your decimal separator\n"
    "       or \".\": 24.00 charges 24.00 an hour and is stored as 2400, the file's\n"
    "       hundredths; with --raw, RATE is those hundredths as the file keeps them\n");

constexpr const char* kUsage = tr_noop(
    "usage: dialmeter-ini get FILE SECTION KEY\n"
    "       dialmeter-ini set FILE SECTION KEY VALUE\n"
    "       dialmeter-ini check FILE\n"
    "       dialmeter-ini reset FILE\n"
    "       dialmeter-ini tariff [--raw] FILE\n"
    "       dialmeter-ini tariff [--raw] FILE set DAYS HOURS RATE\n"
    "       dialmeter-ini tariff [--raw] FILE fee|limit AMOUNT\n"
    "       dialmeter-ini tariff FILE unit SECONDS | period DAY\n"
    "       dialmeter-ini [COMMAND] --help | --version\n"
    "\n"
    "Reads, checks and edits dialmeter's settings file (Data.ini) exactly as the meter\n"
    "reads and stores it. Options may stand anywhere; \"--\" ends them.\n"
    "\n");
constexpr const char* kHelpEnd = tr_noop(
    "\n"
    "Example: cheaper Saturday nights, then the grid as the meter will charge it:\n"
    "  dialmeter-ini tariff Data.ini set Cb 0-6 9.00 && dialmeter-ini tariff Data.ini\n"
    "\n"
    "Exit status: 0 done; 1 check found errors, get found no such key, or nothing was\n"
    "stored; 2 wrong usage, or FILE is missing, a folder, no regular file or\n"
    "unreadable, or the work could not be done (memory ran out).\n");

std::string help_text() {
    return std::string(tr(kUsage)) + tr(kGetHelp) + tr(kSetHelp) + tr(kCheckHelp) + tr(kResetHelp) +
           tr(kTariffHelp) + tr(kHelpEnd);
}

// Whether a command's FILE is left out: every form with a FILE has one argument more than the
// same form without, and what stands first then is a word of the form itself (a section the
// meter reads, a tariff command), never a file; a FILE with an argument missing after it stays
// the mistake it is.
bool file_left_out(const std::vector<std::string>& args) {
    const std::string& command = args[0];
    const std::size_t n = args.size();
    // Sections match as kernel32 matches them, whatever the case.
    auto meter_section = [&] {
        std::string section = args[1];
        for (char& c : section) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return section == "general" || section == "stoimost" || section == "holidays";
    };
    if (command == "get") {
        return n == 3 && meter_section();
    }
    if (command == "set") {
        return n == 4 && meter_section();
    }
    if (command == "check" || command == "reset") {
        return n == 1;
    }
    return n == 1 || (n == 5 && args[1] == "set") ||
           (n == 3 &&
            (args[1] == "fee" || args[1] == "limit" || args[1] == "unit" || args[1] == "period"));
}

// One command's usage line and its part of the help.
std::string command_help(const std::string& command) {
    const char* part = command == "get"     ? kGetHelp
                       : command == "set"   ? kSetHelp
                       : command == "check" ? kCheckHelp
                       : command == "reset" ? kResetHelp
                                            : kTariffHelp;
    const char* usage = command == "get"   ? tr("usage: dialmeter-ini get FILE SECTION KEY\n")
                        : command == "set" ? tr("usage: dialmeter-ini set FILE SECTION KEY VALUE\n")
                        : command == "check" ? tr("usage: dialmeter-ini check FILE\n")
                        : command == "reset"
                            ? tr("usage: dialmeter-ini reset FILE\n")
                            : tr("usage: dialmeter-ini tariff [--raw] FILE\n"
                                 "       dialmeter-ini tariff [--raw] FILE set DAYS HOURS RATE\n"
                                 "       dialmeter-ini tariff [--raw] FILE fee|limit AMOUNT\n"
                                 "       dialmeter-ini tariff FILE unit SECONDS | period DAY\n");
    return std::string(usage) + "\n" + tr(part) +
           tr("\nExample: see the lines under each command above; dialmeter-ini --help tells "
              "all.\n");
}

int usage_error(std::ostream& err, const std::string& problem) {
    err << trf("dialmeter-ini: %s\n", problem) << tr("Try 'dialmeter-ini --help'\n");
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
            err << trf("dialmeter-ini: %s: no such file\n", file);
            break;
        case FileRead::Status::folder:
            err << trf("dialmeter-ini: %s: is a folder, not a settings file\n", file);
            break;
        case FileRead::Status::failed:
            err << trf("dialmeter-ini: %s: cannot be read: %s\n", file, read.reason);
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
        std::snprintf(text, sizeof text, "0x%02X",
                      c.empty() ? 0u : static_cast<unsigned char>(c[0]));
        return trf("byte %s", text);
    } else {
        std::snprintf(text, sizeof text, "U+%04lX", cp);
    }
    return text;
}

// The step that failed and the system's reason, where the file steps named one.
std::string failure_reason(const ToolPlatform& platform) {
    const profile::detail::FileFailure& failure = profile::detail::last_failure();
    if (failure.step.empty()) {
        return platform.last_error();
    }
    return failure.step + ": " + failure.reason;
}

// Where a store failed, why, and what became of the file.
std::string store_failure(const std::string& what, const std::string& file, bool existed,
                          const std::string& reason) {
    return existed ? trf("dialmeter-ini: could not store %s in %s: %s; the file is as it was\n",
                         what, file, reason)
                   : trf("dialmeter-ini: could not store %s in %s: %s; there was no file, and "
                         "none was made\n",
                         what, file, reason);
}

// An edit of a UTF-16 file, which the writer does not make: said (the pattern names the file,
// then its code page), exit 1.
int refuse_utf16(const ToolPlatform& platform, const std::string& file, const char* pattern,
                 std::ostream& err) {
    err << trf(pattern, file, platform.code_page_name);
    return 1;
}

constexpr const char* kNotStoredInUtf16 = tr_noop(
    "dialmeter-ini: nothing stored: %s is UTF-16 text, which this command does not edit "
    "(save it as %s text)\n");
constexpr const char* kNotResetInUtf16 = tr_noop(
    "dialmeter-ini: nothing reset: %s is UTF-16 text, which this command does not edit "
    "(save it as %s text)\n");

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
// rules, as the meter would read the same bytes. Only the entries the meter reads are indexed.
class FileValues {
  public:
    FileValues(const ToolPlatform& platform, std::string_view content)
        : code_page_(platform.code_page),
          converted_(platform.reader_reads_utf16 && profile::detail::is_utf16(content)
                         ? platform.code_page.to_ansi(utf8::of_utf16(content))
                         : std::string()),
          index_(converted_.empty() ? content : converted_, tariff::meter_reads()) {}
    tariff::ReadValue reader() const {
        return [this](std::string_view section, std::string_view key) {
            return read_ini(index_, code_page_, section, key);
        };
    }

  private:
    const CodePage& code_page_;
    std::string converted_;  // a UTF-16 file's text in the code page, as kernel32 reads it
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
        err << (profile::detail::is_utf16(read->content)
                    ? trf("dialmeter-ini: %s has no %s in [%s] (it is UTF-16 text, which the "
                          "meter reads as no file at all)\n",
                          file, key, section)
                    : trf("dialmeter-ini: %s has no %s in [%s]\n", file, key, section));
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
        err << tr(
            "dialmeter-ini: nothing stored: the value is empty, and the meter never "
            "stores an empty value\n");
        return 1;
    }
    for (const std::string* text : {&section, &key, &value}) {
        if (const auto c = first_unwritable(*text, platform.code_page)) {
            err << trf(
                "dialmeter-ini: nothing stored: \"%s\" (%s) cannot be written in %s, the "
                "file's code page\n",
                *c, code_point_of(*c), platform.code_page_name);
            return 1;
        }
    }
    const bool existed = platform.read_file(ansi_file).status != FileRead::Status::missing;
    profile::detail::set_failure("", "");
    const WriteIniResult result =
        write_ini_result(platform.kernel32, platform.code_page, ansi_file, section, key, value);
    if (!result.written) {
        err << store_failure(section + "/" + key, file, existed, failure_reason(platform));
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
    // Each finding is written as it is found.
    const std::string shown_file = shown(file);
    const tariff::FindingCounts counts = tariff::check(
        read->content, platform.code_page, values.reader(), platform.code_page_name,
        platform.weekday_names,
        [&](const tariff::Finding& finding) { out << tariff::finding_text(shown_file, finding); });
    out << tariff::counts_text(counts);
    return counts.errors > 0 ? 1 : 0;
}

int tariff_show(const ToolPlatform& platform, const std::string& file, const std::string& ansi_file,
                bool raw, std::ostream& out, std::ostream& err) {
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    // The file read once: every key answered from its text.
    const FileValues values(platform, read->content);
    const tariff::ReadValue reader = values.reader();
    const tariff::Grid grid = tariff::read_grid(reader);
    out << (raw ? tr("The stored texts of [Stoimost], in hundredths of the figure's unit per "
                     "hour:\n")
                : tr("Hourly rates as the meter charges them, in the figure's unit:\n"))
        << tariff::grid_text(grid, platform.numbers, raw)
        << tariff::billing_text(tariff::read_billing(reader), {}, platform.numbers);
    // The holidays on one line, written as they are read.
    bool holidays = false;
    tariff::for_each_holiday(
        read->content, platform.code_page, reader, [&](const tariff::Holiday& holiday) {
            out << (holidays ? ", " : tr("Holidays: ")) << tariff::holiday_text(holiday);
            holidays = true;
        });
    out << (holidays ? "\n" : "");
    return 0;
}

// "19:00–19:59" for hour 19; a run of hours that wraps past midnight is one piece.
std::string hours_text(int first, int last) {
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return two(first) + ":00\u2013" + two(last) + ":59";
}

// Each picked day with each run of its picked hours: "Pn 19:00–22:59: 24.00 an hour
// (Pn19–Pn22=2400)", the rate as the grid shows it and as the file keeps it.
std::string said_block(const std::vector<int>& days, const std::vector<int>& hours,
                       const std::string& stored, const NumberSettings& numbers) {
    std::vector<std::pair<int, int>> runs;
    for (int hour : hours) {
        if (!runs.empty() && runs.back().second + 1 == hour) {
            runs.back().second = hour;
        } else {
            runs.emplace_back(hour, hour);
        }
    }
    // 22-23 and 0-1 are one run past midnight.
    if (runs.size() > 1 && runs.front().first == 0 && runs.back().second == tariff::kHours - 1) {
        runs.front().first = runs.back().first;
        runs.pop_back();
        std::rotate(runs.begin(), runs.begin() + 1, runs.end());
    }
    NumberSettings plain = numbers;
    plain.group_sizes.clear();
    const float rate = to_single(ParseNumber(stored)).value_or(0.0f);
    const std::string shown =
        figure_text(static_cast<float>(static_cast<double>(rate) / 100), plain);
    std::string out;
    for (int day : days) {
        for (const auto& [first, last] : runs) {
            const std::string first_key = tariff::key_of(day, first);
            const std::string keys =
                first == last ? first_key : first_key + "\u2013" + tariff::key_of(day, last);
            out +=
                trf("%s %s: %s an hour (%s=%s)\n", tariff::kDayCodes[static_cast<std::size_t>(day)],
                    hours_text(first, last), shown, keys, stored);
        }
    }
    return out;
}

int tariff_set(const ToolPlatform& platform, const std::vector<std::string>& args,
               const std::string& ansi_file, bool raw, std::ostream& out, std::ostream& err) {
    const std::string& file = args[1];
    const tariff::Choice days =
        tariff::parse_days(args[3], platform.weekday_names, platform.full_weekday_names);
    const tariff::Choice hours = tariff::parse_hours(args[4]);
    std::string problem = !days.error.empty() ? days.error : hours.error;
    std::optional<std::string> stored;
    if (problem.empty()) {
        stored = tariff::stored_rate(args[5], platform.numbers.decimal_separator, raw, problem);
    }
    if (!problem.empty()) {
        err << trf("dialmeter-ini: nothing stored: %s\n", problem)
            << tr("Try 'dialmeter-ini --help'\n");
        return 2;
    }
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    const std::vector<std::string> keys = tariff::block_keys(days.picked, hours.picked);
    // Read again under the store lock: the file as it is then is the one edited.
    bool utf16 = false;
    profile::detail::set_failure("", "");
    const bool replaced = platform.update_file(ansi_file, [&](std::string_view content) {
        std::optional<std::string> next = tariff::with_rates(content, keys, *stored);
        utf16 = !next;
        return next;
    });
    if (utf16) {
        return refuse_utf16(platform, file, kNotStoredInUtf16, err);
    }
    if (!replaced) {
        err << store_failure(trnf("%s rate", "%s rates", keys.size(), keys.size()), file, true,
                             failure_reason(platform));
        return 1;
    }
    out << said_block(days.picked, hours.picked, *stored, platform.numbers)
        << trnf("%s rate set in %s\n", "%s rates set in %s\n", keys.size(), keys.size(), file);
    return 0;
}

// A whole number of seconds or days, digits only, at most `most`.
std::optional<int> whole_number(std::string_view text, int most) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const int n = std::stoi(std::string(text));
    return n <= most ? std::optional<int>(n) : std::nullopt;
}

// The key of [General] a tariff FILE fee|limit|unit|period command stores, the text stored,
// and what it means, as the grid says it; or why nothing can be stored.
struct GeneralValue {
    std::string key;
    std::string stored;
    std::string said;
    std::string problem;
};

GeneralValue general_value(const std::string& what, const std::string& value, bool raw,
                           const NumberSettings& numbers) {
    GeneralValue v;
    NumberSettings plain = numbers;
    plain.group_sizes.clear();
    if (what == "fee" || what == "limit") {
        v.key = what == "fee" ? "ConnectFee" : "Limit";
        const std::optional<std::string> stored =
            tariff::stored_amount(value, numbers.decimal_separator, raw, what, v.problem);
        if (!stored) {
            return v;
        }
        v.stored = *stored;
        const double amount = ParseNumber(v.stored);
        // Money is kept in whole hundredths: a third decimal is the sign of a slip.
        if (!raw && v.stored.find('.') != std::string::npos) {
            v.problem = what == "fee" ? trf("the fee \"%s\" has more than two decimals: %s keeps "
                                            "whole hundredths (--raw stores hundredths as given)",
                                            value, v.key)
                                      : trf("the limit \"%s\" has more than two decimals: %s "
                                            "keeps whole hundredths (--raw stores hundredths as "
                                            "given)",
                                            value, v.key);
            return v;
        }
        const std::string shown = figure_text(amount / 100, plain);
        v.said = what == "fee" ? trf("Fee per connection: %s", shown)
                 : amount > 0  ? trf("Limit: %s", shown)
                               : tr("No limit");
    } else if (what == "unit") {
        v.key = "BillingUnit";
        const std::optional<int> seconds = whole_number(value, 86400);
        if (!seconds) {
            v.problem =
                trf("the unit \"%s\" is not a whole number of seconds from 0 to 86400 (a "
                    "day)",
                    value);
            return v;
        }
        v.stored = std::to_string(*seconds);
        v.said = *seconds > 0 ? trf("Billing unit: %s s, each started unit charged whole at the "
                                    "rate of the hour it starts in",
                                    v.stored)
                              : tr("Charged continuously, tick by tick");
    } else {
        v.key = "LimitDay";
        const std::optional<int> day = whole_number(value, tariff::kLastLimitDay);
        if (!day) {
            v.problem =
                trf("the day \"%s\" is not a day of the month from 1 to 28 (every month "
                    "has it), or 0",
                    value);
            return v;
        }
        v.stored = std::to_string(*day);
        v.said = *day > 0 ? trf("Billing period from day %s of each month: the limit counts the "
                                "period's charge",
                                v.stored)
                          : tr("The limit counts from the last reset");
    }
    return v;
}

int tariff_general(const ToolPlatform& platform, const std::vector<std::string>& args,
                   const std::string& ansi_file, bool raw, std::ostream& out, std::ostream& err) {
    const std::string& file = args[1];
    const std::string& what = args[2];
    if (raw && what != "fee" && what != "limit") {
        return usage_error(err, tr("--raw is for rates, fees and limits"));
    }
    const GeneralValue value = general_value(what, args[3], raw, platform.numbers);
    if (!value.problem.empty()) {
        err << trf("dialmeter-ini: nothing stored: %s\n", value.problem)
            << tr("Try 'dialmeter-ini tariff --help'\n");
        return 2;
    }
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    bool utf16 = false;
    bool has_limit = false;
    profile::detail::set_failure("", "");
    const bool replaced = platform.update_file(ansi_file, [&](std::string_view content) {
        std::optional<std::string> next = profile::detail::edit(
            content, profile::detail::Change::set, "General", value.key, value.stored);
        utf16 = !next;
        if (next) {
            const FileValues values(platform, *next);
            has_limit = tariff::read_billing(values.reader()).limit.has_value();
        }
        return next;
    });
    if (utf16) {
        return refuse_utf16(platform, file, kNotStoredInUtf16, err);
    }
    if (!replaced) {
        err << store_failure("[General] " + value.key, file, true, failure_reason(platform));
        return 1;
    }
    out << value.said << " (" << value.key << "=" << value.stored << ")\n";
    if (what == "period" && value.stored != "0" && !has_limit) {
        out << trf("No Limit yet to count against it: dialmeter-ini tariff %s limit AMOUNT\n",
                   file);
    }
    out << trf("%s set in %s\n", value.key, file);
    return 0;
}

// The meter's reset from the command line, while no meter runs for the folder: the charges that
// earlier runs kept are added first, as a meter's start adds them, so that the total reset is
// the one the meter would have shown; then Summa=0 under the store lock; then the log line the
// meter writes at a reset. The billing period's keys stay, as the meter's reset leaves them.
int reset_command(const ToolPlatform& platform, const std::string& file,
                  const std::string& ansi_file, std::ostream& out, std::ostream& err) {
    const std::optional<FileRead> read = readable(platform, file, ansi_file, err);
    if (!read) {
        return 2;
    }
    const MeterLock lock = platform.lock_meter
                               ? platform.lock_meter(file)
                               : MeterLock{nullptr, tr("no meter lock on this system"), {}};
    if (!lock.held) {
        err << trf("dialmeter-ini: nothing reset: %s (its figure is reset with a double-click)\n",
                   shown(lock.refusal));
        return 1;
    }
    profile::detail::set_failure("", "");
    if (!profile::add_unstored_charges(lock.meter_file.empty() ? ansi_file : lock.meter_file)
             .stored) {
        err << store_failure(tr("the charges earlier runs kept"), file, true,
                             failure_reason(platform));
        return 1;
    }
    double total = 0;
    bool log_enabled = false;
    tariff::Billing billing;
    std::string period_summa;
    std::string period_start;
    bool utf16 = false;
    profile::detail::set_failure("", "");
    const bool replaced = platform.update_file(ansi_file, [&](std::string_view content) {
        const FileValues values(platform, content);
        const tariff::ReadValue read_ini = values.reader();
        total = ParseNumber(loaded_total_text(read_ini("General", "Summa")));
        log_enabled = read_ini("General", "LogFile") == "1";
        billing = tariff::read_billing(read_ini);
        period_summa = read_ini("General", "PeriodSumma");
        period_start = read_ini("General", "PeriodStart");
        std::optional<std::string> next = profile::detail::edit(
            content, profile::detail::Change::set, "General", "Summa", summa_text(0.0));
        utf16 = !next;
        return next;
    });
    if (utf16) {
        return refuse_utf16(platform, file, kNotResetInUtf16, err);
    }
    if (!replaced) {
        err << store_failure(tr("the total of 0"), file, true, failure_reason(platform));
        return 1;
    }
    NumberSettings plain = platform.numbers;
    plain.group_sizes.clear();
    out << trf("Total %s reset to %s (Summa=%s)\n", figure_text(total, plain),
               figure_text(0.0, plain), summa_text(0.0));
    if (billing.limit_day != 0 && period_summa != kNoKey) {
        const std::string charge = figure_text(stored_total(period_summa), plain);
        out << (period_start != kNoKey
                    ? trf("The billing period's charge stays %s since %s (PeriodSumma=%s), as at "
                          "a reset on the meter\n",
                          charge, period_start, period_summa)
                    : trf("The billing period's charge stays %s (PeriodSumma=%s), as at a reset "
                          "on the meter\n",
                          charge, period_summa));
    }
    if (!log_enabled) {
        out << tr("Not logged: LogFile is not 1\n");
        return 0;
    }
    // Beside the settings file, as the meter's LogFile.log is beside its Data.ini.
    const std::size_t slash = file.find_last_of(platform.path_separator == '/' ? "/" : "/\\");
    const std::string log_file =
        (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "LogFile.log";
    if (!platform.log_stamp) {
        err << tr(
            "dialmeter-ini: the total is reset, but not logged: this system gives no "
            "clock to date the line\n");
        return 1;
    }
    const auto [date, time] = platform.log_stamp();
    const std::string line =
        log_line(date, time, reset_message(seven_digits(total, platform.numbers)));
    profile::detail::set_failure("", "");
    if (!profile::detail::append_file(log_file, log_bytes(line))) {
        err << trf(
            "dialmeter-ini: the total is reset, but its line could not be logged in %s: "
            "%s\n",
            log_file, failure_reason(platform));
        return 1;
    }
    out << trf("Logged in %s: %s\n", log_file, line);
    return 0;
}

}  // namespace

int ini_tool(const std::vector<std::string>& utf8_args, const ToolPlatform& platform,
             std::ostream& out, std::ostream& err) {
    // Options anywhere; "--" ends them, so that a file may be named "-x".
    std::vector<std::string> args;
    bool raw = false;
    bool help = false;
    bool version = false;
    bool options_end = false;
    for (const std::string& arg : utf8_args) {
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && (arg == "--help" || arg == "-h")) {
            help = true;
        } else if (!options_end && arg == "--version") {
            version = true;
        } else if (!options_end && arg == "--raw") {
            raw = true;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            return usage_error(err, trf("unknown option '%s'", arg));
        } else {
            args.push_back(arg);
        }
    }
    const bool known_command =
        !args.empty() && (args[0] == "get" || args[0] == "set" || args[0] == "check" ||
                          args[0] == "reset" || args[0] == "tariff");
    if (help) {
        out << (known_command ? command_help(args[0]) : help_text());
        if (!platform.meter_data_ini.empty()) {
            out << trf("\nFILE left out is the meter's own: %s\n", platform.meter_data_ini);
        }
        return out ? 0 : 1;
    }
    if (version) {
        out << "dialmeter-ini " << DIALMETER_VERSION << "\n";
        return out ? 0 : 1;
    }
    if (args.empty()) {
        return usage_error(err, tr("no command given"));
    }
    // A copy: a FILE left out is put in after it.
    const std::string command = args[0];
    if (!known_command) {
        return usage_error(err, trf("unknown command %s", command));
    }
    if (!platform.meter_data_ini.empty() && file_left_out(args)) {
        args.insert(args.begin() + 1, platform.meter_data_ini);
    }
    const std::size_t n = args.size();
    const bool tariff_setting = command == "tariff" && n == 6 && args[2] == "set";
    const bool tariff_general_key =
        command == "tariff" && n == 4 &&
        (args[2] == "fee" || args[2] == "limit" || args[2] == "unit" || args[2] == "period");
    const bool known = (command == "get" && n == 4) || (command == "set" && n == 5) ||
                       (command == "check" && n == 2) || (command == "reset" && n == 2) ||
                       (command == "tariff" && n == 2) || tariff_setting || tariff_general_key;
    if (raw && command != "tariff") {
        return usage_error(err, tr("--raw is for the tariff command"));
    }
    if (!known) {
        return usage_error(err, trf("wrong arguments for %s", command));
    }
    const std::string& file = args[1];
    const std::optional<std::string> ansi_file = platform.ansi_file_name(file);
    if (!ansi_file) {
        err << trf("dialmeter-ini: %s: %s\n", shown(file),
                   name_outside_code_page(platform.code_page_name));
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
        if (command == "reset") {
            return reset_command(platform, file, *ansi_file, out, err);
        }
        if (tariff_setting) {
            return tariff_set(platform, args, *ansi_file, raw, out, err);
        }
        if (tariff_general_key) {
            return tariff_general(platform, args, *ansi_file, raw, out, err);
        }
        return tariff_show(platform, file, *ansi_file, raw, out, err);
    } catch (const std::bad_alloc&) {
        err << trf("dialmeter-ini: %s: out of memory\n", shown(file));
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
                    read.reason = errno != 0 ? std::strerror(errno) : tr("not a regular file");
                    break;
            }
            return read;
        },
        [](const std::string& ansi_file, const profile::Edit& edit) {
            return profile::update_file(ansi_file, edit);
        },
        [] { return std::string(std::strerror(errno)); },
        {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
        {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
        NumberSettings::invariant(),
        false,
        {},
        {},
        '/',
        {},
    };
}

int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err,
             const AnsiFileName& ansi_file_name) {
    ToolPlatform platform = portable_platform(kernel32, code_page);
    platform.ansi_file_name = ansi_file_name;
    return ini_tool(utf8_args, platform, out, err);
}

ToolPlatform system_platform(Library& kernel32, System& system) {
    ToolPlatform platform = portable_platform(kernel32, system.ansi_code_page());
    platform.last_error = [&system] { return system.last_error(); };
    platform.numbers = system.number_settings();
    platform.log_stamp = [&system] {
        const LocalDate date = system.today();
        const LocalTime time = system.time_of_day();
        return std::pair{system.short_date_text(date), system.long_time_text(time)};
    };
    platform.path_separator = system.path_separator();
    return platform;
}

int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err) {
    return ini_tool(utf8_args, portable_platform(kernel32, code_page), out, err);
}

}  // namespace dialmeter
