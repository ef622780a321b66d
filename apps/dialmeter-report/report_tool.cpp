/*
 * Turns a command line into a report on the meter's log: text tables, CSV or JSON on the output
 * stream, an HTML page in a file, and on request a replay through the meter core. File names, date
 * forms and the tariff are settled before the main reading of the log. Each event then goes to the
 * summarizer and to a history builder, whose callbacks feed runs, sessions, resets and clock steps
 * to the same summarizer. The renderings are made before that reading, because they tell it what
 * to keep and may take sessions as they pass, and are finished after it with the summary and the
 * replay's result.
 */
#include "apps/dialmeter-report/report_tool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <utility>

#include "apps/dialmeter-report/replay.h"
#include "dialmeter_version.h"
#include "history/date_detect.h"
#include "history/history.h"
#include "report/report.h"
#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "settings/stored_total.h"
#include "text/codepage.h"
#include "text/escape.h"
#include "text/translation.h"

namespace dialmeter {

namespace {

namespace fs = std::filesystem;

// The meter writes its log in Windows-1251 whatever the system's code page, which is for
// Data.ini alone.
const Cp1251 kLogCodePage;

// Marked here for translation and looked up with tr() where it is printed, because a constexpr
// constant cannot hold a text chosen at run time.
constexpr const char* kNoLogYet =
    tr_noop("no log yet: the meter writes LogFile.log beside its Data.ini when LogFile=1");

// parse_arguments matches the option names by itself, so an option added or renamed there needs
// its line here changed by hand. With --help, run_report adds the paths of the meter's files below
// this text.
constexpr const char* kUsage = tr_noop(
    "usage: dialmeter-report [options] [LOG]\n"
    "Reads the meter's LogFile.log (LOG, by default the meter's own, in the folder named\n"
    "below) and reports its sessions, days and months, priced at the tariff of the Data.ini\n"
    "beside the log.\n"
    "\n"
    "  --months, --days, --sessions, --resets, --periods\n"
    "                       the tables to print (default: the months, the last 14 days and,\n"
    "                       with a LimitDay in the tariff, the billing periods)\n"
    "  --total              with --csv: the total cost beside the meter's own figure\n"
    "  --from DATE, --to DATE\n"
    "                       only sessions that began in these days (YYYY-MM-DD)\n"
    "  --csv                the table asked for as RFC 4180 CSV (one table; --sessions if none)\n"
    "  --json               the tables asked for (all, if none) as one JSON object\n"
    "  --html FILE          a page with the tables and charts, written to FILE\n"
    "  --tariff FILE        price at this Data.ini's rates instead (what would it have cost?)\n"
    "  --replay             run the meter's own core over the log and set its figure beside\n"
    "                       each logged one and Data.ini's Summa; exit 1 when one differs\n"
    "  --start-total X      the total before the log's first run, for --replay (default 0)\n"
    "  --date-form FORM, --time-form FORM\n"
    "                       the log's date and time forms when other than yours: Windows\n"
    "                       pictures (dd.MM.yyyy, H:mm:ss) or strftime's (%d.%m.%Y, %H:%M:%S)\n"
    "  --today DATE         the day the running month is projected from (default: today, or\n"
    "                       the log's last day when the log runs past today)\n"
    "  --help, --version\n"
    "\n"
    "Examples:\n"
    "  dialmeter-report                                 this month and the last 14 days\n"
    "  dialmeter-report --sessions --from 2007-07-01 --to 2007-07-31 LogFile.log\n"
    "  dialmeter-report --months --tariff night.ini     last months at a new tariff\n"
    "  dialmeter-report --days --csv > days.csv\n"
    "  dialmeter-report --html report.html --replay\n");

// A mistake on the command line. run_report catches it before report_tool's general handler can,
// so that the message is followed by the hint at --help.
class Usage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Goes through u8string so that the path takes the bytes as UTF-8. A path made from a plain
// std::string reads them in the platform's narrow encoding, which on Windows is a code page, and
// would garble other letters.
fs::path fs_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The inverse of fs_path: the bytes are copied because u8string() returns a string of char8_t,
// which does not convert to std::string.
std::string utf8_of(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Why a file cannot be read, or nothing when it is a regular file. A FIFO would block the
// reading and a device never end: neither is opened.
std::optional<std::string> not_readable(const std::string& name) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs_path(name), ec);
    // Tested before the error code, which may be set for a missing file too. The system's own
    // message would otherwise replace this text, and run_report compares with it to explain that
    // there is no log yet.
    if (status.type() == fs::file_type::not_found) {
        return std::string(tr("no such file"));
    }
    if (ec) {
        return ec.message();
    }
    if (status.type() == fs::file_type::directory) {
        return std::string(tr("is a folder"));
    }
    if (status.type() != fs::file_type::regular) {
        return std::string(tr("not a regular file"));
    }
    return std::nullopt;
}

// A regular file opened for reading, and its size; nullptr with why it is not.
std::unique_ptr<std::istream> open_regular(const ReportPlatform& platform, const std::string& name,
                                           std::uint64_t& size, std::string& why) {
    // A platform's own opener replaces everything below, the check for a regular file included, so
    // it has to fill in the size, or the reason when it returns nullptr.
    if (platform.open_regular) {
        return platform.open_regular(name, size, why);
    }
    if (auto problem = not_readable(name)) {
        why = *problem;
        return nullptr;
    }
    std::error_code ec;
    // The error from taking the size is judged together with the opening, so no stream is returned
    // with an invalid size. run_report later uses the size as the bound of its readings.
    size = fs::file_size(fs_path(name), ec);
    auto file = std::make_unique<std::ifstream>(fs_path(name), std::ios::binary);
    if (ec || !*file) {
        why = tr("cannot open it");
        return nullptr;
    }
    return file;
}

// An empty file gives an empty string; nullopt means that the file could not be read, and then why
// holds the reason.
std::optional<std::string> read_whole(const ReportPlatform& platform, const std::string& name,
                                      std::string& why) {
    std::uint64_t size = 0;
    std::unique_ptr<std::istream> file = open_regular(platform, name, size, why);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(*file)), std::istreambuf_iterator<char>());
    if (file->bad()) {
        why = tr("cannot read it");
        return std::nullopt;
    }
    return bytes;
}

// Strict on purpose of shape: "2007-7-1" fails on its length of 8, and a sign or space in a
// digit's place fails in the loop. Whether such a day exists is left to valid_date.
std::optional<LocalDate> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int v[3] = {0, 0, 0};
    // Where year, month and day start, and below how many digits each has. For "2007-07-31" the
    // loop builds 2, 20, 200, 2007, then 7 and 31; four digits at most cannot overflow an int.
    const std::size_t at[3] = {0, 5, 8};
    const std::size_t len[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (std::size_t i = at[f]; i < at[f] + len[f]; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            v[f] = v[f] * 10 + (text[i] - '0');
        }
    }
    LocalDate date{v[0], v[1], v[2]};
    if (!valid_date(date)) {
        return std::nullopt;
    }
    return date;
}

// A bar on standard error while long work goes on, when it is a terminal.
class Progress {
  public:
    Progress(std::ostream& err, bool on) : err_(err), on_(on) {}
    // Clears the bar when an early return or an exception leaves the scope. Code that prints a
    // message after a bar calls done() itself first, so that the message starts on an empty line.
    ~Progress() { done(); }
    // Gives an empty function when the bar is off, so whoever receives it must test it before a
    // call. Otherwise the function keeps its own copy of the label but points to this object,
    // which must outlive it and stay in place.
    std::function<void(double)> step(std::string what) {
        if (!on_) {
            return {};
        }
        return [this, what](double share) {
            // Both casts cut off the fraction: a share of 0.5 paints 15 of the 30 places and
            // "50%", and 0.999 still shows 99%. The share must lie between 0 and 1, or the counts
            // of places no longer add up to 30.
            int filled = static_cast<int>(share * 30);
            std::string bar = what + " [" + std::string(filled, '#') +
                              std::string(30 - filled, ' ') + "] " +
                              std::to_string(static_cast<int>(share * 100)) + "%";
            err_ << '\r' << bar << std::flush;
            // Cleared by as many spaces as it took columns: a character each, not a byte.
            const auto columns = static_cast<std::size_t>(
                std::count_if(bar.begin(), bar.end(), [](char c) { return (c & 0xC0) != 0x80; }));
            // The widest bar is remembered rather than the last, so that done() covers every
            // column written since the line was last cleared.
            shown_ = std::max(shown_, columns);
        };
    }
    void done() {
        // With no bar painted nothing is written, so a second call, or one with the bar off,
        // leaves standard error untouched.
        if (shown_ != 0) {
            err_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
            shown_ = 0;
        }
    }

  private:
    std::ostream& err_;
    bool on_;
    std::size_t shown_ = 0;  // the widest bar on the line, in columns
};

// The optional fields keep "not given" apart from a given value: a start total of 0 typed by the
// user is not the same as none. csv_tables counts the table options, and csv_table holds the last
// of them.
struct Arguments {
    report::Tables tables;
    bool any_table = false;
    bool csv = false;
    bool json = false;
    bool replay = false;
    std::optional<double> start_total;
    std::optional<std::string> html;
    std::optional<std::string> tariff;
    std::optional<std::string> date_form;
    std::optional<std::string> time_form;
    history::Span span;
    std::optional<LocalDate> today;
    std::optional<std::string> log;
    report::CsvTable csv_table = report::CsvTable::sessions;
    int csv_tables = 0;
    bool help = false;
    bool version = false;
};

// One pass from left to right, then the checks between options, which need the whole line. A
// repeated option with a value takes the last one, while a second log is an error. --help does not
// end the pass, so a mistake after it is still reported.
Arguments parse_arguments(const std::vector<std::string>& args) {
    Arguments a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on to the value, so the loop does not read it again as an option. The next
        // argument is taken as it is, even one that begins with a dash.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw Usage(trf("%s needs a value", arg));
            }
            return args[++i];
        };
        // arg is a reference to the option's own element, so the message still names the option
        // after value() has moved i.
        auto date = [&]() {
            const std::string& text = value();
            auto d = parse_date(text);
            if (!d) {
                throw Usage(trf("%s: not a date as YYYY-MM-DD: %s", arg, text));
            }
            return *d;
        };
        // Each use is counted, even of the same option twice; the count matters only with --csv,
        // which can print one table.
        auto table = [&](bool& flag, report::CsvTable t) {
            flag = true;
            a.any_table = true;
            a.csv_table = t;
            ++a.csv_tables;
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--version") {
            a.version = true;
        } else if (arg == "--sessions") {
            table(a.tables.sessions, report::CsvTable::sessions);
        } else if (arg == "--days") {
            table(a.tables.days, report::CsvTable::days);
        } else if (arg == "--months") {
            table(a.tables.months, report::CsvTable::months);
        } else if (arg == "--resets") {
            table(a.tables.resets, report::CsvTable::resets);
        } else if (arg == "--periods") {
            table(a.tables.periods, report::CsvTable::periods);
        } else if (arg == "--total") {
            // The total has no flag of its own among the tables, only a CSV form, so what table()
            // sets here is thrown away.
            bool ignored = false;
            table(ignored, report::CsvTable::total);
        } else if (arg == "--csv") {
            a.csv = true;
        } else if (arg == "--json") {
            a.json = true;
        } else if (arg == "--replay") {
            a.replay = true;
        } else if (arg == "--start-total") {
            const std::string& text = value();
            double total = ParseNumber(text);
            // Infinity and NaN are refused, and so is a text without a single digit, whatever
            // number ParseNumber makes of it: "abc" is an error and not a total.
            if (!std::isfinite(total) || text.find_first_of("0123456789") == std::string::npos) {
                throw Usage(trf("--start-total: not a number: %s", text));
            }
            a.start_total = total;
        } else if (arg == "--html") {
            a.html = value();
        } else if (arg == "--tariff") {
            a.tariff = value();
        } else if (arg == "--date-form") {
            a.date_form = value();
        } else if (arg == "--time-form") {
            a.time_form = value();
        } else if (arg == "--from") {
            a.span.from = date();
        } else if (arg == "--to") {
            a.span.to = date();
        } else if (arg == "--today") {
            a.today = date();
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A single dash is too short for the test above and falls through to be the log's
            // name, as does an empty argument.
            throw Usage(trf("unknown option '%s'", arg));
        } else if (a.log) {
            throw Usage(trf("one log at a time: %s and %s", *a.log, arg));
        } else {
            a.log = arg;
        }
    }
    if (a.csv && a.json) {
        throw Usage(tr("--csv and --json: one form at a time"));
    }
    if (a.csv && a.replay && a.csv_tables == 0) {
        // The replay's table is the one CSV shows with --replay.
        a.any_table = true;
        a.csv_table = report::CsvTable::replay;
        ++a.csv_tables;
    } else if (a.csv && a.replay) {
        // A table option beside --csv --replay makes the count at least 2, which the next check
        // refuses: --csv --days --replay gives 1 + 1. Without --csv the replay can go with tables.
        ++a.csv_tables;
    }
    if (a.csv && a.csv_tables > 1) {
        throw Usage(
            tr("--csv prints one table: give one of --sessions, --days, --months, --resets, "
               "--periods, --total, --replay"));
    }
    // Compared as day numbers and only when both ends are given. Equal days pass and make a span
    // of one day.
    if (a.span.from && a.span.to && days_from_civil(*a.span.to) < days_from_civil(*a.span.from)) {
        throw Usage(
            trf("--to %s is before --from %s", date_text(*a.span.to), date_text(*a.span.from)));
    }
    return a;
}

// Standard error's line for a text from a file or the command line: no control byte reaches
// the terminal.
std::string said(std::string_view text) {
    return shown(text);
}

// Declared ahead so that report_tool can stand before the long body, which follows in the same
// unnamed namespace.
int run_report(const std::vector<std::string>& utf8_args, const ReportPlatform& platform,
               std::ostream& out, std::ostream& err);

}  // namespace

// The outer guard: a standard exception that run_report lets out becomes one line on standard
// error and status 2. bad_alloc is caught first, being a std::exception itself, and its message
// needs no text put into it.
int report_tool(const std::vector<std::string>& utf8_args, const ReportPlatform& platform,
                std::ostream& out, std::ostream& err) {
    try {
        return run_report(utf8_args, platform, out, err);
    } catch (const std::bad_alloc&) {
        err << tr("dialmeter-report: out of memory\n");
    } catch (const std::exception& error) {
        err << trf("dialmeter-report: %s\n", said(error.what()));
    }
    return 2;
}

namespace {

// Returns 0 for a report with nothing amiss. 2 means that the work stopped on an error, such as an
// unreadable log or tariff or a failed replay. 1 means a page that cannot be stored, a replay that
// differs, a log mostly unread, or output that cannot be written.
int run_report(const std::vector<std::string>& utf8_args, const ReportPlatform& platform,
               std::ostream& out, std::ostream& err) {
    Arguments a;
    try {
        a = parse_arguments(utf8_args);
    } catch (const Usage& usage) {
        err << trf("dialmeter-report: %s\n", said(usage.what()))
            << tr("Try 'dialmeter-report --help'\n");
        return 2;
    }
    // The platform must bring a system, since --help too asks it for the meter's file names.
    System& system = *platform.system;
    if (a.help) {
        out << tr(kUsage)
            << trf("\nThe meter's files: %s and %s\n", meter_file(system, "LogFile.log"),
                   meter_file(system, "Data.ini"));
        return 0;
    }
    if (a.version) {
        out << "dialmeter-report " << DIALMETER_VERSION << "\n";
        return 0;
    }

    std::string log = a.log.value_or(meter_file(system, "LogFile.log"));
    std::string log_folder = utf8_of(fs_path(log).parent_path());
    // A bare "LogFile.log" has an empty parent path. Without the dot the name built below would
    // begin with the separator and point at the root folder.
    if (log_folder.empty()) {
        log_folder = ".";
    }
    std::string beside = log_folder + system.path_separator() + "Data.ini";
    // beside stays a name of its own: with --tariff the rates come from elsewhere, but the meter's
    // "Summa" is still read beside the log.
    std::string tariff_name = a.tariff.value_or(beside);
    // The tariff is read, the page stored and the replay's files kept through names in the
    // ANSI code page.
    const std::string* const page_file = a.html ? &*a.html : nullptr;
    const std::string* const replay_base = a.replay ? &platform.temporary_base : nullptr;
    // The names are tested before any reading, so a long log is not read for a page that could not
    // be stored. as_const gives the three pointers one type, and a null one stands for an option
    // not used.
    for (const std::string* file : {&std::as_const(tariff_name), page_file, replay_base}) {
        if (file != nullptr && !platform.ansi_file_name(*file)) {
            err << trf("dialmeter-report: %s: %s\n", said(*file),
                       name_outside_code_page(platform.code_page_name));
            return file == page_file ? 1 : 2;
        }
    }

    // A form not named by the user is worked out from the texts the system writes through the
    // callback, so it follows the user's own regional settings.
    history::StampForm date_form, time_form;
    try {
        date_form = a.date_form ? history::StampForm::parse(*a.date_form)
                                : history::StampForm::of_dates([&](const LocalDate& date) {
                                      return system.short_date_text(date);
                                  });
        time_form = a.time_form ? history::StampForm::parse(*a.time_form)
                                : history::StampForm::of_times([&](const LocalTime& time) {
                                      return system.long_time_text(time);
                                  });
    } catch (const history::FormError& error) {
        err << (a.date_form || a.time_form
                    ? trf("dialmeter-report: %s\n", error.what())
                    : trf("dialmeter-report: %s; give --date-form and --time-form\n",
                          error.what()));
        return 2;
    }

    std::uint64_t log_size = 0;
    std::string why;
    // log_size is the length at this moment and bounds the readings below. The reason is compared
    // with a translated text, so an opener of the platform's must use the same message for a
    // missing file to get the fuller explanation.
    std::unique_ptr<std::istream> log_file = open_regular(platform, log, log_size, why);
    // The platform's reason as the file steps say it.
    if (!log_file && why == tr("no such file")) {
        err << trf("dialmeter-report: %s: %s\n", said(log), tr(kNoLogYet));
        return 2;
    }
    if (!log_file) {
        err << trf("dialmeter-report: %s: cannot read the log: %s\n", said(log), why);
        return 2;
    }
    // The log's own forms, unless the user named them: those that read its first dated lines
    // best, the user's winning a tie. Two-digit years are read in the window the log's own
    // dates place, or the year it last changed, or else today.
    history::YearHints hints;
    const LocalDate today = a.today.value_or(system.today());
    hints.this_year = today.year;
    if (platform.changed_year) {
        hints.latest_year = platform.changed_year(log);
    }
    history::Year2From year2_from = history::Year2From::today;
    // A first window without evidence from the log's dates. It stays when the log is empty, as the
    // detection is then skipped.
    date_form.year2_start = history::year2_window(hints, std::nullopt, std::nullopt, year2_from);
    std::optional<history::DetectedForms> detected;
    if (log_size > 0) {
        detected =
            history::detect_forms(*log_file, log_size, kLogCodePage, date_form, time_form, hints);
        // Copied before the reset below, so that two-digit years under forms the user named are
        // still read in the detected window.
        date_form.year2_start = detected->year2_start;
        // Another locale's forms are said; a doubt over the user's own is noted in the
        // report's heading. Forms the user named are kept as named.
        if (a.date_form || a.time_form) {
            // One named form is enough to keep both: with --date-form alone the time form stays
            // the system's, even where the detector found another. The reset also keeps the
            // detector's remark out of the report's heading.
            detected.reset();
        } else if (!detected->users) {
            // The detector's forms, which read one or two digits where the picture said has two.
            date_form = detected->date;
            time_form = detected->time;
            err << trf("dialmeter-report: %s: %s (not your own forms)\n", said(log),
                       detected->said());
        }
    }
    // Needed whole as well as key by key: the holidays are taken from these bytes, and the replay
    // gets them as the content of its Data.ini.
    std::optional<std::string> tariff_bytes = read_whole(platform, tariff_name, why);
    if (!tariff_bytes) {
        err << (a.tariff ? trf("dialmeter-report: %s: cannot read the tariff: %s\n",
                               said(tariff_name), why)
                         : trf("dialmeter-report: %s: cannot read the tariff: %s (give one with "
                               "--tariff FILE)\n",
                               said(tariff_name), why));
        return 2;
    }
    // Makes a lookup bound to one file, used for the tariff and again for the Data.ini beside the
    // log. A file whose name has no ANSI form answers as if it had no keys, instead of failing.
    auto reader = [&](const std::string& file) {
        std::optional<std::string> ansi = platform.ansi_file_name(file);
        return [&platform, ansi](std::string_view section, std::string_view key) {
            if (!ansi) {
                return std::string(kNoKey);
            }
            return read_ini(*platform.kernel32, platform.system->ansi_code_page(), *ansi, section,
                            key);
        };
    };
    history::Tariff tariff = history::read_tariff(reader(tariff_name));
    history::add_holidays(tariff, *tariff_bytes, system.ansi_code_page(), reader(tariff_name));

    report::Sources sources{log, tariff_name, tariff.missing};
    report::Tables tables = a.tables;
    // The defaults hold only when no table was named: one table option switches them all off. The
    // limit to the last 14 days belongs to these defaults, so --days by itself does not get it
    // here.
    if (!a.any_table) {
        if (a.json) {
            tables = {true, true, true, true, true, 0};
        } else {
            tables.months = true;
            tables.days = true;
            tables.periods = true;
            tables.last_days = 14;
        }
    }
    // The renderings asked for: the page, and what goes to standard output.
    std::string page;
    // The page is built in the string above and stored at the very end, while CSV, JSON and text
    // write to the same stream, so at most one of those three is made. The string is declared
    // first and so outlives the rendering that fills it.
    std::vector<std::unique_ptr<report::Rendering>> renderings;
    if (a.html) {
        renderings.push_back(report::html_rendering(page, sources, system.number_settings()));
    }
    if (a.csv) {
        renderings.push_back(
            report::csv_rendering(out, a.any_table ? a.csv_table : report::TableId::sessions));
    } else if (a.json) {
        renderings.push_back(report::json_rendering(out, tables, sources));
    } else if (!a.html || a.any_table) {
        // With --html alone the page is the report. Its sessions are read again to be written,
        // up to the size the log had at the first reading, rather than kept.
        report::SessionsAgain again;
        if (tables.sessions) {
            // Repeats the reading with a summarizer and a builder of its own, as the first pair
            // has been used up. The same span and forms apply, and the callbacks for runs, resets
            // and clock steps are left empty because only sessions are wanted. It holds
            // run_report's locals by reference, so it must not be kept beyond this call.
            again = [&](const std::function<void(const history::Session&)>& session) {
                std::uint64_t size = 0;
                std::string problem;
                std::unique_ptr<std::istream> file = open_regular(platform, log, size, problem);
                // A log that has grown is fine: if it had 5000 bytes at first and has 5200 now,
                // the reading is still bounded at 5000 and the table agrees with the totals. A
                // shorter one no longer holds what was summed.
                if (!file || size < log_size) {
                    throw std::runtime_error(
                        trf("%s: cannot read the log again: %s", said(log),
                            file ? std::string(tr("it is shorter now")) : problem));
                }
                const history::Pricer pricer(tariff);
                history::Summarizer::Keep keep;
                keep.sessions = 0;
                keep.session = session;
                history::Summarizer again_summarizer(pricer, a.span, today, keep);
                history::HistoryBuilder again_builder({
                    {},
                    [&](const history::Session& x) { again_summarizer.session(x); },
                    {},
                });
                history::read_log(*file, log_size, system.ansi_code_page(), date_form, time_form,
                                  [&](history::LogEvent&& event) { again_builder.add(event); });
                again_builder.finish();
            };
        }
        renderings.push_back(report::text_rendering(out, tables, sources, system.number_settings(),
                                                    std::move(again)));
    }
    history::Summarizer::Keep keep;
    keep.sessions = 0;
    std::vector<report::Rendering*> takers;
    for (const auto& r : renderings) {
        // One summary serves every rendering, so it keeps as many sessions as the most demanding
        // one asks for.
        keep.sessions = std::max(keep.sessions, r->sessions_kept());
        if (r->takes_sessions()) {
            takers.push_back(r.get());
        }
    }
    if (!takers.empty()) {
        // Passes each session on during the reading, so that a rendering can use it without the
        // summary storing them all. The pointers are borrowed from renderings, which must keep its
        // elements until the reading is over.
        keep.session = [&takers](const history::Session& session) {
            for (report::Rendering* r : takers) {
                r->session(session);
            }
        };
    }

    // The log read once, line by line: only what the tables asked for is kept, and the events
    // themselves only for the replay.
    history::Pricer pricer(tariff);
    history::Summarizer summarizer(pricer, a.span, today, std::move(keep));
    // A LimitDay of 0 means that the tariff has no billing periods, and the summarizer is then not
    // told of any.
    if (tariff.billing.limit_day != 0) {
        summarizer.billing_periods(tariff.billing.limit_day, tariff.billing.limit);
    }
    if (!a.today) {
        // A day taken from the clock may give way to the log's last day when the log runs past it,
        // as the usage text says; one given with --today is the user's choice.
        summarizer.today_from_the_clock();
    }
    // The callbacks are told apart by their place alone: run, session, reset, clock step. The
    // builder passes on finished pieces, while the raw events reach the summarizer separately
    // below.
    history::HistoryBuilder builder({
        [&](const history::Run& run) { summarizer.run(run); },
        [&](const history::Session& session) { summarizer.session(session); },
        [&](const history::Reset& reset) { summarizer.reset(reset); },
        [&](const history::ClockStep& step) { summarizer.clock(step); },
    });
    std::vector<history::LogEvent> events;
    Progress progress(err, system.error_is_terminal());
    history::LogCounts counts = history::read_log(
        *log_file, log_size, kLogCodePage, date_form, time_form,
        [&](history::LogEvent&& event) {
            // The summarizer and the builder must see the event before it is moved into the list
            // for the replay; afterwards its contents are gone.
            summarizer.event(event);
            builder.add(event);
            if (a.replay) {
                events.push_back(std::move(event));
            }
        },
        progress.step(trf("reading %s", said(log))));
    progress.done();
    if (log_file->bad()) {
        err << trf("dialmeter-report: %s: cannot read the log: a read failed\n", said(log));
        return 2;
    }
    // Comes before summarizer.finish, because the builder's callbacks still write into the
    // summarizer, and before the replay consumes the events.
    builder.finish();
    for (const history::SkippedLine& line : counts.first_skipped) {
        err << trf("dialmeter-report: %s:%s: skipped: %s\n", said(log), line.line, said(line.text));
    }
    // Most of the log unread is no report of it.
    const std::size_t dated = counts.lines - counts.skipped + counts.dated_skipped;
    bool unread = false;
    if (dated > 0 && (counts.lines - counts.skipped) * 2 < dated) {
        unread = true;
        err << trnf(
            "dialmeter-report: %s: only %s of its %s dated line read as %s %s: the log is "
            "in another form (give --date-form and --time-form)\n",
            "dialmeter-report: %s: only %s of its %s dated lines read as %s %s: the log "
            "is in another form (give --date-form and --time-form)\n",
            dated, said(log), counts.lines - counts.skipped, dated, date_form.picture(),
            time_form.picture());
    }
    // The lines named above are only the first ones. The full count is added when there were more,
    // so three skipped and all three named gives no further line.
    if (counts.skipped > counts.first_skipped.size()) {
        err << trnf(
            "dialmeter-report: %s: %s line skipped in all (not the meter's, or in "
            "another date form: %s %s)\n",
            "dialmeter-report: %s: %s lines skipped in all (not the meter's, or in "
            "another date form: %s %s)\n",
            counts.skipped, said(log), counts.skipped, date_form.picture(), time_form.picture());
    }
    history::Summary summary = summarizer.finish(counts, builder.next_day_lines());
    // Said on standard error too, so that a script that reads the CSV or JSON hears it.
    for (const std::string& note : history::clock_notes(summary)) {
        err << trf("dialmeter-report: %s: %s\n", said(log), said(note));
    }
    // A limit over periods that are not the calendar's months is no line on the month chart.
    if (tariff.billing.limit && tariff.billing.limit_day <= 1) {
        // Rounded to a whole number with halves going away from zero: 1999.5 becomes 2000. A
        // LimitDay of 0 or 1 lets the limit through, as the period is then the calendar month.
        summary.limit_cents = std::llround(*tariff.billing.limit);
    }
    // detected is empty here when the user named a form or the log was empty, so the heading
    // speaks only of forms that were really worked out from the log.
    if (detected && (!detected->users || detected->doubt)) {
        summary.forms = detected->said();
        // Has to come after the first said() and before the second: the same call is made twice,
        // and only the second runs while this object lives, which is until the end of the block.
        const TextsAsWritten as_written;
        summary.forms_as_written = detected->said();
    }
    // The meter's own figure: "Summa" of the Data.ini beside the log, as LoadSapis reads it.
    std::optional<std::string> beside_summa;
    {
        std::string ignored;
        // A missing Data.ini beside the log is no error, since --tariff may have supplied the
        // rates; the report then just lacks the meter's figure. kNoKey tells an absent "Summa"
        // from an empty one.
        if (read_whole(platform, beside, ignored)) {
            if (std::string summa = reader(beside)("General", "Summa"); summa != kNoKey) {
                beside_summa = summa;
                summary.meter_summa = summa;
                summary.meter_figure = stored_total(summa);
            }
        }
    }

    std::optional<history::ReplayResult> replayed;
    if (a.replay) {
        history::LogRead read;
        // Assigns only the LogCounts part of the LogRead; the events are moved in on the next
        // line, as the list is not needed here again.
        static_cast<history::LogCounts&>(read) = counts;
        read.events = std::move(events);
        history::History history = history::build_history(std::move(read));
        std::error_code ec;
        fs::path folder;
        for (int attempt = 0; attempt < 100; ++attempt) {
            folder = fs_path(platform.temporary_base) /
                     ("dialmeter-replay-" + std::to_string(std::random_device{}() % 100000000));
            // True only when this call made the folder, so one that already exists is never shared
            // or later deleted; another random name is tried instead. A path left empty after 100
            // attempts is the sign of failure.
            if (fs::create_directory(folder, ec)) {
                break;
            }
            folder.clear();
        }
        if (folder.empty()) {
            err << trf("dialmeter-report: %s: cannot make a folder for the replay\n",
                       said(platform.temporary_base));
            return 2;
        }
        sim::ReplayOptions options;
        options.start_total = a.start_total.value_or(0.0);
        // Passed beside the number because a total of 0 may be the user's own or just the default.
        options.start_total_given = a.start_total.has_value();
        options.final_summa = beside_summa;
        options.folder = platform.ansi_file_name(utf8_of(folder)).value_or(utf8_of(folder));
        options.progress = progress.step(tr("replaying"));
        try {
            replayed = sim::replay(history, *tariff_bytes, options);
        } catch (const std::exception& error) {
            // The bar is cleared before the message, and the folder is removed here as well as
            // after a success. Removal reports through ec, so a file that cannot be deleted does
            // not spoil the result. This return comes before the renderings are finished.
            progress.done();
            fs::remove_all(folder, ec);
            err << trf("dialmeter-report: the replay failed: %s\n", said(error.what()));
            return 2;
        }
        progress.done();
        fs::remove_all(folder, ec);
    }

    int status = 0;
    for (const auto& r : renderings) {
        // A null pointer tells the rendering that no replay was asked for. This has to run before
        // the page is stored, because the page's text is complete only after it.
        r->finish(summary, replayed ? &*replayed : nullptr);
    }
    if (a.html) {
        // Stored as the meter stores Data.ini: a new file beside it, flushed and renamed over it.
        std::optional<std::string> ansi = platform.ansi_file_name(*a.html);
        // Forgets any earlier failure. If the step is still empty after a failed store, the file
        // steps recorded nothing, and the system's last error is given as the reason instead.
        profile::detail::set_failure("", "");
        if (!ansi || !profile::replace_file(*ansi, page)) {
            // The step that failed and its reason, where the file steps say them.
            const profile::detail::FileFailure& failure = profile::detail::last_failure();
            const std::string why =
                failure.step.empty() ? system.last_error() : failure.step + ": " + failure.reason;
            err << trf("dialmeter-report: %s: cannot store the page: %s\n", said(*a.html), why);
            status = 1;
        }
    }
    // Only figures outside the replay's tolerance count as a difference; the report is already
    // rendered, and the status alone tells a script.
    if (replayed && !replayed->reproduces() && status == 0) {
        status = 1;
    }
    if (unread && status == 0) {
        status = 1;
    }
    // Buffered output may fail only when it is really written, for instance on a full disk, so the
    // stream is flushed before its state is tested.
    out.flush();
    if (!out) {
        err << tr("dialmeter-report: cannot write the report\n");
        return 1;
    }
    return status;
}

}  // namespace

}  // namespace dialmeter
